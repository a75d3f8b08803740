// The pixels of cv::fillPoly for one polygon (LINE_8, shift 0), handed over as column spans row by
// row instead of written as bytes, so that a fill can go straight into runs or bits.
//
// cv::fillPoly draws every edge as an 8-connected line between the moved points, clipped to the
// canvas, then fills between the edges along each row: it pairs the edges that cross the row in
// order of their fixed-point x (16 fractional bits) and fills from the first of each pair,
// rounded up, to the second, rounded down, clipped to the canvas. The same spans come out here,
// with two differences in cost only: the scan starts at the first canvas row (cv::fillPoly steps
// through every row from the polygon's top, seconds for a vertex near INT32_MIN), and an edge's
// crossing is stepped row by row among the active edges only.
#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace quorbel {

// Receives the spans of a fill: columns [left, right] of row y, both inclusive and inside the
// canvas. The spans of one polygon may overlap one another and come in no particular order.
class SpanSink {
 public:
  virtual void Span(int32_t y, int32_t left, int32_t right) = 0;

 protected:
  SpanSink() = default;
  SpanSink(const SpanSink&) = default;
  SpanSink& operator=(const SpanSink&) = default;
  ~SpanSink() = default;
};

// Hands `sink` every pixel that cv::fillPoly(canvas, {points[0 .. count)}, colour, LINE_8, 0,
// offset) would set on a canvas of `canvasSize`, the polygon being the only one of the call, as
// spans. `offset` is added to every point in 64 bits, and the moved points are saturated to 32
// bits for the edge lines, as cv::fillPoly does. Nothing for count == 0 or an empty canvas.
void FillPolygonSpans(const cv::Point* points, size_t count, cv::Point offset, cv::Size canvasSize,
                      SpanSink& sink);

}  // namespace quorbel
