// Working on a window of a canvas instead of the whole canvas: the 64-bit bounds of a set of
// contour points, the window around them, and a fill into an image that stands for that window.
#pragma once

#include <cstdint>
#include <limits>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel {

// The smallest rectangle holding a set of points, inclusive on all four sides, in 64 bits so
// that contours spanning the whole int32 range are bounded correctly (cv::boundingRect's width
// would overflow). Empty until a point is added.
struct PointBounds {
  int64_t left = std::numeric_limits<int64_t>::max();
  int64_t top = std::numeric_limits<int64_t>::max();
  int64_t right = std::numeric_limits<int64_t>::min();
  int64_t bottom = std::numeric_limits<int64_t>::min();

  bool Empty() const { return left > right; }
  void Add(const Contour& contour);
  void Add(const PointBounds& other);
};

PointBounds BoundsOfContour(const Contour& contour);

// `bounds` grown by `margin` on every side and clipped to a canvas of `canvasSize`; an empty
// rectangle when nothing of it lies on the canvas. Every side of the result either lies on the
// canvas edge or is `margin` pixels beyond the bounds.
cv::Rect CanvasWindow(const PointBounds& bounds, int32_t margin, cv::Size canvasSize);

// Fills `contour`, given in canvas coordinates, into `window`, an image that stands for the
// rectangle of the canvas whose top-left corner is `origin` (cv::fillPoly, LINE_8, shift 0, the
// contour the only polygon of the call). The window receives exactly the pixels that FillPolygon
// would set on the whole canvas, provided that each side of the window either lies on the canvas
// edge or has no point of the contour beyond it (a window from CanvasWindow around bounds that
// hold the contour, with any margin). That proviso matters: the fill clips each edge to the image
// it draws into and rasterises the clipped line from where it leaves that image, so an edge that
// crossed a window side inside the canvas could come out differently. A contour without points
// draws nothing.
void FillPolygonInWindow(cv::Mat& window, cv::Point origin, const Contour& contour,
                         const cv::Scalar& colour);

}  // namespace quorbel
