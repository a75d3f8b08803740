/*
 * Confines a polygon fill to the canvas rectangle its vertices reach: the clipped bounds can size
 * and place a window, a reused buffer can back it, and the fill shifts the contour into it.
 */
#include "contour_exchange/polygon_window_fill.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "contour_exchange/contour_mask.hpp"

namespace quorbel {

cv::Rect PolygonFillBounds(const Contour& contour, cv::Size canvasSize) {
  if (contour.empty() || canvasSize.width <= 0 || canvasSize.height <= 0) {
    return cv::Rect();
  }
  int64_t left = contour.front().x, right = left;
  int64_t top = contour.front().y, bottom = top;
  for (const cv::Point& p : contour) {
    left = std::min<int64_t>(left, p.x);
    right = std::max<int64_t>(right, p.x);
    top = std::min<int64_t>(top, p.y);
    bottom = std::max<int64_t>(bottom, p.y);
  }
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, canvasSize.width - 1);
  bottom = std::min<int64_t>(bottom, canvasSize.height - 1);
  // Clipping crosses the sides of a contour wholly off the canvas: x from -8 to -3 gives left 0,
  // right -3.
  if (left > right || top > bottom) {
    return cv::Rect();
  }
  return cv::Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
                  static_cast<int>(bottom - top + 1));
}

void FillPolygonInWindow(cv::Mat& window, cv::Point windowOrigin, const Contour& contour,
                         const cv::Scalar& colour) {
  // With origin (10, 5), canvas point (12, 7) lands on window pixel (2, 2).
  FillPolygon(window, contour, colour, -windowOrigin);
}

cv::Mat ScratchMask::Zeroed(cv::Size size) {
  const size_t bytes = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  if (bytes_.size() < bytes) {
    bytes_.assign(bytes, 0);
  } else {
    // The buffer never shrinks, so only the bytes this mask uses are cleared; later ones may hold
    // old pixels.
    std::memset(bytes_.data(), 0, bytes);
  }
  return cv::Mat(size, CV_8UC1, bytes_.data());
}

}  // namespace quorbel
