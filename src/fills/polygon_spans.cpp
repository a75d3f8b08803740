#include "fills/polygon_spans.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace quorbel {
namespace {

// Fixed-point x of the polygon fill: 16 fractional bits.
constexpr int kShift = 16;
constexpr int64_t kOne = int64_t{1} << kShift;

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

// Whether the fill draws anything between the edges: the bounds test of cv::fillPoly, with its
// 32-bit row span wrapping as it does there for edges taller than INT32_MAX rows.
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

}  // namespace

CanvasEdges CanvasEdgesOfPolygon(const cv::Point* points, size_t count, cv::Point offset,
                                 cv::Size canvasSize) {
  CanvasEdges scan;
  std::vector<ScanEdge> edges;
  edges.reserve(count);
  cv::Point2l previous = MovedPoint(points[count - 1], offset);
  for (size_t k = 0; k < count; ++k) {
    const cv::Point2l point = MovedPoint(points[k], offset);
    if (previous.y != point.y) {
      edges.push_back(MakeScanEdge(previous, point));
    }
    previous = point;
  }
  if (edges.size() < 2 || !EdgesMayReachCanvas(edges, canvasSize)) {
    return scan;
  }
  // The rows cv::fillPoly scans, from the polygon's top (here the first canvas row) to its bottom
  // or the canvas's. An edge whose rows wrapped past INT32_MAX crosses none.
  int32_t topRow = std::numeric_limits<int32_t>::max(), endRow = 0;
  bool noneWrapped = true;
  for (const ScanEdge& e : edges) {
    topRow = std::min(topRow, e.y0);
    endRow = std::max(endRow, e.y1);
    noneWrapped = noneWrapped && e.y0 < e.y1;
  }
  const int32_t firstRow = std::max(topRow, 0);
  scan.endRow = std::min(endRow, canvasSize.height);
  if (noneWrapped && topRow >= 0 && endRow <= canvasSize.height) {
    // Every edge lies within the canvas rows: each is kept as it is.
    scan.edges = std::move(edges);
  } else {
    for (ScanEdge e : edges) {
      if (e.y0 < e.y1 && e.y1 > firstRow && e.y0 < scan.endRow) {
        if (e.y0 < firstRow) {
          e.x += (int64_t{firstRow} - e.y0) * e.dx;
          e.y0 = firstRow;
        }
        scan.edges.push_back(e);
      }
    }
  }
  std::sort(scan.edges.begin(), scan.edges.end(),
            [](const ScanEdge& a, const ScanEdge& b) { return a.y0 < b.y0; });
  return scan;
}

}  // namespace quorbel
