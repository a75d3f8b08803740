// The outer-contour search every operation traces its regions with: cv::findContours with
// RETR_EXTERNAL, and beside it a faster form of the same search for images that already have a
// background frame.
#pragma once

#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel {

// Which points of each border the search keeps.
enum class ContourPoints {
  kEvery,           // every border pixel (CHAIN_APPROX_NONE)
  kStraightRunEnds  // only the end points of straight runs (CHAIN_APPROX_SIMPLE)
};

// The outer contours of the non-zero pixels of `image`, an 8-bit single-channel image, each point
// moved by `offset`: what cv::findContours gives with RETR_EXTERNAL, in its order. `contours` is
// overwritten; its storage is reused. `hierarchy`, when given, receives the search's hierarchy
// (with RETR_EXTERNAL only the next and previous links are set).
//
// When `image` is a window of a larger canvas whose top-left pixel lies at `offset` on it, and
// every non-zero pixel of the canvas lies in the window, away from the window's edges by one pixel
// of background except where the window meets the canvas's edge, the list is the one of the
// search over the whole canvas, contour for contour and point for point (docs/internals.md,
// "Searching a window").
void FindOuterContours(const cv::Mat& image, ContourPoints points, cv::Point offset,
                       ContourList& contours, std::vector<cv::Vec4i>* hierarchy = nullptr);

// The same list, returned.
ContourList FindOuterContours(const cv::Mat& image, ContourPoints points,
                              cv::Point offset = cv::Point());

// The first contour of FindOuterContours(kEvery) on a scratch image whose one-pixel border is
// background, moved by `offset`, found without the copy into a background frame that
// cv::findContours makes: the search (cvFindContours) runs on the scratch image itself and
// rewrites it (it marks the borders it follows). Its working memory is kept for the next call.
// Returns false when there is no contour (docs/internals.md, "The first contour in place").
//
// This rests on a fact of OpenCV, not of its interface: that cvFindContours traces exactly as
// cv::findContours does. It holds for OpenCV 4.6 (both run one tracer) and is checked by the core
// test OpenCvAssumptions.LegacyContourSearchTracesAsFindContours; OpenCV 4.10 rewrote
// cv::findContours, and there the two can differ. The build accepts only OpenCV versions the
// test suite has verified (cmake/QuorbelOpenCV.cmake), so no supported build can break it; a
// version for which the test fails needs FindOuterContours instead.
class FirstOuterContour {
 public:
  FirstOuterContour();
  bool Find(cv::Mat& scratch, cv::Point offset, Contour& contour);

 private:
  cv::MemStorage storage_;
};

}  // namespace quorbel
