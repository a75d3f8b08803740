// Filling a polygon into a window of a canvas instead of the whole canvas: the window is the
// polygon's bounding rectangle clipped to the canvas (or any larger part of the canvas), and the
// fill is drawn translated by the window's origin.
//
// The fill of cv::fillPoly is translation-invariant in whole pixels: its edge walk, its spans and
// the lines along the edges all work on coordinate differences, and the only place where the
// image size enters is the clipping to the image rectangle. A polygon's fill lies inside the
// bounding rectangle of its points, so inside a window that holds that rectangle (clipped to the
// canvas) and lies within the canvas, every pixel the fill can touch is in the window, and on
// every side where the polygon reaches past the window the window's edge is the canvas's edge:
// the clipping happens at the same place. The window then receives exactly the pixels of the
// whole-canvas fill, translated, and the canvas outside the window would receive none. The
// translation never moves a coordinate away from zero: a window origin above 0 on an axis means
// that every point lies at or beyond it on that axis.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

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

// The part of a canvas of `canvasSize` that a fill of `contour` can touch: the bounding rectangle
// of its points, clipped to the canvas. Empty for a contour without points or one whose rectangle
// misses the canvas. Computed in 64 bits, so any int32 coordinates are safe. FillPolygon draws
// `contour` into a window of the canvas whose top-left pixel is at `origin`, with offset -origin,
// exactly as into the whole canvas when the window holds this rectangle and lies within the
// canvas. A contour without points draws nothing.
cv::Rect PolygonFillBounds(const Contour& contour, cv::Size canvasSize);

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
