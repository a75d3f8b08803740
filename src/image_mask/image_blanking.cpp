#include "image_mask/image_blanking.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace quorbel::image_mask {
namespace {

constexpr uint64_t kAllSet = ~uint64_t{0};

// Blanks the pixels of an image outside the runs of set columns handed to it, row after row: the
// clear pixels between two runs, across row ends, go with one memset.
class ClearPixelBlanker {
 public:
  explicit ClearPixelBlanker(cv::Mat& image)
      : data_(image.data),
        pixelBytes_(image.elemSize()),
        rowBytes_(pixelBytes_ * static_cast<size_t>(image.cols)),
        imageBytes_(rowBytes_ * static_cast<size_t>(image.rows)) {
    CV_Assert(image.isContinuous() && image.depth() == CV_8U);
  }

  // Keeps columns [begin, end) of row y, 0 <= begin < end <= the width. The runs come rows going
  // down, and within a row in order of their begin and of their end: a run may overlap the one
  // before it.
  void Keep(int64_t y, int64_t begin, int64_t end) {
    const size_t rowStart = static_cast<size_t>(y) * rowBytes_;
    const size_t at = rowStart + static_cast<size_t>(begin) * pixelBytes_;
    if (at > clearFrom_) {
      std::memset(data_ + clearFrom_, 0, at - clearFrom_);
    }
    clearFrom_ = rowStart + static_cast<size_t>(end) * pixelBytes_;
  }

  // Blanks the pixels after the last run kept.
  void Finish() { std::memset(data_ + clearFrom_, 0, imageBytes_ - clearFrom_); }

 private:
  uint8_t* data_;
  size_t pixelBytes_;
  size_t rowBytes_;
  size_t imageBytes_;
  size_t clearFrom_ = 0;
};

struct Grow {
  static uint64_t Combine(uint64_t a, uint64_t b) { return a | b; }
  // Beyond the image edge the growing sees clear pixels.
  static constexpr uint64_t kBeyond = 0;
};

struct Shrink {
  static uint64_t Combine(uint64_t a, uint64_t b) { return a & b; }
  // Beyond the image edge the shrinking sees set pixels.
  static constexpr uint64_t kBeyond = kAllSet;
};

// out[i] = Op(a[i], b[i]) for i in [0, words).
template <typename Op>
void CombineRows(const uint64_t* a, const uint64_t* b, uint64_t* __restrict out, size_t words) {
  for (size_t i = 0; i < words; ++i) {
    out[i] = Op::Combine(a[i], b[i]);
  }
}

// The largest power of two that is at most 2 * steps + 1: a window of 2 * steps + 1 is the union
// of two overlapping windows of this size, and a window of this size is built by doubling.
int32_t DoublingWindow(int32_t steps) {
  int32_t size = 2;
  while (2 * size <= 2 * steps + 1) {
    size *= 2;
  }
  return size;
}

// Combines every row of the regions with the rows within `steps` of it, one row at a time, by
// windows of rows built by doubling; the rows beyond the image edges are rows of Op::kBeyond.
// Row y's window of 2 * steps + 1 rows is the union of two windows of the largest power of two
// rows no longer than it, one ending at y + steps and one starting at y - steps, which overlap
// or meet.
template <typename Op>
class RowWindowCombiner {
 public:
  RowWindowCombiner(const RegionBits& bits, int32_t steps)
      : bits_(bits),
        words_(bits.WordsPerRow()),
        steps_(steps),
        window_(DoublingWindow(steps)),
        beyondRow_(words_, Op::kBeyond) {
    // Window m is kept for the doubling at lag m, the widest one for the last step at its lag.
    for (int32_t size = 2; size <= window_; size *= 2) {
      const int64_t lag = size == window_ ? WindowRows() - window_ : size;
      rings_.push_back(
          Ring{lag + 1, std::vector<uint64_t>(static_cast<size_t>(lag + 1) * words_, Op::kBeyond)});
    }
  }

  // Hands emit(y, wordAt) every row y in order, wordAt(i) word i of row y combined with those of
  // the rows within `steps` of it. The last combination is made as each word is read: a pass
  // writing it would store the row only for the run scan to load it again.
  template <typename Emit>
  void ForEachCombinedRow(Emit&& emit) {
    const int64_t height = bits_.Height();
    for (int64_t r = 0; r < height + steps_; ++r) {
      const WindowPair windows = CombineAcrossRows(r);
      if (r >= steps_) {
        emit(r - steps_,
             [windows](size_t i) { return Op::Combine(windows.last[i], windows.earlier[i]); });
      }
    }
  }

 private:
  struct Ring {
    int64_t rows;
    std::vector<uint64_t> words;
  };

  // The two widest windows whose combination is a row's window of 2 * steps + 1 rows.
  struct WindowPair {
    const uint64_t* last;
    const uint64_t* earlier;
  };

  int64_t WindowRows() const { return 2 * int64_t{steps_} + 1; }

  // Row r of the image, rows beyond its edges being rows of Op::kBeyond.
  const uint64_t* ImageRow(int64_t r) const {
    return r >= 0 && r < bits_.Height() ? bits_.Row(r) : beyondRow_.data();
  }

  // The window of the ring's size ending at row r; r - lag for a lag below the ring's size, so a
  // row above the image is a place not yet written, still Op::kBeyond.
  uint64_t* RingRow(Ring& ring, int64_t r) const {
    return ring.words.data() + static_cast<size_t>((r + ring.rows) % ring.rows) * words_;
  }

  // Once row r is in: the windows ending at row r, doubled up to window_ rows, and the two
  // windows of window_ rows that together hold rows r - 2 * steps to r.
  WindowPair CombineAcrossRows(int64_t r) {
    const uint64_t* last = ImageRow(r);
    const uint64_t* earlier = ImageRow(r - 1);
    int32_t size = 2;
    for (size_t k = 0; k + 1 < rings_.size(); ++k) {
      uint64_t* window = RingRow(rings_[k], r);
      CombineRows<Op>(last, earlier, window, words_);
      last = window;
      earlier = RingRow(rings_[k], r - size);
      size *= 2;
    }
    // The last ring keeps the windows of window_ rows.
    Ring& widest = rings_.back();
    uint64_t* window = RingRow(widest, r);
    CombineRows<Op>(last, earlier, window, words_);
    return WindowPair{window, RingRow(widest, r - (WindowRows() - window_))};
  }

  const RegionBits& bits_;
  size_t words_;
  int32_t steps_;
  int32_t window_;
  std::vector<uint64_t> beyondRow_;
  std::vector<Ring> rings_;
};

// Blanks the pixels of `image` outside the regions grown by `steps`: each row combined across
// rows, its runs then widened by `steps` columns on either side within the row.
void BlankOutsideGrown(cv::Mat& image, const RegionBits& bits, int32_t steps) {
  ClearPixelBlanker blanker(image);
  const int64_t width = bits.Width();
  RowWindowCombiner<Grow>(bits, steps).ForEachCombinedRow([&](int64_t y, const auto& wordAt) {
    ForEachSetRunOfWords(bits.WordsPerRow(), bits.Width(), wordAt, [&](int64_t begin, int64_t end) {
      blanker.Keep(y, std::max<int64_t>(begin - steps, 0), std::min(end + steps, width));
    });
  });
  blanker.Finish();
}

// Blanks the pixels of `image` outside the regions shrunk by `steps`: each row combined across
// rows, its runs then worn by `steps` columns on either side, except along the image edge.
void BlankOutsideShrunk(cv::Mat& image, const RegionBits& bits, int32_t steps) {
  ClearPixelBlanker blanker(image);
  const int64_t width = bits.Width();
  RowWindowCombiner<Shrink>(bits, steps).ForEachCombinedRow([&](int64_t y, const auto& wordAt) {
    ForEachSetRunOfWords(bits.WordsPerRow(), bits.Width(), wordAt, [&](int64_t begin, int64_t end) {
      const int64_t from = begin == 0 ? 0 : begin + steps;
      const int64_t to = end == width ? width : end - steps;
      if (from < to) {
        blanker.Keep(y, from, to);
      }
    });
  });
  blanker.Finish();
}

void RequireImageOf(const cv::Mat& image, const RegionBits& bits) {
  CV_Assert(image.cols == bits.Width() && image.rows == bits.Height());
}

}  // namespace

void BlankClearPixels(cv::Mat& image, const RegionBits& bits) {
  RequireImageOf(image, bits);
  ClearPixelBlanker blanker(image);
  for (int64_t y = 0; y < bits.Height(); ++y) {
    ForEachSetRun(bits.Row(y), bits.WordsPerRow(), bits.Width(),
                  [&](int64_t begin, int64_t end) { blanker.Keep(y, begin, end); });
  }
  blanker.Finish();
}

void BlankOutsideGrownOrShrunk(cv::Mat& image, const RegionBits& bits, int32_t steps, bool grow) {
  CV_Assert(steps >= 1 && steps <= kBitStepLimit);
  RequireImageOf(image, bits);
  if (bits.WordsPerRow() == 0 || bits.Height() == 0) {
    return;
  }
  if (grow) {
    BlankOutsideGrown(image, bits, steps);
  } else {
    BlankOutsideShrunk(image, bits, steps);
  }
}

}  // namespace quorbel::image_mask
