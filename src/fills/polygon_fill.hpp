// The polygon fills every operation draws its contours with, all giving the pixels of
// cv::fillPoly (LINE_8, shift 0) for one polygon. Which to call:
// - FillPolygon: a contour into a canvas, or into a window of one with the window's offset. The
//   default; it is cv::fillPoly itself, except for a polygon reaching far above the canvas.
// - StraightRunFill: a traced outline (mostly straight runs of one-pixel steps) into a canvas or
//   a window holding all its points: the runs merged into single edges first, fewer edges to fill.
// - FillPolygonSpans (polygon_spans.hpp, included here): the same pixels handed to a sink as
//   pixels and column spans, to fill into row runs, bits or a scratch window kept clear without
//   writing a canvas of bytes.
#pragma once

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "fills/polygon_spans.hpp"

namespace quorbel {

// Fills one polygon into `canvas` exactly as cv::fillPoly does (LINE_8, shift 0, no offset), the
// polygon being the only one of the call; cv::drawContours with thickness FILLED draws a single
// contour with the same pixels. Parts outside the canvas are clipped. A contour without points
// draws nothing. Works on 8-bit and float single-channel canvases. `offset` is added to every
// point, as cv::fillPoly's offset argument is.
void FillPolygon(cv::Mat& canvas, const Contour& contour, const cv::Scalar& colour,
                 cv::Point offset = cv::Point());

// The same pixels as cv::fillPoly, computed row by row for the canvas's rows only. cv::fillPoly
// steps its scanline through every row from the polygon's top, also the rows above the canvas
// (seconds for a vertex near INT32_MIN); this version jumps straight to the first canvas row.
// FillPolygon uses it for polygons reaching far above the canvas.
void FillPolygonRowsOnCanvas(cv::Mat& canvas, const Contour& contour, const cv::Scalar& colour,
                             cv::Point offset = cv::Point());

// Fills one contour into a canvas of any depth, covering exactly the pixels that cv::drawContours
// (FILLED, LINE_8, maximum level 0, no offset) covers when it draws that contour of a list, which
// are FillPolygon's. A straight run of steps in one direction along a row, a column or a diagonal
// (a traced outline is mostly made of them) is filled as one edge, merged only while its points
// lie on the canvas. With a `shift`, the contour moved by it is filled, which must put every point
// on the canvas; a contour filled so into a scratch image that holds just its bounding rectangle
// gets the pixels it gets in that rectangle of a whole canvas. Both hold because a merged run's
// edge is the same lattice points as its steps' edges, and a fill clipped nowhere is the same in
// any window that holds it (docs/internals.md, "Straight runs", has the long form).
class StraightRunFill {
 public:
  void Fill(cv::Mat& canvas, const Contour& contour, double colour,
            cv::Point shift = cv::Point(0, 0));

 private:
  Contour polygon_;  // reused for every contour filled
};

// The contour moved by `shift`, with its straight runs on a canvas of `canvasSize` merged, as
// StraightRunFill fills it. The shift must not take a coordinate out of the int32 range.
void MergeStraightRuns(const Contour& contour, cv::Size canvasSize, Contour& merged,
                       cv::Point shift = cv::Point(0, 0));

}  // namespace quorbel
