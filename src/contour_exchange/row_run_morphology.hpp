// Binary images kept as runs of set pixels, row by row, and the square dilations and erosions of
// cv::dilate and cv::erode computed on the runs. The work grows with the number of runs, not with
// the number of pixels, nor with the size of the square.
#pragma once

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
    size_t size() const { return static_cast<size_t>(end_ - begin_); }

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

  // Row y (inside the band) gets the runs appended after StartRow() returned `first`. Each row is
  // set at most once, in any order.
  size_t StartRow() const { return runs_.size(); }
  void Append(ColumnRun run) { runs_.push_back(run); }
  void FinishRow(int64_t y, size_t first);
  // Row y (inside the band, not set before) gets `runs`.
  void SetRow(int64_t y, const std::vector<ColumnRun>& runs);

 private:
  struct RowSpan {
    size_t first = 0;
    size_t count = 0;
  };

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

// Sets every pixel of `runs` that falls inside `window` (standing for the rectangle at `origin`)
// to `value`; the other pixels of the window keep theirs.
void PaintRuns(const RowRunImage& runs, cv::Mat& window, cv::Point origin, uint8_t value);

// The pixels set in either image; both must have the same size.
RowRunImage UnionOfRuns(const RowRunImage& first, const RowRunImage& second);

// True when every pixel set in `inner` is set in `outer`.
bool RunsContain(const RowRunImage& outer, const RowRunImage& inner);

// The dilation and the erosion by the square of side 2 * radius + 1 centred on each pixel, as
// cv::dilate and cv::erode give them with BORDER_CONSTANT and morphologyDefaultBorderValue():
// beyond the image edge the dilation sees clear pixels and the erosion set ones, so the edge
// neither grows a region nor wears it away. A radius of 0 copies the image.
RowRunImage DilateRuns(const RowRunImage& image, int64_t radius);
RowRunImage ErodeRuns(const RowRunImage& image, int64_t radius);

}  // namespace quorbel
