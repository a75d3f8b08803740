#include "fills/polygon_fill.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <opencv2/imgproc.hpp>

namespace quorbel {

namespace {

// Rows above the canvas that cv::fillPoly may step through before the row-by-row fill is used.
constexpr int64_t kRowsAboveLimit = 1 << 16;

// Writes the pixels and spans of a fill in one colour.
class CanvasSink {
 public:
  CanvasSink(cv::Mat& canvas, const cv::Scalar& colour) : canvas_(canvas), colour_(colour) {}
  void Pixel(int32_t y, int32_t x) { Span(y, x, x); }
  void Span(int32_t y, int32_t left, int32_t right) {
    canvas_.row(y).colRange(left, right + 1).setTo(colour_);
  }

 private:
  cv::Mat& canvas_;
  cv::Scalar colour_;
};

bool ReachesFarAboveCanvas(const Contour& contour, cv::Point offset) {
  int32_t top = std::numeric_limits<int32_t>::max(), bottom = std::numeric_limits<int32_t>::min();
  for (const cv::Point& p : contour) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  return int64_t{top} + offset.y < -kRowsAboveLimit && int64_t{bottom} + offset.y >= 0;
}

}  // namespace

void FillPolygonRowsOnCanvas(cv::Mat& canvas, const Contour& contour, const cv::Scalar& colour,
                             cv::Point offset) {
  CanvasSink sink(canvas, colour);
  FillPolygonSpans(contour.data(), contour.size(), offset, canvas.size(), sink);
}

void FillPolygon(cv::Mat& canvas, const Contour& contour, const cv::Scalar& colour,
                 cv::Point offset) {
  // The pointer form of fillPoly reads before its array for an empty polygon: never give it one.
  if (contour.empty()) {
    return;
  }
  if (ReachesFarAboveCanvas(contour, offset)) {
    FillPolygonRowsOnCanvas(canvas, contour, colour, offset);
    return;
  }
  const cv::Point* polygon = contour.data();
  const int count = static_cast<int>(contour.size());
  cv::fillPoly(canvas, &polygon, &count, 1, colour, cv::LINE_8, 0, offset);
}

}  // namespace quorbel
