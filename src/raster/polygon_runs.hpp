// One polygon's fill as row runs, and a scratch image kept clear between regions, for work that
// follows a region's pixels and outline instead of its bounding rectangle (docs/internals.md,
// "Regions as runs").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "morphology/row_run_morphology.hpp"

namespace quorbel {

// The pixels that cv::fillPoly (LINE_8, shift 0, no offset) sets for one contour alone on a zero
// canvas, as maximal runs per row: the same pixels as PolygonFill::Fill, handed over by the span
// fill (FillPolygonSpans) and sorted row by row. The band is the rows of the contour's points on
// the canvas. The work grows with the pixels of the edge lines, the rows crossed and the runs,
// not with the bounding rectangle; the working memory is kept for the next contour.
class PolygonRuns {
 public:
  // The runs of `contour` filled on a canvas of `canvasSize`, valid until the next call.
  const RowRunImage& Fill(const Contour& contour, cv::Size canvasSize);

 private:
  struct PlacedRun {
    int32_t y;
    ColumnRun run;
  };
  class Sink;

  void SortIntoRows(cv::Size canvasSize, int32_t top, int32_t rows);

  Contour merged_;
  std::vector<PlacedRun> placed_;
  std::vector<ColumnRun> sorted_;
  std::vector<uint32_t> rowEnds_;
  RowRunImage runs_;
};

// The number of pixels of `runs`, as an int32 the way CountSetPixels gives a mask's.
int32_t PixelCountOfRuns(const RowRunImage& runs);

// A zeroed 8-bit buffer for windows that are painted, read and cleared again: every byte is zero
// between uses, so a window of any size costs only what is painted into it. Memory is taken zeroed
// from the system, so pages that are never painted are never touched.
class ClearScratch {
 public:
  // A continuous CV_8UC1 image of `size` over the buffer, all zero, valid until the next call; the
  // caller must leave it all zero again before that.
  cv::Mat Window(cv::Size size);

 private:
  struct Free {
    void operator()(uint8_t* bytes) const;
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t size_ = 0;
};

}  // namespace quorbel
