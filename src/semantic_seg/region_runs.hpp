// A mapped region's image-side fill, pixel count and outer border on the fill's row runs instead of
// a byte window, so that a region costs its rows and its outline, not its window's area
// (docs/internals.md, "Image-side regions on runs").
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "morphology/row_run_morphology.hpp"

namespace quorbel::semantic_seg {

class RegionRuns {
 public:
  // Fills `contour` moved by -origin into a window of `size` as row runs: the pixels of
  // cv::fillPoly on that window, every moved point lying in it. True when the pixels form one
  // 8-connected region without a hole (no background pixel that is not 4-connected to the
  // window's outside), the one shape whose outer border Trace follows; false otherwise, and the
  // caller takes the byte window instead.
  bool FillOneRegion(const Contour& contour, cv::Point origin, cv::Size size);

  // The pixels of the last fill.
  int32_t CountPixels() const { return count_; }

  // The first contour FindOuterContours(kEvery) lists for the last fill, moved back by the origin:
  // with one region and no hole, the border followed from its first pixel in raster order.
  void Trace(Contour& contour);

 private:
  struct Piece {
    int32_t y;
    ColumnRun run;
  };

  void CollectPieces(const Contour& contour, cv::Size size);
  void UniteRows(int32_t height);
  bool IsOneRegionWithoutHoles();
  bool IsForeground(int32_t x, int32_t y);

  cv::Point origin_;
  int32_t count_ = 0;
  Contour merged_;
  std::vector<Piece> interior_;  // spans between the edges, row by row, left to right
  std::vector<Piece> edges_;     // runs of the edge lines, in no order
  std::vector<Piece> edgesByRow_;
  std::vector<uint32_t> edgeStart_;  // row y's edge runs are edgesByRow_[edgeStart_[y] ..)
  std::vector<ColumnRun> rowEdges_;
  std::vector<uint32_t> rowStart_;  // row y's runs are runs_[rowStart_[y] .. rowStart_[y + 1])
  std::vector<ColumnRun> runs_;
  std::vector<uint32_t> parent_;   // for the connectivity of the runs
  std::vector<uint32_t> nearRun_;  // per row, the run its last look-up ended at
};

}  // namespace quorbel::semantic_seg
