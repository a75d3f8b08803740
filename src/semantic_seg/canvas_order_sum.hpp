// The exact sum of a region's probabilities: the double that cv::sum gives over a whole float
// canvas, from the products inside the region's window only.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace quorbel::semantic_seg {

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
// The products are laid out in the 64-element blocks of the canvas's flat index that the window
// touches, in canvas order, the blocks outside the window left out and the canvas's partial last
// block kept at its real length; the core test
// CanvasOrderSum.AddsInTheOrderOfCvSumOverTheWholeCanvas compares with cv::sum over the whole
// canvas bit for bit. Why the double result is bit-identical: docs/internals.md, "The exact sum".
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
