#include "raster/polygon_runs.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "raster/polygon_run_fill.hpp"
#include "raster/polygon_window_fill.hpp"
#include "raster/straight_run_fill.hpp"

namespace quorbel {

// Collects the pixels and spans of a fill as runs, in no order; a pixel next to the run before it
// on its row widens that run, so that a line along a row makes one run.
class PolygonRuns::Sink {
 public:
  explicit Sink(std::vector<PlacedRun>& placed) : placed_(placed) {}

  void Pixel(int32_t y, int32_t x) {
    if (!placed_.empty() && placed_.back().y == y) {
      ColumnRun& last = placed_.back().run;
      if (x >= last.begin - 1 && x <= last.end) {
        last.begin = std::min(last.begin, x);
        last.end = std::max(last.end, x + 1);
        return;
      }
    }
    placed_.push_back({y, {x, x + 1}});
  }
  void Span(int32_t y, int32_t left, int32_t right) { placed_.push_back({y, {left, right + 1}}); }

 private:
  std::vector<PlacedRun>& placed_;
};

const RowRunImage& PolygonRuns::Fill(const Contour& contour, cv::Size canvasSize) {
  const PointBounds bounds = BoundsOfContour(contour);
  const int64_t top = std::max<int64_t>(bounds.top, 0);
  const int64_t bottom = std::min<int64_t>(bounds.bottom, int64_t{canvasSize.height} - 1);
  if (bounds.Empty() || top > bottom || canvasSize.width <= 0) {
    runs_ = RowRunImage(canvasSize.width, canvasSize.height, 0, 0);
    return runs_;
  }
  MergeStraightRuns(contour, canvasSize, merged_);
  placed_.clear();
  Sink sink(placed_);
  FillPolygonSpans(merged_.data(), merged_.size(), cv::Point(0, 0), canvasSize, sink);
  SortIntoRows(canvasSize, static_cast<int32_t>(top), static_cast<int32_t>(bottom - top + 1));
  return runs_;
}

// Distributes the collected runs over the band's rows (a counting sort on the row), orders each
// row's runs and unites those that overlap or touch.
void PolygonRuns::SortIntoRows(cv::Size canvasSize, int32_t top, int32_t rows) {
  rowEnds_.assign(static_cast<size_t>(rows) + 1, 0);
  for (const PlacedRun& placed : placed_) {
    ++rowEnds_[static_cast<size_t>(placed.y - top) + 1];
  }
  for (size_t row = 1; row < rowEnds_.size(); ++row) {
    rowEnds_[row] += rowEnds_[row - 1];
  }
  sorted_.resize(placed_.size());
  for (const PlacedRun& placed : placed_) {
    sorted_[rowEnds_[static_cast<size_t>(placed.y - top)]++] = placed.run;
  }
  // Each row's slot now ends where the next one began.
  runs_ = RowRunImage(canvasSize.width, canvasSize.height, top, rows);
  runs_.Reserve(placed_.size());
  const auto byBegin = [](const ColumnRun& a, const ColumnRun& b) { return a.begin < b.begin; };
  uint32_t begin = 0;
  for (int32_t row = 0; row < rows; ++row) {
    const uint32_t end = rowEnds_[static_cast<size_t>(row)];
    ColumnRun* const first = sorted_.data() + begin;
    ColumnRun* const last = sorted_.data() + end;
    if (!std::is_sorted(first, last, byBegin)) {
      std::sort(first, last, byBegin);
    }
    const size_t start = runs_.StartRow();
    for (const ColumnRun* run = first; run != last;) {
      ColumnRun united = *run;
      for (++run; run != last && run->begin <= united.end; ++run) {
        united.end = std::max(united.end, run->end);
      }
      runs_.Append(united);
    }
    runs_.FinishRow(int64_t{top} + row, start);
    begin = end;
  }
}

int32_t PixelCountOfRuns(const RowRunImage& runs) {
  int64_t count = 0;
  const ColumnRun* const data = runs.RunData();
  for (size_t i = 0; i < runs.RunCount(); ++i) {
    count += data[i].end - data[i].begin;
  }
  return static_cast<int32_t>(count);
}

void ClearScratch::Free::operator()(uint8_t* bytes) const {
  std::free(bytes);
}

cv::Mat ClearScratch::Window(cv::Size size) {
  const size_t bytes = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  if (bytes > size_) {
    // At least doubled, so that a sequence of growing windows takes memory a few times only.
    const size_t grown = std::max(bytes, 2 * size_);
    bytes_.reset();
    bytes_.reset(static_cast<uint8_t*>(std::calloc(grown, 1)));
    if (!bytes_) {
      throw std::bad_alloc();
    }
    size_ = grown;
  }
  return cv::Mat(size, CV_8UC1, bytes_.get());
}

}  // namespace quorbel
