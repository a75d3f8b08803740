// The outer-contour search every operation traces its regions with: exactly what cv::findContours
// gives with RETR_EXTERNAL, found by the library's own tracer (tracing/outer_borders.hpp, which
// replicates OpenCV 4.6) on the image itself, without OpenCV's padded, thresholded copy.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "tracing/outer_borders.hpp"

namespace quorbel {

// The outer contours of the non-zero pixels of `image`, an 8-bit single-channel image, each point
// moved by `offset`: what cv::findContours gives with RETR_EXTERNAL, in its order. `contours` is
// overwritten; its storage is reused. `hierarchy`, when given, receives the search's hierarchy
// (with RETR_EXTERNAL only the next and previous links are set).
//
// When `image` is a window of a larger canvas whose top-left pixel lies at `offset` on it, and
// every non-zero pixel of the canvas lies in the window, away from the window's edges by one pixel
// of background except where the window meets the canvas's edge, the list is the one of the
// search over the whole canvas, contour for contour and point for point: the search follows each
// border through the 3 x 3 neighbourhoods of its pixels, which hold the same values in the window,
// and meets the borders in the raster order of their first pixels, which the window keeps.
void FindOuterContours(const cv::Mat& image, ContourPoints points, cv::Point offset,
                       ContourList& contours, std::vector<cv::Vec4i>* hierarchy = nullptr);

// The same list, returned.
ContourList FindOuterContours(const cv::Mat& image, ContourPoints points,
                              cv::Point offset = cv::Point());

// The first contour of FindOuterContours(kEvery) on `image`, moved by `offset`, or false when
// there is none. The other contours are not kept; the image is only read. The tracer's working
// memory is kept for the next call.
class FirstOuterContour {
 public:
  bool Find(const cv::Mat& image, cv::Point offset, Contour& contour);

  // The same for an image whose row y holds its non-zero pixels within extents[y]; only the
  // extents are scanned (OuterBorderTracer::FindFirstInExtents).
  bool FindInExtents(const cv::Mat& image, const std::vector<RowExtent>& extents, cv::Point offset,
                     Contour& contour);

 private:
  tracing::OuterBorderTracer tracer_;
};

}  // namespace quorbel
