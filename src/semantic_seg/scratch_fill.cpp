#include "semantic_seg/scratch_fill.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "bits/bit_scan.hpp"
#include "fills/polygon_fill.hpp"

namespace quorbel {
namespace {

// memset for the few bytes that most spans of a thin region hold, without the call: overlapping
// stores of 8, 4 or 1 bytes up to 16, memset beyond.
void SetBytes(uint8_t* bytes, uint8_t value, size_t count) {
  if (count > 16) {
    std::memset(bytes, value, count);
  } else if (count >= 8) {
    const uint64_t word = value * 0x0101010101010101ull;
    std::memcpy(bytes, &word, 8);
    std::memcpy(bytes + count - 8, &word, 8);
  } else if (count >= 4) {
    const uint32_t word = value * 0x01010101u;
    std::memcpy(bytes, &word, 4);
    std::memcpy(bytes + count - 4, &word, 4);
  } else if (count > 0) {
    bytes[0] = value;
    bytes[count / 2] = value;
    bytes[count - 1] = value;
  }
}

// memcpy for the few bytes of a band's row, as SetBytes sets them: overlapping copies of 8, 4 or
// 1 bytes up to 16, memcpy beyond.
void CopyBytes(uint8_t* target, const uint8_t* source, size_t count) {
  if (count > 16) {
    std::memcpy(target, source, count);
  } else if (count >= 8) {
    std::memcpy(target, source, 8);
    std::memcpy(target + count - 8, source + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(target, source, 4);
    std::memcpy(target + count - 4, source + count - 4, 4);
  } else if (count > 0) {
    target[0] = source[0];
    target[count / 2] = source[count / 2];
    target[count - 1] = source[count - 1];
  }
}

// Whether every edge of the closed polygon runs along a row or a column.
bool RunsAlongRowsAndColumns(const Contour& polygon) {
  for (size_t k = 0, previous = polygon.size() - 1; k < polygon.size(); previous = k++) {
    if (polygon[k].x != polygon[previous].x && polygon[k].y != polygon[previous].y) {
      return false;
    }
  }
  return true;
}

}  // namespace

Form ScratchFillForm(const Contour& merged, int32_t rows, Form form) {
  return ResolveForm(form, !merged.empty() && RunsAlongRowsAndColumns(merged),
                     [&] { return 4 * static_cast<int64_t>(merged.size()) < rows; });
}

namespace {

// The zero bytes among bytes[0] to bytes[count - 1]: a short run of an edge line read inline.
int64_t ZeroBytes(const uint8_t* bytes, size_t count) {
  constexpr size_t kShortRun = 8;
  if (count > kShortRun) {
    return static_cast<int64_t>(count) - CountNonZeroBytes(bytes, count);
  }
  int64_t zero = 0;
  for (size_t i = 0; i < count; ++i) {
    zero += bytes[i] == 0 ? 1 : 0;
  }
  return zero;
}

// Writes the pixels and spans of a fill into the window, widens the extents of their rows and
// counts, row by row, the pixels it sets that were zero. The spans between the edges come first:
// a row's come in order and share at most a column with the one before (FillBetweenEdges), so
// what a span adds begins past its row's extent so far. The edge lines that follow may land
// anywhere on pixels already set, so they count the zero bytes they cover. (A count per row, not
// one for the fill: a line steps to a new row at most pixels, and one counter would be read back
// after every byte written.) Each receiver holds where to write by value: the compiler reads it
// again after every byte written, and one load is cheaper than a load through a reference.
class WindowWriter {
 public:
  WindowWriter(const cv::Mat& window, std::vector<RowExtent>& extents, std::vector<int32_t>& added,
               uint8_t value)
      : data_(window.data),
        stride_(window.step[0]),
        extents_(extents.data()),
        added_(added.data()),
        value_(value) {}

 protected:
  uint8_t* Row(int32_t y) const { return data_ + static_cast<size_t>(y) * stride_; }

  void Set(int32_t y, int32_t left, int32_t right) const {
    SetBytes(Row(y) + left, value_, static_cast<size_t>(right) - static_cast<size_t>(left) + 1);
    Widen(y, left, right);
  }

  void Widen(int32_t y, int32_t left, int32_t right) const {
    RowExtent& extent = extents_[y];
    extent.first = std::min(extent.first, left);
    extent.last = std::max(extent.last, right);
  }

  uint8_t* data_;
  size_t stride_;
  RowExtent* extents_;
  int32_t* added_;
  uint8_t value_;
};

// Receives the spans between the edges.
class InteriorSpans : public WindowWriter {
 public:
  using WindowWriter::WindowWriter;
  void Span(int32_t y, int32_t left, int32_t right) const {
    added_[y] += std::max(0, right - std::max(left, extents_[y].last + 1) + 1);
    Set(y, left, right);
  }
};

// Receives the edge lines.
class EdgeLines : public WindowWriter {
 public:
  using WindowWriter::WindowWriter;
  void Pixel(int32_t y, int32_t x) const {
    uint8_t& byte = Row(y)[x];
    added_[y] += byte == 0 ? 1 : 0;
    byte = value_;
    Widen(y, x, x);
  }
  void Span(int32_t y, int32_t left, int32_t right) const {
    const size_t length = static_cast<size_t>(right) - static_cast<size_t>(left) + 1;
    added_[y] += static_cast<int32_t>(ZeroBytes(Row(y) + left, length));
    Set(y, left, right);
  }
};

}  // namespace

const cv::Mat& ScratchFill::Fill(const Contour& contour, cv::Point origin, cv::Size size,
                                 uint8_t value, Form form) {
  Open(size);
  // As StraightRunFill::Fill: straight runs merged, every point on the window, so nothing is
  // clipped.
  MergeStraightRuns(contour, size, merged_, -origin);
  if (ScratchFillForm(merged_, size.height, form) == Form::kFast) {
    FillBands(value);
  } else {
    FillRows(value);
  }
  return window_;
}

void ScratchFill::Open(cv::Size size) {
  Clear();
  Reserve(size);
  window_ = cv::Mat(size, CV_8UC1, bytes_.Data());
  extents_.assign(static_cast<size_t>(size.height), RowExtent{size.width, -1});
}

void ScratchFill::FillRows(uint8_t value) {
  added_.assign(static_cast<size_t>(window_.rows), 0);
  InteriorSpans interior(window_, extents_, added_, value);
  FillBetweenEdges(merged_.data(), merged_.size(), cv::Point(0, 0), window_.size(), interior);
  EdgeLines edges(window_, extents_, added_, value);
  DrawPolygonEdges(merged_.data(), merged_.size(), cv::Point(0, 0), window_.size(), edges);
  count_ = static_cast<int32_t>(std::accumulate(added_.begin(), added_.end(), int64_t{0}));
}

// The polygon's rows squeezed, its point rows kept apart by one row standing for the band
// between them, give the same pixels on each kept row (docs/internals.md, "Filling in bands").
void ScratchFill::FillBands(uint8_t value) {
  bandRows_.clear();
  for (const cv::Point& point : merged_) {
    bandRows_.push_back(point.y);
  }
  std::sort(bandRows_.begin(), bandRows_.end());
  bandRows_.erase(std::unique(bandRows_.begin(), bandRows_.end()), bandRows_.end());
  if (!bands_) {
    bands_ = std::make_unique<ScratchFill>();
  }
  const auto rows = static_cast<int32_t>(bandRows_.size());
  bands_->Open(cv::Size(window_.cols, 2 * rows - 1));
  bands_->merged_.clear();
  for (const cv::Point& point : merged_) {
    const auto rank =
        std::lower_bound(bandRows_.begin(), bandRows_.end(), point.y) - bandRows_.begin();
    bands_->merged_.emplace_back(point.x, static_cast<int32_t>(2 * rank));
  }
  bands_->FillRows(value);
  int64_t count = 0;
  for (int32_t k = 0; k < rows; ++k) {
    const int32_t y = bandRows_[static_cast<size_t>(k)];
    count += CopyBandRow(2 * k, y, y + 1);
    if (k + 1 < rows) {
      count += CopyBandRow(2 * k + 1, y + 1, bandRows_[static_cast<size_t>(k) + 1]);
    }
  }
  count_ = static_cast<int32_t>(count);
}

int64_t ScratchFill::CopyBandRow(int band, int32_t from, int32_t to) {
  const RowExtent extent = bands_->extents_[static_cast<size_t>(band)];
  if (extent.Empty() || from >= to) {
    return 0;
  }
  const uint8_t* const source = bands_->window_.ptr<uint8_t>(band) + extent.first;
  const size_t length = static_cast<size_t>(extent.last) - static_cast<size_t>(extent.first) + 1;
  const size_t stride = window_.step[0];
  uint8_t* target = window_.data + static_cast<size_t>(from) * stride + extent.first;
  for (int32_t y = from; y < to; ++y, target += stride) {
    CopyBytes(target, source, length);
    extents_[static_cast<size_t>(y)] = extent;
  }
  return int64_t{bands_->added_[static_cast<size_t>(band)]} * (to - from);
}

void ScratchFill::Clear() {
  for (int y = 0; y < window_.rows; ++y) {
    const RowExtent extent = extents_[static_cast<size_t>(y)];
    if (!extent.Empty()) {
      SetBytes(window_.ptr<uint8_t>(y) + extent.first, 0,
               static_cast<size_t>(extent.last) - static_cast<size_t>(extent.first) + 1);
    }
  }
  window_ = cv::Mat();
  count_ = 0;
}

// Takes zeroed memory when the buffer must grow, at least doubling it, so that a sequence of
// growing windows allocates a few times only. A region is connected, so its fill sets a pixel in
// every row of its window: with rows of at most two small pages, it touches at least half of the
// window's small pages, and huge pages cost at most a few times the memory small pages would hold
// (a later window in the same buffer, whatever its shape, at most the buffer). With longer rows a
// thin region would touch one small page of several per row, and huge pages would hold them all.
void ScratchFill::Reserve(cv::Size size) {
  constexpr int kHugePageRowLimit = 2 * 4096;
  const size_t bytes = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  if (bytes > bytes_.Size()) {
    bytes_.Replace(bytes, 2 * bytes_.Size(), size.width <= kHugePageRowLimit);
  }
}

}  // namespace quorbel
