// Windows of a canvas instead of the whole canvas: the window of a set of points, grown by a margin
// and clipped to the canvas; the window a polygon's fill can touch, into which the fill is drawn
// translated by the window's origin with exactly the pixels of the whole-canvas fill, since
// cv::fillPoly works on coordinate differences and clips only at the canvas edge, which the window
// shares wherever the polygon reaches past it; and the canvases and buffers windows are cut from.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "geometry/point_bounds.hpp"

namespace quorbel {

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

// An uninitialised 8-bit canvas of `rows` x `cols` whose rows, from 512 columns on, are one cache
// line longer than needed. Work on a tall, narrow window of a canvas whose row length is a large
// power of two would put every row of the window into the same few cache sets; narrower rows
// are not padded, so that a narrow canvas costs about its size.
cv::Mat MakeWindowCanvas(int rows, int cols);

// Sets the pixels of `window` of an 8-bit canvas to 0, row by row.
void ClearWindow(cv::Mat& canvas, const cv::Rect& window);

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
