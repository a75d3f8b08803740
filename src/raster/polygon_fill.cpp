#include "raster/polygon_fill.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace quorbel {

namespace {

// Fixed-point x of the polygon fill: 16 fractional bits.
constexpr int kShift = 16;
constexpr int64_t kOne = int64_t{1} << kShift;

// Rows above the canvas that cv::fillPoly may step through before the row-by-row fill is used.
constexpr int64_t kRowsAboveLimit = 1 << 16;

// One non-horizontal polygon edge as the scanline fill keeps it: rows [y0, y1), fixed-point x at
// row y0 and the per-row step.
struct ScanEdge {
  int32_t y0, y1;
  int64_t x, dx;
};

// A point moved by the fill's offset, in 64 bits as cv::fillPoly moves it.
cv::Point2l Offset(cv::Point point, cv::Point offset) {
  return {int64_t{point.x} + offset.x, int64_t{point.y} + offset.y};
}

ScanEdge MakeScanEdge(cv::Point2l from, cv::Point2l to) {
  const int64_t fromX = from.x * kOne, toX = to.x * kOne;
  ScanEdge edge{};
  edge.dx = (toX - fromX) / (to.y - from.y);
  // Rows are 32-bit in the fill, as they are here.
  if (from.y < to.y) {
    edge.y0 = static_cast<int32_t>(from.y);
    edge.y1 = static_cast<int32_t>(to.y);
    edge.x = fromX;
  } else {
    edge.y0 = static_cast<int32_t>(to.y);
    edge.y1 = static_cast<int32_t>(from.y);
    edge.x = toX;
  }
  return edge;
}

// Whether the fill draws anything: the bounds test of cv::fillPoly, with its 32-bit row span
// wrapping as it does there for edges taller than INT32_MAX rows.
bool EdgesMayReachCanvas(const std::vector<ScanEdge>& edges, cv::Size size) {
  int32_t yMin = std::numeric_limits<int32_t>::max(), yMax = std::numeric_limits<int32_t>::min();
  int64_t xMin = std::numeric_limits<int64_t>::max(), xMax = -1;
  for (const ScanEdge& e : edges) {
    const auto span =
        static_cast<int32_t>(static_cast<uint32_t>(e.y1) - static_cast<uint32_t>(e.y0));
    const auto xEnd =
        static_cast<int64_t>(static_cast<uint64_t>(e.x) +
                             static_cast<uint64_t>(int64_t{span}) * static_cast<uint64_t>(e.dx));
    yMin = std::min(yMin, e.y0);
    yMax = std::max(yMax, e.y1);
    xMin = std::min({xMin, e.x, xEnd});
    xMax = std::max({xMax, e.x, xEnd});
  }
  return !(yMax < 0 || yMin >= size.height || xMax < 0 || xMin >= (int64_t{size.width} << kShift));
}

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
  if (contour.empty()) {
    return;
  }
  // cv::fillPoly draws every edge as an 8-connected line between the moved points (saturated to
  // 32 bits), then fills between the edges.
  std::vector<ScanEdge> edges;
  edges.reserve(contour.size());
  cv::Point2l previous = Offset(contour.back(), offset);
  for (const cv::Point& original : contour) {
    const cv::Point2l point = Offset(original, offset);
    cv::line(canvas, cv::Point(previous), cv::Point(point), colour, 1, cv::LINE_8, 0);
    if (previous.y != point.y) {
      edges.push_back(MakeScanEdge(previous, point));
    }
    previous = point;
  }
  if (edges.size() < 2 || !EdgesMayReachCanvas(edges, canvas.size())) {
    return;
  }

  // On each row the fill pairs the active edges (y0 <= row < y1) in order of their x and fills
  // from the first of each pair, rounded up, to the second, rounded down. An edge's x on a row is
  // its start plus one step per row, so no earlier row has to be visited.
  int32_t firstRow = std::numeric_limits<int32_t>::max(), endRow = 0;
  for (const ScanEdge& e : edges) {
    firstRow = std::min(firstRow, e.y0);
    endRow = std::max(endRow, e.y1);
  }
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, canvas.rows);
  std::vector<int64_t> crossings;
  crossings.reserve(edges.size());
  for (int32_t y = firstRow; y < endRow; ++y) {
    crossings.clear();
    for (const ScanEdge& e : edges) {
      if (e.y0 <= y && y < e.y1) {
        crossings.push_back(e.x + (int64_t{y} - e.y0) * e.dx);
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      int64_t left = (crossings[k] + kOne - 1) >> kShift;
      int64_t right = crossings[k + 1] >> kShift;
      if (left < canvas.cols && right >= 0) {
        left = std::max<int64_t>(left, 0);
        right = std::min<int64_t>(right, canvas.cols - 1);
        if (left <= right) {
          canvas.row(y).colRange(static_cast<int>(left), static_cast<int>(right) + 1).setTo(colour);
        }
      }
    }
  }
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
