// Filling a contour into the part of a canvas it can reach instead of into the whole canvas.
//
// cv::fillPoly draws only inside the bounding rectangle of the polygon's vertices: its edges are
// lines between vertices and its spans lie between edges. So a fill into a sub-canvas that covers
// the vertices' bounding rectangle (clipped to the canvas), with the polygon moved by the
// sub-canvas origin, draws exactly the pixels that the same fill draws on the whole canvas, and
// the whole canvas gets no pixel outside that rectangle. Lines leaving the canvas are clipped at
// the same canvas sides in both cases: a vertex off the canvas above (left of) it makes the
// rectangle reach row (column) 0, so the sub-canvas starts there too.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel {

// The bounding rectangle of the contour's points, computed in 64 bits and clipped to a canvas of
// `canvasSize`; empty for a contour without points or one that lies wholly off the canvas.
cv::Rect ContourCanvasBounds(const Contour& contour, cv::Size canvasSize);

// Fills the contour into `region`, a canvas whose pixel (0, 0) is pixel `origin` of the whole
// canvas, as FillPolygon fills it into the whole canvas (LINE_8, shift 0). `region` must cover
// ContourCanvasBounds of the contour. A contour without points draws nothing.
void FillPolygonInRegion(cv::Mat& region, cv::Point origin, const Contour& contour,
                         const cv::Scalar& colour);

// One 8-bit buffer reused for a sequence of masks of varying sizes, so that a loop over contours
// allocates only when a mask is larger than every one before it.
class ScratchMask {
 public:
  // A continuous all-zero CV_8UC1 image of `size` over this buffer, valid until the next call.
  cv::Mat Zeroed(cv::Size size);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace quorbel
