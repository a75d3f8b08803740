#include "contour_exchange/contour_window_fill.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace quorbel {

void PointBounds::Add(const Contour& contour) {
  for (const cv::Point& point : contour) {
    left = std::min<int64_t>(left, point.x);
    right = std::max<int64_t>(right, point.x);
    top = std::min<int64_t>(top, point.y);
    bottom = std::max<int64_t>(bottom, point.y);
  }
}

void PointBounds::Add(const PointBounds& other) {
  left = std::min(left, other.left);
  right = std::max(right, other.right);
  top = std::min(top, other.top);
  bottom = std::max(bottom, other.bottom);
}

PointBounds BoundsOfContour(const Contour& contour) {
  PointBounds bounds;
  bounds.Add(contour);
  return bounds;
}

cv::Rect CanvasWindow(const PointBounds& bounds, int32_t margin, cv::Size canvasSize) {
  if (bounds.Empty() || canvasSize.width <= 0 || canvasSize.height <= 0) {
    return {};
  }
  const int64_t left = std::max<int64_t>(bounds.left - margin, 0);
  const int64_t top = std::max<int64_t>(bounds.top - margin, 0);
  const int64_t right = std::min<int64_t>(bounds.right + margin, canvasSize.width - 1);
  const int64_t bottom = std::min<int64_t>(bounds.bottom + margin, canvasSize.height - 1);
  if (left > right || top > bottom) {
    return {};
  }
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
          static_cast<int>(bottom - top + 1)};
}

void FillPolygonInWindow(cv::Mat& window, cv::Point origin, const Contour& contour,
                         const cv::Scalar& colour) {
  // The pointer form of fillPoly reads before its array for an empty polygon: never give it one.
  if (contour.empty()) {
    return;
  }
  const cv::Point* polygon = contour.data();
  const int count = static_cast<int>(contour.size());
  // The offset moves canvas coordinates into the window. A window side inside the canvas has
  // every point on its near side, so no shifted coordinate leaves the int32 range.
  cv::fillPoly(window, &polygon, &count, 1, colour, cv::LINE_8, 0, -origin);
}

}  // namespace quorbel
