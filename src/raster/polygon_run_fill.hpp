// The pixels of cv::fillPoly for one polygon (LINE_8, shift 0), handed to a sink as pixels and
// column spans instead of written as bytes, so that a fill can go straight into runs or bits.
//
// cv::fillPoly draws every edge as an 8-connected line between the moved points, clipped to the
// canvas, then fills between the edges along each row: it pairs the edges that cross the row in
// order of their fixed-point x (16 fractional bits) and fills from the first of each pair,
// rounded up, to the second, rounded down, both kept as 32-bit columns and clipped to the canvas.
// The same pixels come out here, with two differences in cost only: the scan starts at the first
// canvas row (cv::fillPoly steps through every row from the polygon's top, seconds for a vertex
// near INT32_MIN), and each row visits the edges that cross it only. Why the pixels are the same:
// docs/internals.md, "Filling as spans".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace quorbel {

// One non-horizontal polygon edge as the scanline fill keeps it: rows [y0, y1), fixed-point x at
// row y0 and the per-row step.
struct ScanEdge {
  int32_t y0, y1;
  int64_t x, dx;
};

// The edges between which the fill of a polygon sets pixels, on the canvas rows only.
struct CanvasEdges {
  // Each edge starts on a canvas row, its x moved there; in order of their first rows.
  std::vector<ScanEdge> edges;
  // The row below the last one an edge crosses, at most the canvas height.
  int32_t endRow = 0;
};

// The point moved by `offset`, in 64 bits as cv::fillPoly moves it; cv::Point(moved) saturates it
// to 32 bits, as cv::fillPoly does for the ends of its edge lines.
inline cv::Point2l MovedPoint(cv::Point point, cv::Point offset) {
  return {int64_t{point.x} + offset.x, int64_t{point.y} + offset.y};
}

// The edges of the polygon points[0 .. count), moved by `offset`, that the fill between edges
// uses on a canvas of `canvasSize`: none when cv::fillPoly fills nothing between them (fewer
// than two non-horizontal edges, or edges that miss the canvas by its bounds test).
CanvasEdges CanvasEdgesOfPolygon(const cv::Point* points, size_t count, cv::Point offset,
                                 cv::Size canvasSize);

// Hands `sink` the pixels of cv::LineIterator(canvasSize, from, to, 8, true), the 8-connected
// line clipped to the canvas, as cv::line draws it: a line that steps along rows hands its pixels
// one by one, sink.Pixel(y, x); a line that steps along columns hands the pixels it keeps in a row
// as one span, sink.Span(y, left, right). The iterator is set up by OpenCV and its steps are
// followed here, a row's worth at a time (docs/internals.md, "Lines as row runs").
template <typename Sink>
void DrawLineRuns(cv::Size canvasSize, cv::Point from, cv::Point to, Sink& sink) {
  const cv::LineIterator line(canvasSize, from, to, 8, true);
  if (line.count <= 0) {
    return;
  }
  int32_t x = line.p.x, y = line.p.y;
  int64_t err = line.err;
  // Each step adds the minus move, and the plus move too where err < 0.
  if (line.minusStep != 0) {
    // A new row at every step: the column moves on plus steps only.
    for (int i = 0; i < line.count; ++i) {
      sink.Pixel(y, x);
      const int32_t plus = err < 0 ? -1 : 0;
      err += line.minusDelta + (line.plusDelta & plus);
      x += line.minusShift + (line.plusShift & plus);
      y += line.minusStep + (line.plusStep & plus);
    }
    return;
  }
  // The row moves on plus steps only. From an err >= 0 the line keeps its row for err / down + 1
  // minus steps (err falls by down each), to an err in [-down, 0); the plus step from there leads
  // to an err in [plus - 2 * down, plus - down), from which the row is kept for `fewer` or
  // `fewer` + 1 steps.
  const int64_t down = -int64_t{line.minusDelta}, plus = line.plusDelta;
  int64_t left = line.count - 1;
  if (down == 0) {
    sink.Span(y, std::min(x, x + static_cast<int32_t>(left) * line.minusShift),
              std::max(x, x + static_cast<int32_t>(left) * line.minusShift));
    return;
  }
  const int64_t fewer = plus / down - 1, more = fewer * down;
  int64_t kept = err < 0 ? 0 : err / down + 1;
  while (true) {
    kept = std::min(kept, left);
    const int32_t end = x + static_cast<int32_t>(kept) * line.minusShift;
    sink.Span(y, std::min(x, end), std::max(x, end));
    left -= kept + 1;
    if (left < 0) {
      return;
    }
    err += plus - (kept + 1) * down;
    x = end + line.minusShift + line.plusShift;
    y += line.plusStep;
    kept = fewer + (err >= more ? 1 : 0);
  }
}

// Hands `sink` every pixel that cv::fillPoly(canvas, {points[0 .. count)}, colour, LINE_8, 0,
// offset) would set on a canvas of `canvasSize`, the polygon being the only one of the call:
// the edge lines as DrawLineRuns hands them, and sink.Span(y, left, right) for columns
// [left, right] of row y between the edges. Every pixel handed over lies inside the canvas,
// left <= right; pixels and spans may overlap one another and come in no particular order.
// Nothing for count == 0 or an empty canvas.
template <typename Sink>
void FillPolygonSpans(const cv::Point* points, size_t count, cv::Point offset, cv::Size canvasSize,
                      Sink& sink) {
  if (count == 0 || canvasSize.width <= 0 || canvasSize.height <= 0) {
    return;
  }
  cv::Point previous(MovedPoint(points[count - 1], offset));
  for (size_t k = 0; k < count; ++k) {
    const cv::Point point(MovedPoint(points[k], offset));
    DrawLineRuns(canvasSize, previous, point, sink);
    previous = point;
  }

  constexpr int kShift = 16;
  constexpr int64_t kOne = int64_t{1} << kShift;
  const CanvasEdges scan = CanvasEdgesOfPolygon(points, count, offset, canvasSize);
  // The edges crossing the row, kept in order of their x: from row to row the order changes only
  // where edges cross, so inserting each edge into place is cheap.
  std::vector<ScanEdge> active;
  const auto byX = [](const ScanEdge& a, const ScanEdge& b) { return a.x < b.x; };
  size_t next = 0;
  for (int32_t y = 0; y < scan.endRow; ++y) {
    active.erase(
        std::remove_if(active.begin(), active.end(), [y](const ScanEdge& e) { return e.y1 <= y; }),
        active.end());
    if (active.empty()) {
      if (next == scan.edges.size()) {
        return;
      }
      y = std::max(y, scan.edges[next].y0);
    }
    for (; next < scan.edges.size() && scan.edges[next].y0 <= y; ++next) {
      active.insert(std::upper_bound(active.begin(), active.end(), scan.edges[next], byX),
                    scan.edges[next]);
    }
    for (size_t k = 0; k + 1 < active.size(); k += 2) {
      const auto left = static_cast<int32_t>((active[k].x + kOne - 1) >> kShift);
      const auto right = static_cast<int32_t>(active[k + 1].x >> kShift);
      if (left < canvasSize.width && right >= 0) {
        const int32_t from = std::max(left, 0);
        const int32_t to = std::min(right, canvasSize.width - 1);
        if (from <= to) {
          sink.Span(y, from, to);
        }
      }
    }
    for (size_t k = 0; k < active.size(); ++k) {
      active[k].x += active[k].dx;
      for (size_t m = k; m > 0 && active[m].x < active[m - 1].x; --m) {
        std::swap(active[m - 1], active[m]);
      }
    }
  }
}

}  // namespace quorbel
