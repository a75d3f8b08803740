// A polygon filled into a window of a scratch buffer that is all zero between fills, with the
// extent of each of the window's rows, so that a region costs the pixels of its fill and its rows'
// extents, not its window (docs/internals.md, "Filling into a clear scratch").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "dispatch/form.hpp"
#include "geometry/row_extent.hpp"
#include "semantic_seg/zeroed_bytes.hpp"

namespace quorbel {

class ScratchFill {
 public:
  // Clears the previous fill, then fills `contour` moved by -origin with `value` (not 0) into an
  // all-zero window of `size`: the pixels StraightRunFill::Fill(window, contour, value, -origin)
  // sets, drawn by the span fill (FillPolygonSpans). Every moved point must lie in the window. The
  // window and the extents stay valid until the next fill. `form` picks how (ScratchFillForm):
  // both write the same bytes, extents and count.
  const cv::Mat& Fill(const Contour& contour, cv::Point origin, cv::Size size, uint8_t value,
                      Form form = Form::kChosen);

  // The window of the last fill: a continuous CV_8UC1 image.
  const cv::Mat& Window() const { return window_; }
  // For each row of the window, the columns of its first and last set pixel.
  const std::vector<RowExtent>& Extents() const { return extents_; }
  // The window's non-zero pixels, as CountSetPixels counts them, counted as the fill set them.
  int32_t CountPixels() const { return count_; }

 private:
  // Zeroes what the last fill set, within the extents.
  void Clear();
  void Reserve(cv::Size size);
  // Clears the last fill and opens an all-zero window of `size` with empty extents.
  void Open(cv::Size size);
  // Fills merged_ into the window row by row, as the span fill hands its pixels over.
  void FillRows(uint8_t value);
  // Fills merged_, whose edges all run along a row or a column, once for each band of rows
  // between its points' rows, then copies each band's row into the window's rows of the band.
  void FillBands(uint8_t value);
  // Copies row `band` of the bands' fill into the window's rows [from, to) with its extent, and
  // gives the pixels it sets.
  int64_t CopyBandRow(int band, int32_t from, int32_t to);

  ZeroedBytes bytes_;  // all zero outside the last fill's extents
  cv::Mat window_;
  std::vector<RowExtent> extents_;
  std::vector<int32_t> added_;  // for each row of the window, the pixels the fill set there
  int32_t count_ = 0;
  Contour merged_;
  std::vector<int32_t> bandRows_;       // the rows of merged_'s points, ascending, each once
  std::unique_ptr<ScratchFill> bands_;  // the fill of the bands, one row for each
};

// Which form of ScratchFill::Fill runs for a contour whose straight runs are merged (`merged`,
// moved into the window) in a window of `rows` rows. The fast form fills each band of rows
// between the polygon's point rows once and copies it down the band: it can run when every edge
// runs along a row or a column, and pays when the polygon has far fewer points than the window
// has rows, as an upright column mapped onto a tall image does.
Form ScratchFillForm(const Contour& merged, int32_t rows, Form form);

}  // namespace quorbel
