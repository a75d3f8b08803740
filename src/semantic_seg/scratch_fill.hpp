// A polygon filled into a window of a scratch buffer that is all zero between fills, with the
// extent of each of the window's rows, so that a region costs the pixels of its fill and its rows'
// extents, not its window (docs/internals.md, "Filling into a clear scratch").
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "geometry/row_extent.hpp"
#include "semantic_seg/zeroed_bytes.hpp"

namespace quorbel {

class ScratchFill {
 public:
  // Clears the previous fill, then fills `contour` moved by -origin with `value` (not 0) into an
  // all-zero window of `size`: the pixels StraightRunFill::Fill(window, contour, value, -origin)
  // sets, drawn by the span fill (FillPolygonSpans). Every moved point must lie in the window. The
  // window and the extents stay valid until the next fill.
  const cv::Mat& Fill(const Contour& contour, cv::Point origin, cv::Size size, uint8_t value);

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

  ZeroedBytes bytes_;  // all zero outside the last fill's extents
  cv::Mat window_;
  std::vector<RowExtent> extents_;
  std::vector<int32_t> added_;  // for each row of the window, the pixels the fill set there
  int32_t count_ = 0;
  Contour merged_;
};

}  // namespace quorbel
