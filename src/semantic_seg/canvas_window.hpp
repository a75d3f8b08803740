// Per-region windows of the two canvases of the semantic-segmentation pass. A filled contour only
// ever writes pixels inside the bounding rectangle of its points, so each region's clear, fill,
// count, sum and contour search can be confined to that rectangle clipped to the canvas (its
// window: PolygonFillBounds and CanvasWindow of contour_exchange/polygon_window_fill.hpp), or done
// in a small scratch image that holds just that rectangle, as long as every result comes out
// exactly as over the whole canvas.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel::semantic_seg {

// An uninitialised 8-bit canvas of `rows` x `cols` whose rows are one cache line longer than
// needed. Each region works on a tall, narrow window of a canvas; with a row length of a large
// power of two every row of such a window falls into the same few cache sets.
cv::Mat MakeWindowCanvas(int rows, int cols);

// Sets the pixels of `window` of an 8-bit canvas to 0, row by row.
void ClearWindow(cv::Mat& canvas, const cv::Rect& window);

// Fills one contour into a canvas, covering exactly the pixels that cv::drawContours (FILLED,
// LINE_8, maximum level 0, no offset) covers when it draws that contour of a list, in less time:
// - with maximum level 0 drawContours draws the selected contour alone, as one polygon, with
//   cv::fillPoly's rasteriser, so cv::fillPoly of the contour on its own gives the same pixels;
// - the pixels are those of the polygon, whatever the canvas depth, and fillPoly writes none
//   outside the bounding rectangle of the points; the shared FillPolygon gives cv::fillPoly's
//   pixels, quickly also for polygons reaching far above the canvas;
// - a straight run of steps in one direction along a row, a column or a diagonal (a traced
//   outline is mostly made of them) can be one edge instead of many: its line is the same lattice
//   points, and its crossing with every row lies at the same whole column, so every row is filled
//   between the same columns. Runs are merged only while their points lie on the canvas, so that
//   no clipping, which depends on the edges' end points, is involved.
// With a `shift`, the contour moved by it is filled, which must put every point on the canvas.
// Without clipping the rasteriser works on whole-pixel coordinates and their differences in
// fixed point, so moving every point by whole pixels moves every filled pixel by the same amount:
// a contour filled into a scratch image that holds just its bounding rectangle gets the pixels
// it gets in that rectangle of a whole canvas (see also polygon_window_fill.hpp, which makes the
// same argument for windows that the canvas's edges clip).
class PolygonFill {
 public:
  void Fill(cv::Mat& canvas, const Contour& contour, double colour,
            cv::Point shift = cv::Point(0, 0));

 private:
  Contour polygon_;  // reused for every region of one call
};

// The contour moved by `shift`, with its straight runs on a canvas of `canvasSize` merged, as
// PolygonFill fills it. The shift must not take a coordinate out of the int32 range.
void MergeStraightRuns(const Contour& contour, cv::Size canvasSize, Contour& merged,
                       cv::Point shift = cv::Point(0, 0));

// Outer contours (RETR_EXTERNAL, CHAIN_APPROX_NONE) of `image`, each point moved by `offset`:
// the image is a window of a canvas, or a scratch copy of one, whose top-left pixel is at
// `offset` on the canvas.
//
// When every non-zero pixel of the canvas lies in the window, away from the window's edges by one
// pixel of background except where the window meets the canvas's edge, the list equals the search
// over the whole canvas, contour for contour, point for point, in the same order. The search
// follows each border through the 3 x 3 neighbourhoods of its pixels, which hold the same values
// in the window as on the canvas (background beyond the canvas's edge in both: cv::findContours
// pads its input with background, and a border pixel of its input would be background in any
// case). It meets the borders in raster order of their first pixels, which the window keeps, and
// with RETR_EXTERNAL it returns them in the reverse of that order; both searches see the same
// borders, so the first contour of one is the first contour of the other.
void FindOuterContours(const cv::Mat& image, cv::Point offset, ContourList& contours,
                       std::vector<cv::Vec4i>& hierarchy);

// The first contour of FindOuterContours on a scratch image whose one-pixel border is background,
// moved by `offset`, without the copy: cv::findContours copies its input into a frame of
// background and runs OpenCV's contour search (cvFindContours) on the copy, then lists the
// contours in the order that search links them, the first one first. Here the search runs on
// the scratch image itself, which already has that frame; the search rewrites the image (it
// marks the borders it follows). The search's working memory is kept for the next region.
// Returns false when there is no contour.
//
// This rests on a fact of OpenCV, not of its interface: that cvFindContours traces exactly as
// cv::findContours does. It holds for OpenCV 4.6 (both run one tracer) and is checked by the core
// test OpenCvAssumptions.LegacyContourSearchTracesAsFindContours; OpenCV 4.10 rewrote
// cv::findContours, and there the two can differ. The build accepts only OpenCV versions the
// test suite has verified (cmake/QuorbelOpenCV.cmake), so no supported build can break it; a
// version for which the test fails needs the whole-canvas search (FindOuterContours) instead.
class FirstOuterContour {
 public:
  FirstOuterContour();
  bool Find(cv::Mat& scratch, cv::Point offset, Contour& contour);

 private:
  cv::MemStorage storage_;
};

struct ProductSum {
  double sum = 0.0;
  int32_t nonZeroCount = 0;
};

// The products of a 0/1 region mask and a float map, summed with cv::sum and counted with
// cv::countNonZero exactly as the pass does over a whole float canvas of the map's size that
// holds 1.0 inside the region and 0 elsewhere, multiplied by the map; only the products inside a
// window of the map are formed. (1.0 times a value is that value; 0 times a finite value is a
// zero.)
//
// cv::sum adds a continuous CV_32F array in a fixed pattern: vector lanes take the elements by
// position, with a period that divides 64 (see below), each lane accumulates its elements in
// order, the lanes are reduced once, and a scalar tail (shorter than one period) follows. Summing
// only a sub-rectangle would restart that pattern on every row and change the rounding. Instead the
// products are laid out in the 64-element blocks of the canvas's flat index that the window
// touches, in canvas order, with every block of the canvas that lies outside the window left out.
// The left-out blocks hold only zero products (zero canvas times a finite probability), and adding
// a zero never changes an accumulator that starts at +0, so the lanes see the same non-zero terms
// in the same order: the double result is bit-identical to the sum over the whole canvas. The
// final, partial block of the canvas (when its size is not a multiple of 64) keeps its real length,
// so a tail stays a tail. The core tests compare with cv::sum over the whole canvas bit for bit, on
// fixtures where a sum over the window alone differs; they pass with OpenCV's AVX2 code and with
// its SSE2 baseline alike.
//
// This rests on a fact of OpenCV, not of its interface: that the lane period of cv::sum divides
// 64. In OpenCV 4.6 it is 16 floats on AVX2 and 8 on the SSE2 baseline (its only two paths for
// this sum), checked on both by the core test OpenCvAssumptions.CvSumLanePeriodDividesSixtyFour
// (CTest runs it on the baseline too); later versions add 24 floats at a time on AVX2, which
// would change the rounding of the packed sum. The build accepts only OpenCV versions the test
// suite has verified (cmake/QuorbelOpenCV.cmake), so no supported build can break it; a version
// for which the test fails needs the whole-canvas sum instead.
//
// The mask is a CV_8UC1 image of the window's size holding 0 or 1, its top-left pixel at the
// window's top-left corner on the map; the map is a continuous CV_32FC1. Products outside the
// window are taken as zero, which holds when the region lies inside the window and the map is
// finite.
class CanvasOrderSum {
 public:
  static constexpr int64_t kBlock = 64;

  ProductSum SumProducts(const cv::Mat& windowMask, const cv::Mat& map, const cv::Rect& window);

 private:
  cv::Mat blocks_;  // reused for every region of one call
};

}  // namespace quorbel::semantic_seg
