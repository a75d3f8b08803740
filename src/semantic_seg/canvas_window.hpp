// Per-region windows of the two canvases of the semantic-segmentation pass. A filled contour only
// ever writes pixels inside the bounding rectangle of its points, so each region's clear, fill,
// count, sum and contour search can be confined to that rectangle (clipped to the canvas) as long
// as every result comes out exactly as over the whole canvas.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel::semantic_seg {

// The bounding rectangle of the contour's points clipped to a canvas of `canvasSize`; empty when
// the contour has no point on the canvas. Computed in 64-bit, so any int32 coordinates are fine.
cv::Rect ContourWindow(const Contour& contour, cv::Size canvasSize);

// `window` grown by `margin` pixels on every side, clipped to the canvas. An empty window stays
// empty.
cv::Rect GrowWindow(const cv::Rect& window, int margin, cv::Size canvasSize);

// An uninitialised 8-bit canvas of `rows` x `cols` whose rows are one cache line longer than
// needed. Each region works on a tall, narrow window of a canvas; with a row length of a large
// power of two every row of such a window falls into the same few cache sets.
cv::Mat MakeWindowCanvas(int rows, int cols);

// Sets the pixels of `window` of an 8-bit canvas to 0, row by row.
void ClearWindow(cv::Mat& canvas, const cv::Rect& window);

// The number of non-zero pixels of `window` of an 8-bit canvas.
int32_t CountNonZeroInWindow(const cv::Mat& canvas, const cv::Rect& window);

// Fills one contour into a canvas, covering exactly the pixels that cv::drawContours (FILLED,
// LINE_8, maximum level 0, no offset) covers when it draws that contour of a list, in less time:
// - with maximum level 0 drawContours draws the selected contour alone, as one polygon, with
//   cv::fillPoly's rasteriser, so cv::fillPoly of the contour on its own gives the same pixels;
// - the pixels are those of the polygon, whatever the canvas depth, and fillPoly writes none
//   outside the bounding rectangle of the points;
// - a straight run of steps in one direction along a row, a column or a diagonal (a traced
//   outline is mostly made of them) can be one edge instead of many: its line is the same lattice
//   points, and its crossing with every row lies at the same whole column, so every row is filled
//   between the same columns. Runs are merged only while their points lie on the canvas, so that
//   no clipping, which depends on the edges' end points, is involved.
class PolygonFill {
 public:
  void Fill(cv::Mat& canvas, const Contour& contour, double colour);

 private:
  Contour polygon_;  // reused for every region of one call
};

// The contour with its straight runs on a canvas of `canvasSize` merged, as PolygonFill fills it.
void MergeStraightRuns(const Contour& contour, cv::Size canvasSize, Contour& merged);

// Outer contours (RETR_EXTERNAL, CHAIN_APPROX_NONE) of the canvas pixels inside `window`, in
// canvas coordinates. When every non-zero pixel of the canvas lies inside `window` shrunk by one
// pixel (or on the canvas edge), the list equals the search over the whole canvas.
void FindOuterContoursInWindow(const cv::Mat& canvas, const cv::Rect& window, ContourList& contours,
                               std::vector<cv::Vec4i>& hierarchy);

struct ProductSum {
  double sum = 0.0;
  int32_t nonZeroCount = 0;
};

// The products of a 0/1 region mask and a float map of the same size, summed with cv::sum and
// counted with cv::countNonZero exactly as the pass does over a whole float canvas that holds 1.0
// inside the region and 0 elsewhere, multiplied by the map; only the products inside a window are
// formed. (1.0 times a value is that value; 0 times a finite value is a zero.)
//
// cv::sum adds a continuous CV_32F array in a fixed pattern: vector lanes take the elements by
// position (the period is at most 64 elements for every instruction set OpenCV dispatches to),
// each lane accumulates its elements in order, the lanes are reduced once, and a scalar tail
// (shorter than one period) follows. Summing only a sub-rectangle would restart that pattern on
// every row and change the rounding. Instead the products are laid out in the 64-element blocks of
// the canvas's flat index that the window touches, in canvas order, with every block of the
// canvas that lies outside the window left out. The left-out blocks hold only zero products
// (zero canvas times a finite probability), and adding a zero never changes an accumulator that
// starts at +0, so the lanes see the same non-zero terms in the same order: the double result is
// bit-identical to the sum over the whole canvas. The final, partial block of the canvas (when
// its size is not a multiple of 64) keeps its real length, so a tail stays a tail.
//
// The mask is CV_8UC1 holding 0 or 1 inside the window, and the map a continuous CV_32FC1 of the
// same size. Products outside the window are taken as zero, which holds when the region lies
// inside the window and the map is finite.
class CanvasOrderSum {
 public:
  static constexpr int64_t kBlock = 64;

  ProductSum SumProducts(const cv::Mat& mask, const cv::Mat& map, const cv::Rect& window);

 private:
  cv::Mat blocks_;  // reused for every region of one call
};

}  // namespace quorbel::semantic_seg
