// The pixels of cv::fillPoly for one polygon (LINE_8, shift 0), handed to a sink as pixels and
// column spans instead of written as bytes, so that a fill can go straight into runs or bits.
//
// cv::fillPoly draws every edge as an 8-connected line between the moved points, clipped to the
// canvas, then fills between the edges along each row: it pairs the edges that cross the row in
// order of their fixed-point x (16 fractional bits) and fills from the first of each pair,
// rounded up, to the second, rounded down, both kept as 32-bit columns and clipped to the canvas.
// The same pixels come out here, with two differences in cost only: the scan starts at the first
// canvas row (cv::fillPoly steps through every row from the polygon's top, seconds for a vertex
// near INT32_MIN), and each row visits the edges that cross it only. The pixels are the same
// because an edge's x on a row is its start plus one exact step per row, so starting at the first
// canvas row with x advanced there, and keeping the crossing edges sorted from row to row, gives
// the same crossings as OpenCV's walk from the top.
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

// The state in which cv::LineIterator(canvasSize, from, to, 8, true) starts: its first pixel p,
// its pixel count, its error term and its minus and plus steps.
struct LineSteps {
  cv::Point p;
  int count = 0, err = 0;
  int minusDelta = 0, plusDelta = 0, minusStep = 0, plusStep = 0, minusShift = 0, plusShift = 0;
};

// LineSteps for a line whose ends both lie on the canvas, where the iterator clips nothing: its
// set-up worked out here (leftmost end first, the major axis the longer one) instead of called.
// Other lines take the iterator's own set-up.
inline LineSteps StepsOfLine(cv::Size canvasSize, cv::Point from, cv::Point to) {
  const auto onCanvas = [canvasSize](cv::Point point) {
    return static_cast<unsigned>(point.x) < static_cast<unsigned>(canvasSize.width) &&
           static_cast<unsigned>(point.y) < static_cast<unsigned>(canvasSize.height);
  };
  LineSteps steps;
  if (!onCanvas(from) || !onCanvas(to)) {
    const cv::LineIterator line(canvasSize, from, to, 8, true);
    steps.p = line.p;
    steps.count = line.count;
    steps.err = line.err;
    steps.minusDelta = line.minusDelta;
    steps.plusDelta = line.plusDelta;
    steps.minusStep = line.minusStep;
    steps.plusStep = line.plusStep;
    steps.minusShift = line.minusShift;
    steps.plusShift = line.plusShift;
    return steps;
  }
  if (to.x < from.x) {
    std::swap(from, to);
  }
  int major = to.x - from.x, minor = to.y - from.y;
  int majorMove = 1, minorMove = 1;
  if (minor < 0) {
    minor = -minor;
    minorMove = -1;
  }
  const bool vertical = minor > major;
  if (vertical) {
    std::swap(major, minor);
    std::swap(majorMove, minorMove);
  }
  steps.p = from;
  steps.count = major + 1;
  steps.err = major - (minor + minor);
  steps.plusDelta = major + major;
  steps.minusDelta = -(minor + minor);
  // The minus step moves along the major axis, the plus step along the minor one.
  (vertical ? steps.minusStep : steps.minusShift) = majorMove;
  (vertical ? steps.plusShift : steps.plusStep) = minorMove;
  return steps;
}

// Hands `sink` the pixels of cv::LineIterator(canvasSize, from, to, 8, true), the 8-connected
// line clipped to the canvas, as cv::line draws it: the pixels a line keeps in one row come as one
// span, sink.Span(y, left, right), and those of a line that moves to a new row at every step one
// by one, sink.Pixel(y, x). The iterator's set-up (StepsOfLine) is followed here, a row's run at
// a time where the row changes on some steps only: from its error term the iterator keeps its
// row for a number of steps that one division (then one comparison per row) gives; the
// derivation is in docs/internals.md, "Lines as row runs".
template <typename Sink>
void DrawLineRuns(cv::Size canvasSize, cv::Point from, cv::Point to, Sink& sink) {
  const LineSteps line = StepsOfLine(canvasSize, from, to);
  if (line.count <= 0) {
    return;
  }
  // Each step makes the minus move, and the plus move too where err < 0; err falls by `down` on
  // a minus step alone and rises by plus - down on a step with both.
  const int64_t down = -int64_t{line.minusDelta}, plus = line.plusDelta;
  int32_t x = line.p.x, y = line.p.y;
  int64_t err = line.err;
  if (line.minusStep != 0) {
    // A new row at every step: one pixel to a row, the column moving on plus steps only.
    for (int i = 0; i < line.count; ++i) {
      sink.Pixel(y, x);
      const int32_t plusMask = err < 0 ? -1 : 0;
      err += line.minusDelta + (line.plusDelta & plusMask);
      x += line.minusShift + (line.plusShift & plusMask);
      y += line.minusStep + (line.plusStep & plusMask);
    }
    return;
  }
  // The row moves on plus steps only: a run is the pixels of one row.
  int64_t left = line.count - 1;
  // Hands over the run of `kept` minus steps alone from the current pixel and moves past its plus
  // step; false when the line ends first.
  const auto drawRun = [&](int64_t kept) {
    const auto moves = static_cast<int32_t>(std::min(kept, left));
    const int32_t end = x + moves * line.minusShift;
    sink.Span(y, std::min(x, end), std::max(x, end));
    left -= int64_t{moves} + 1;
    x = end + line.minusShift + line.plusShift;
    y += line.plusStep;
    return left >= 0;
  };
  // A line without minor moves (down 0, err its major length, never below 0) is one run.
  if (down == 0) {
    drawRun(left);
    return;
  }
  // The iterator's values are ints: dividing them as ints is exact and quicker.
  const int64_t first = err < 0 ? 0 : line.err / -line.minusDelta + 1;
  if (!drawRun(first)) {
    return;
  }
  // From an err in [-down, 0) the plus step leads to one in [plus - 2 * down, plus - down): each
  // further run keeps `fewer` minus steps alone, or one more from an err of at least `more`.
  err += plus - (first + 1) * down;
  const int64_t fewer = line.plusDelta / -line.minusDelta - 1, more = fewer * down;
  const int64_t rise = plus - (fewer + 1) * down;
  while (true) {
    const bool longer = err >= more;
    if (!drawRun(fewer + (longer ? 1 : 0))) {
      return;
    }
    err += rise - (longer ? down : 0);
  }
}

// Hands `sink` the edge lines of the polygon points[0 .. count), moved by `offset`, that
// cv::fillPoly draws on a canvas of `canvasSize`: each edge as DrawLineRuns hands it, the last
// point to the first included. Lines may overlap one another.
template <typename Sink>
void DrawPolygonEdges(const cv::Point* points, size_t count, cv::Point offset, cv::Size canvasSize,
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
}

// Hands `sink` the spans sink.Span(y, left, right) that cv::fillPoly fills between the edges of
// the same polygon, its edge lines aside. They come row by row from the top, and within a row
// from left to right: each span of a row starts at or after the last column of the one before
// it, so two spans of a row share at most that one column (where two edges cross the row at the
// same whole column).
template <typename Sink>
void FillBetweenEdges(const cv::Point* points, size_t count, cv::Point offset, cv::Size canvasSize,
                      Sink& sink) {
  if (count == 0 || canvasSize.width <= 0 || canvasSize.height <= 0) {
    return;
  }
  constexpr int kShift = 16;
  constexpr int64_t kOne = int64_t{1} << kShift;
  const CanvasEdges scan = CanvasEdgesOfPolygon(points, count, offset, canvasSize);
  // The edges crossing the row, kept in order of their x: from row to row the order changes only
  // where edges cross, so inserting each edge into place is cheap.
  std::vector<ScanEdge> active;
  const auto byX = [](const ScanEdge& a, const ScanEdge& b) { return a.x < b.x; };
  size_t next = 0;
  // The first row from which the crossing edges change: one ends or one starts.
  int32_t change = 0;
  for (int32_t y = 0; y < scan.endRow; ++y) {
    if (y >= change) {
      active.erase(std::remove_if(active.begin(), active.end(),
                                  [y](const ScanEdge& e) { return e.y1 <= y; }),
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
      change = next < scan.edges.size() ? scan.edges[next].y0 : scan.endRow;
      for (const ScanEdge& e : active) {
        change = std::min(change, e.y1);
      }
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

// Hands `sink` every pixel that cv::fillPoly(canvas, {points[0 .. count)}, colour, LINE_8, 0,
// offset) would set on a canvas of `canvasSize`, the polygon being the only one of the call:
// the edge lines as DrawPolygonEdges hands them, and the spans between the edges as
// FillBetweenEdges hands them. Every pixel handed over lies inside the canvas, left <= right;
// pixels and spans may overlap one another and come in no particular order. Nothing for
// count == 0 or an empty canvas.
template <typename Sink>
void FillPolygonSpans(const cv::Point* points, size_t count, cv::Point offset, cv::Size canvasSize,
                      Sink& sink) {
  DrawPolygonEdges(points, count, offset, canvasSize, sink);
  FillBetweenEdges(points, count, offset, canvasSize, sink);
}

}  // namespace quorbel
