// The exact sum of a region's probabilities: the double that cv::sum gives over a whole float
// canvas, from the products inside the region's window only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "geometry/row_extent.hpp"
#include "semantic_seg/zeroed_bytes.hpp"

namespace quorbel::semantic_seg {

struct ProductSum {
  double sum = 0.0;
  int32_t nonZeroCount = 0;
};

// The products of a 0/1 region mask and a float map, summed with cv::sum and counted with
// cv::countNonZero exactly as the pass does over a whole float canvas of the map's size that
// holds 1.0 inside the region and 0 elsewhere, multiplied by the map; only the products inside a
// window of the map, and in the blocks that hold a value that is not finite, are formed. (1.0
// times a value is that value; 0 times a finite value is a zero, 0 times an infinity or a NaN is
// a NaN, which enters the canvas's sum and count wherever it lies.)
//
// The products are laid out in the 16-element blocks of the canvas's flat index that hold a set
// pixel's span (each row's extent, as the caller gives it), and, of the blocks outside those that
// hold a value that is not finite, for each of the 16 places of a block the first and the last
// one with such a value there, and the canvas's partial last block; in canvas order, the other
// blocks (zeros and NaNs) left out and the canvas's partial last block kept at its real length.
// The core test CanvasOrderSum.AddsInTheOrderOfCvSumOverTheWholeCanvas compares with cv::sum over
// the whole canvas bit for bit, NaN payloads included. Why the double result is bit-identical:
// docs/internals.md, "The exact sum". A region costs its rows' extents, the blocks they touch and
// at most 33 blocks more, not its window and not the map's blocks that are not finite.
//
// This rests on two facts of OpenCV, not of its interface: that the lane period of cv::sum
// divides 16, and that where two NaNs meet in a lane, the one kept is chosen by its place in the
// sum, not by its bits, the same way every time. In OpenCV 4.6 the period is 16 floats on AVX2
// and 8 on the SSE2 baseline (its only two paths for this sum), both checked by the core tests
// OpenCvAssumptions.CvSumLanePeriodDividesSixteen and
// OpenCvAssumptions.CvSumKeepsALaneNaNByItsPlace (CTest runs them on the baseline too); later
// versions add 24 floats at a time on AVX2, which would change the rounding of the packed sum.
// The build accepts only OpenCV versions the test suite has verified (cmake/QuorbelOpenCV.cmake),
// so no supported build can break it; a version for which the tests fail needs the whole-canvas
// sum instead.
class CanvasOrderSum {
 public:
  static constexpr int64_t kBlock = 16;

  // Sums over `map`, a continuous CV_32FC1 that must outlive this object. With `finite` the
  // caller vouches that every value of the map is finite, and the map is not scanned for others.
  CanvasOrderSum(const cv::Mat& map, bool finite);

  // The sum and count for the region whose 0/1 mask is `windowMask`, a CV_8UC1 image of the
  // window's size whose top-left pixel lies at the window's top-left corner on the map. Row y of
  // the mask holds its set pixels within `extents[y]` (one extent per row, inside the window);
  // bytes outside the extents are not read. The region must lie inside the window; the window
  // inside the map.
  ProductSum SumProducts(const cv::Mat& windowMask, const cv::Rect& window,
                         const std::vector<RowExtent>& extents);

 private:
  struct BlockRange {
    int64_t first, last;  // inclusive block indices on the canvas
    int64_t slot;         // where `first` sits in the packed run, in blocks
  };

  // Fills ranges_ with the blocks that the rows' extents touch, merged, and adds the non-finite
  // blocks outside them that the sum needs (AddNonFiniteBlocks).
  void ListBlocks(const cv::Rect& window, const std::vector<RowExtent>& extents);
  // For each place of a block, the first and last full block outside ranges_ with a value that is
  // not finite there; and the canvas's partial last block when it holds one.
  void AddNonFiniteBlocks();
  // Into extraBlocks_, increasing: for each place, the first and last full block outside ranges_
  // with a value there that is not finite, and the partial last block when it holds one.
  void ListNonFiniteBlocksOutsideRanges();
  // Merges extraBlocks_ into ranges_.
  void MergeExtraBlocks();
  bool InRanges(int64_t block) const;

  // The packed run with room for `length` floats, its contents left as they are or unset; grown
  // for the largest region of the call (ZeroedBytes::IsNeverReused for a large one).
  float* PackedRun(int64_t length);

  cv::Mat map_;
  bool finite_ = true;  // every value of the map is finite
  // For each place of a block, the full blocks with a value there that is not finite, increasing.
  std::array<std::vector<int64_t>, kBlock> nonFiniteAt_;
  bool partialBlockNonFinite_ = false;  // the canvas's partial last block holds such a value
  int64_t nonFiniteCount_ = 0;          // values of the map that are not finite
  // The first and last block of every place's list and the partial last block if it holds such a
  // value, increasing.
  std::vector<int64_t> endBlocks_;
  std::vector<int64_t> extraBlocks_;
  std::vector<BlockRange> mergedRanges_;
  std::vector<BlockRange> ranges_;  // increasing, disjoint, not adjacent
  cv::Mat blocks_;                  // the packed run, reused for every region of one call
  ZeroedBytes largeBlocks_;         // its bytes, when it is too large for the allocator to reuse
};

}  // namespace quorbel::semantic_seg
