#include "morphology/region_bits.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "morphology/lowest_bit.hpp"

namespace quorbel {
namespace {

constexpr uint64_t kAllSet = ~uint64_t{0};

// The first column from x on whose bit is set (set true) or clear (set false), or the width.
int64_t NextColumn(const uint64_t* row, size_t words, int64_t x, int32_t width, bool set) {
  size_t index = static_cast<size_t>(x / 64);
  if (index >= words) {
    return width;
  }
  const uint64_t flip = set ? 0 : kAllSet;
  uint64_t word = (row[index] ^ flip) & (kAllSet << (x % 64));
  while (word == 0) {
    if (++index == words) {
      return width;
    }
    word = row[index] ^ flip;
  }
  return std::min<int64_t>(static_cast<int64_t>(index) * 64 + LowestBit(word), width);
}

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

// One row combined with itself moved 1 to `steps` (at most 63) columns either way. `padded`
// holds the row's words between two words of Op::kBeyond, with its columns past the edge set to
// Op::kBeyond too, so columns that come in from beyond the row are Op::kBeyond. A word depends on
// itself and its two neighbours only: where all three are clear, or all three set, it stays so,
// which holds for most words of a region's inside and outside.
template <typename Op>
void CombineAlongRow(const uint64_t* padded, uint64_t* out, size_t words, int steps) {
  // Word i of the row is padded[i + 1]; its neighbours are padded[i] and padded[i + 2].
  for (size_t i = 0; i < words; ++i) {
    const uint64_t before = padded[i], word = padded[i + 1], after = padded[i + 2];
    if ((before | word | after) == 0 || (before & word & after) == kAllSet) {
      out[i] = word;
      continue;
    }
    uint64_t result = word;
    for (int shift = 1; shift <= steps; ++shift) {
      const uint64_t toHigher = (word << shift) | (before >> (64 - shift));
      const uint64_t toLower = (word >> shift) | (after << (64 - shift));
      result = Op::Combine(result, Op::Combine(toHigher, toLower));
    }
    out[i] = result;
  }
}

// Combines every pixel's neighbourhood in place. The rows combined along themselves wait in a
// ring of 2 * steps + 1 rows until the last row of a neighbourhood is in; by then the row to be
// written has been read, so the result can replace it.
template <typename Op>
void CombineNeighbourhoods(RegionBits& bits, int32_t steps) {
  const size_t words = bits.WordsPerRow();
  const uint64_t last = bits.LastWordColumns();
  const int64_t height = bits.Height();
  const int64_t ringRows = 2 * int64_t{steps} + 1;
  std::vector<uint64_t> ring(static_cast<size_t>(ringRows) * words);
  std::vector<uint64_t> padded(words + 2, Op::kBeyond);
  const auto ringRow = [&](int64_t y) {
    return ring.data() + static_cast<size_t>(y % ringRows) * words;
  };
  for (int64_t next = 0; next < height + steps; ++next) {
    if (next < height) {
      std::copy(bits.Row(next), bits.Row(next) + words, padded.begin() + 1);
      padded[words] |= ~last & Op::kBeyond;
      uint64_t* along = ringRow(next);
      CombineAlongRow<Op>(padded.data(), along, words, steps);
      along[words - 1] &= last;
    }
    // Row y's neighbourhood is complete: rows beyond the image edge drop out of it.
    const int64_t y = next - steps;
    if (y < 0) {
      continue;
    }
    const int64_t lo = std::max<int64_t>(y - steps, 0);
    const int64_t hi = std::min<int64_t>(y + steps, height - 1);
    // The window's rows follow one another around the ring from row lo's place.
    std::array<const uint64_t*, 2 * kBitStepLimit + 1> window{};
    size_t rows = 0;
    const uint64_t* place = ringRow(lo);
    for (int64_t other = lo; other <= hi; ++other) {
      window[rows++] = place;
      place = place + words == ring.data() + ring.size() ? ring.data() : place + words;
    }
    // Each word combined across the rows in a register and written once.
    uint64_t* out = bits.Row(y);
    for (size_t i = 0; i < words; ++i) {
      uint64_t word = window[0][i];
      for (size_t k = 1; k < rows; ++k) {
        word = Op::Combine(word, window[k][i]);
      }
      out[i] = word;
    }
  }
}

}  // namespace

RegionBits::RegionBits(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      wordsPerRow_((static_cast<size_t>(width) + 63) / 64),
      lastWordColumns_(width % 64 == 0 ? kAllSet : (uint64_t{1} << (width % 64)) - 1),
      bits_(wordsPerRow_ * static_cast<size_t>(height), 0) {}

void GrowOrShrinkBits(RegionBits& bits, int32_t steps, bool grow) {
  CV_Assert(steps >= 1 && steps <= kBitStepLimit);
  if (bits.WordsPerRow() == 0) {
    return;
  }
  if (grow) {
    CombineNeighbourhoods<Grow>(bits, steps);
  } else {
    CombineNeighbourhoods<Shrink>(bits, steps);
  }
}

RowRunImage RunsOfBits(const RegionBits& bits) {
  RowRunImage runs(bits.Width(), bits.Height(), 0, bits.Height());
  const size_t words = bits.WordsPerRow();
  for (int64_t y = 0; y < bits.Height(); ++y) {
    const uint64_t* row = bits.Row(y);
    const size_t first = runs.StartRow();
    int64_t x = NextColumn(row, words, 0, bits.Width(), true);
    while (x < bits.Width()) {
      const int64_t end = NextColumn(row, words, x, bits.Width(), false);
      runs.Append({static_cast<int32_t>(x), static_cast<int32_t>(end)});
      x = NextColumn(row, words, end, bits.Width(), true);
    }
    runs.FinishRow(y, first);
  }
  return runs;
}

RegionBits BitsOfRuns(const RowRunImage& runs) {
  RegionBits bits(runs.Width(), runs.Height());
  for (int64_t y = runs.Top(); y < int64_t{runs.Top()} + runs.BandRows(); ++y) {
    uint64_t* row = bits.Row(y);
    for (const ColumnRun& run : runs.Row(y)) {
      SetColumns(row, run.begin, run.end);
    }
  }
  return bits;
}

void BlankClearPixels(cv::Mat& image, const RegionBits& bits) {
  CV_Assert(image.isContinuous() && image.depth() == CV_8U && image.cols == bits.Width() &&
            image.rows == bits.Height());
  const size_t pixelBytes = image.elemSize();
  const size_t rowBytes = pixelBytes * static_cast<size_t>(image.cols);
  const size_t words = bits.WordsPerRow();
  uint8_t* const data = image.data;
  // The clear pixels up to the next set one, across row ends, are blanked with one memset.
  size_t clearFrom = 0;
  for (int64_t y = 0; y < bits.Height(); ++y) {
    const uint64_t* row = bits.Row(y);
    const size_t rowStart = static_cast<size_t>(y) * rowBytes;
    int64_t x = NextColumn(row, words, 0, bits.Width(), true);
    while (x < bits.Width()) {
      const size_t setFrom = rowStart + static_cast<size_t>(x) * pixelBytes;
      std::memset(data + clearFrom, 0, setFrom - clearFrom);
      x = NextColumn(row, words, x, bits.Width(), false);
      clearFrom = rowStart + static_cast<size_t>(x) * pixelBytes;
      x = NextColumn(row, words, x, bits.Width(), true);
    }
  }
  std::memset(data + clearFrom, 0, rowBytes * static_cast<size_t>(bits.Height()) - clearFrom);
}

int32_t MorphStepCount(int32_t morphIterations, cv::Size size) {
  const int64_t magnitude = std::llabs(int64_t{morphIterations});
  const int64_t saturation = std::max(size.width, size.height);
  return static_cast<int32_t>(std::min(magnitude, saturation));
}

RegionBits GrowOrShrinkRegions(RegionBits regions, int32_t morphIterations) {
  if (morphIterations == 0) {
    return regions;
  }
  const bool grow = morphIterations > 0;
  const int32_t steps =
      MorphStepCount(morphIterations, cv::Size(regions.Width(), regions.Height()));
  if (steps <= kBitStepLimit) {
    GrowOrShrinkBits(regions, steps, grow);
    return regions;
  }
  const RowRunImage runs = RunsOfBits(regions);
  return BitsOfRuns(grow ? DilateRuns(runs, steps) : ErodeRuns(runs, steps));
}

}  // namespace quorbel
