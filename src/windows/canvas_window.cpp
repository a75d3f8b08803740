#include "windows/canvas_window.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorbel {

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

cv::Rect PolygonFillBounds(const Contour& contour, cv::Size canvasSize) {
  return CanvasWindow(BoundsOfContour(contour), 0, canvasSize);
}

cv::Mat MakeWindowCanvas(int rows, int cols) {
  constexpr int kRowPadding = 64;
  // Narrow rows are not padded: the padding would outweigh the row (a column of 2^29 pixels would
  // take 65 times its size), and rows of fewer than 8 cache lines gain little from it.
  constexpr int kNarrowestPadded = 8 * kRowPadding;
  if (rows < 0 || cols < kNarrowestPadded || cols > std::numeric_limits<int>::max() - kRowPadding) {
    return cv::Mat(rows, cols, CV_8UC1);  // refused, narrow, or too wide to pad: a plain image
  }
  const cv::Mat padded(rows, cols + kRowPadding, CV_8UC1);
  return padded.colRange(0, cols);
}

void ClearWindow(cv::Mat& canvas, const cv::Rect& window) {
  CV_Assert(canvas.type() == CV_8UC1);
  for (int y = window.y; y < window.y + window.height; ++y) {
    std::memset(canvas.ptr<uint8_t>(y) + window.x, 0, static_cast<size_t>(window.width));
  }
}

cv::Mat ScratchMask::Zeroed(cv::Size size) {
  const size_t bytes = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  if (bytes_.size() < bytes) {
    bytes_.assign(bytes, 0);
  } else {
    std::memset(bytes_.data(), 0, bytes);
  }
  return cv::Mat(size, CV_8UC1, bytes_.data());
}

}  // namespace quorbel
