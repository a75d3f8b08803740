#include "raster/polygon_run_fill.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace quorbel {
namespace {

// Fixed-point x of the polygon fill: 16 fractional bits.
constexpr int kShift = 16;
constexpr int64_t kOne = int64_t{1} << kShift;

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

// The pixels of cv::line(canvas, from, to, colour, 1, LINE_8), clipped to the canvas: each row's
// consecutive pixels as one span.
void LineSpans(cv::Point from, cv::Point to, cv::Size size, SpanSink& sink) {
  cv::LineIterator pixel(size, from, to, 8, true);
  if (pixel.count <= 0) {
    return;
  }
  cv::Point start = pixel.pos(), last = start;
  for (int i = 1; i < pixel.count; ++i) {
    ++pixel;
    const cv::Point p = pixel.pos();
    if (p.y != last.y || p.x != last.x + 1) {
      sink.Span(last.y, start.x, last.x);
      start = p;
    }
    last = p;
  }
  sink.Span(last.y, start.x, last.x);
}

// The spans between the edges, row by row over the canvas rows. On each row the active edges
// (y0 <= row < y1) are paired in order of their x; an edge enters with its x at its first canvas
// row and steps by dx a row, as cv::fillPoly steps it.
void SpansBetweenEdges(const std::vector<ScanEdge>& edges, cv::Size size, SpanSink& sink) {
  int32_t firstRow = std::numeric_limits<int32_t>::max(), endRow = 0;
  for (const ScanEdge& e : edges) {
    firstRow = std::min(firstRow, e.y0);
    endRow = std::max(endRow, e.y1);
  }
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, size.height);
  std::vector<ScanEdge> waiting;
  for (ScanEdge e : edges) {
    if (e.y0 < e.y1 && e.y1 > firstRow && e.y0 < endRow) {
      if (e.y0 < firstRow) {
        e.x += (int64_t{firstRow} - e.y0) * e.dx;
        e.y0 = firstRow;
      }
      waiting.push_back(e);
    }
  }
  std::sort(waiting.begin(), waiting.end(),
            [](const ScanEdge& a, const ScanEdge& b) { return a.y0 < b.y0; });
  std::vector<ScanEdge> active;
  std::vector<int64_t> crossings;
  size_t next = 0;
  for (int32_t y = firstRow; y < endRow; ++y) {
    active.erase(
        std::remove_if(active.begin(), active.end(), [y](const ScanEdge& e) { return e.y1 <= y; }),
        active.end());
    if (active.empty()) {
      if (next == waiting.size()) {
        return;
      }
      y = std::max(y, waiting[next].y0);
    }
    for (; next < waiting.size() && waiting[next].y0 <= y; ++next) {
      active.push_back(waiting[next]);
    }
    crossings.clear();
    for (ScanEdge& e : active) {
      crossings.push_back(e.x);
      e.x += e.dx;
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // The fill keeps a span's ends as 32-bit columns, wrapping those of crossings beyond the
      // int32 range (reached only through the offset).
      const auto left = static_cast<int32_t>((crossings[k] + kOne - 1) >> kShift);
      const auto right = static_cast<int32_t>(crossings[k + 1] >> kShift);
      if (left < size.width && right >= 0) {
        const int32_t from = std::max(left, 0);
        const int32_t to = std::min(right, size.width - 1);
        if (from <= to) {
          sink.Span(y, from, to);
        }
      }
    }
  }
}

}  // namespace

void FillPolygonSpans(const cv::Point* points, size_t count, cv::Point offset, cv::Size canvasSize,
                      SpanSink& sink) {
  if (count == 0 || canvasSize.width <= 0 || canvasSize.height <= 0) {
    return;
  }
  std::vector<ScanEdge> edges;
  edges.reserve(count);
  cv::Point2l previous = Offset(points[count - 1], offset);
  for (size_t k = 0; k < count; ++k) {
    const cv::Point2l point = Offset(points[k], offset);
    LineSpans(cv::Point(previous), cv::Point(point), canvasSize, sink);
    if (previous.y != point.y) {
      edges.push_back(MakeScanEdge(previous, point));
    }
    previous = point;
  }
  if (edges.size() >= 2 && EdgesMayReachCanvas(edges, canvasSize)) {
    SpansBetweenEdges(edges, canvasSize, sink);
  }
}

}  // namespace quorbel
