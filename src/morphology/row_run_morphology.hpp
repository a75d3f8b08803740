// Binary images kept as runs of set pixels, row by row, and the square dilations and erosions of
// cv::dilate and cv::erode computed on the runs. The work grows with the number of runs, not with
// the number of pixels, nor with the size of the square.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace quorbel {

// A run of set pixels in one row: columns begin to end - 1.
struct ColumnRun {
  int32_t begin;
  int32_t end;
};

// A binary image of width x height pixels. Only a band of rows, [Top(), Top() + BandRows()), may
// hold set pixels. Within a row the runs are sorted and neither overlap nor touch, so each run is
// a maximal run of set pixels.
class RowRunImage {
 public:
  class RowView {
   public:
    RowView(const ColumnRun* begin, const ColumnRun* end) : begin_(begin), end_(end) {}
    const ColumnRun* begin() const { return begin_; }
    const ColumnRun* end() const { return end_; }
    bool empty() const { return begin_ == end_; }

   private:
    const ColumnRun* begin_;
    const ColumnRun* end_;
  };

  RowRunImage() = default;
  // An image without set pixels whose band is [top, top + bandRows) (clipped to the image).
  RowRunImage(int32_t width, int32_t height, int32_t top, int32_t bandRows);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Top() const { return top_; }
  int32_t BandRows() const { return static_cast<int32_t>(spans_.size()); }
  bool Empty() const { return runs_.empty(); }

  // The runs of row y; no runs outside the band.
  RowView Row(int64_t y) const;

  // The smallest rectangle holding every set pixel; empty when there is none.
  cv::Rect Bounds() const;

  // Where row y's runs lie in the run storage: positions first to first + count - 1.
  struct RowSpan {
    size_t first = 0;
    size_t count = 0;
  };
  RowSpan SpanOf(int64_t y) const;

  // Row y (inside the band) gets the runs appended after StartRow() returned `first`. Each row is
  // set at most once, in any order.
  size_t StartRow() const { return runs_.size(); }
  void Append(ColumnRun run) { runs_.push_back(run); }
  void FinishRow(int64_t y, size_t first);
  void Reserve(size_t runs) { runs_.reserve(runs); }
  // Makes room for `extra` more runs, so that appending them moves no run.
  void EnsureRoom(size_t extra) {
    if (runs_.capacity() - runs_.size() < extra) {
      runs_.reserve(std::max(2 * runs_.capacity(), runs_.size() + extra));
    }
  }
  const ColumnRun* RunData() const { return runs_.data(); }
  // Appends `count` runs to be written through the pointer returned, then Drop(unused) returns
  // the ones not needed. Earlier runs may move.
  ColumnRun* AppendSlots(size_t count) {
    runs_.resize(runs_.size() + count);
    return runs_.data() + runs_.size() - count;
  }
  void Drop(size_t count) { runs_.resize(runs_.size() - count); }
  size_t RunCount() const { return runs_.size(); }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t top_ = 0;
  std::vector<ColumnRun> runs_;
  std::vector<RowSpan> spans_;
};

// The non-zero pixels of `window`, an 8-bit single-channel image that stands for the rectangle of
// a width x height image whose top-left corner is `origin`, as runs of that image. The band is the
// window's rows; the window must lie within the image.
RowRunImage RunsOfMask(const cv::Mat& window, cv::Point origin, cv::Size imageSize);

// Appends to `out` the runs of non-zero bytes among row[begin] to row[end - 1], their columns
// shifted by `offset`. Runs of 0 and 255 bytes are found 64 bytes at a time where the processor
// allows.
void AppendNonZeroRuns(const uint8_t* row, int begin, int end, int32_t offset, RowRunImage& out);

// Sets every pixel of `runs` that falls inside `window` (standing for the rectangle at `origin`)
// to `value`; the other pixels of the window keep theirs.
void PaintRuns(const RowRunImage& runs, cv::Mat& window, cv::Point origin, uint8_t value);

// Where a square element reaches from its anchor: from `before` pixels left of (above) the pixel
// to `after` right of (below) it, along both axes.
struct SquareReach {
  int64_t before = 0;
  int64_t after = 0;

  // The square of side 2 * radius + 1 centred on each pixel.
  static SquareReach Centred(int64_t radius) { return {radius, radius}; }
  // The side x side square anchored at side / 2, as cv::getStructuringElement's default anchor
  // puts it: an even side reaches one pixel less after the pixel than before it.
  static SquareReach OfSide(int64_t side) { return {side / 2, side - 1 - side / 2}; }
  int64_t Side() const { return before + after + 1; }
};

// The dilation and the erosion by the square of `reach`, as cv::dilate and cv::erode give them
// with BORDER_CONSTANT and morphologyDefaultBorderValue(): beyond the image edge the dilation sees
// clear pixels and the erosion set ones, so the edge neither grows a region nor wears it away. A
// square of one pixel copies the image.
RowRunImage DilateRuns(const RowRunImage& image, SquareReach reach);
RowRunImage ErodeRuns(const RowRunImage& image, SquareReach reach);

// The same with the square of side 2 * radius + 1 centred on each pixel; a radius of 0 copies.
RowRunImage DilateRuns(const RowRunImage& image, int64_t radius);
RowRunImage ErodeRuns(const RowRunImage& image, int64_t radius);

// The closing by the side x side square anchored at side / 2 (side >= 1): cv::morphologyEx's
// MORPH_CLOSE with getStructuringElement(MORPH_RECT, {side, side}), the default anchor and that
// border rule; an even side shifts the result by (1, 1) as it does in OpenCV.
RowRunImage CloseRunsWithSquareOfSide(const RowRunImage& image, int64_t side);

}  // namespace quorbel
