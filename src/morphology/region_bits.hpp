// The regions of an image as one bit per pixel, and the operations on them: setting column spans,
// walking a row's runs, converting to and from row runs, and growing and shrinking on row runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "bits/bit_scan.hpp"
#include "morphology/row_run_morphology.hpp"

namespace quorbel {

// A binary width x height image, row after row, 64 columns to a 64-bit word: column c of a row is
// bit c % 64 of the row's word c / 64. Bits past the last column are always clear.
class RegionBits {
 public:
  RegionBits(int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  size_t WordsPerRow() const { return wordsPerRow_; }
  uint64_t* Row(int64_t y) { return bits_.data() + static_cast<size_t>(y) * wordsPerRow_; }
  const uint64_t* Row(int64_t y) const {
    return bits_.data() + static_cast<size_t>(y) * wordsPerRow_;
  }
  // The bits of the last word of a row that stand for columns of the image.
  uint64_t LastWordColumns() const { return lastWordColumns_; }

 private:
  int32_t width_;
  int32_t height_;
  size_t wordsPerRow_;
  uint64_t lastWordColumns_;
  std::vector<uint64_t> bits_;
};

// Sets the bits of columns [begin, end) in `row`, the words of a row of a RegionBits; nothing when
// begin >= end. 0 <= begin and end <= the row's width.
inline void SetColumns(uint64_t* row, int64_t begin, int64_t end) {
  if (begin >= end) {
    return;
  }
  constexpr uint64_t kAllSet = ~uint64_t{0};
  const auto from = static_cast<uint64_t>(begin), to = static_cast<uint64_t>(end - 1);
  const uint64_t first = from / 64, last = to / 64;
  const uint64_t fromBegin = kAllSet << (from % 64);
  const uint64_t toEnd = kAllSet >> (63 - to % 64);
  if (first == last) {
    row[first] |= fromBegin & toEnd;
    return;
  }
  row[first] |= fromBegin;
  // Two words a turn: the loop stays a loop of stores, cheaper than a call for the few words of
  // most spans.
  uint64_t k = first + 1;
  for (; k + 2 <= last; k += 2) {
    row[k] = row[k + 1] = kAllSet;
  }
  if (k < last) {
    row[k] = kAllSet;
  }
  row[last] |= toEnd;
}

// Hands onRun(begin, end) every run of set columns [begin, end) of the row of `width` columns
// whose word i is wordAt(i), for i in [0, words), left to right: a row of a RegionBits, or one
// made word by word as it is read. Where a bit differs from the one before it a run starts or
// ends; a word equal to the last bit read, in every bit, changes nothing.
template <typename WordAt, typename OnRun>
void ForEachSetRunOfWords(size_t words, int32_t width, WordAt&& wordAt, OnRun&& onRun) {
  uint64_t before = 0;
  int64_t begin = 0;
  for (size_t i = 0; i < words; ++i) {
    const uint64_t word = wordAt(i);
    if (word == before) {
      continue;
    }
    uint64_t changes = word ^ ((word << 1) | (before & 1));
    before = 0 - (word >> 63);
    while (changes != 0) {
      const int column = LowestBit(changes);
      changes &= changes - 1;
      const int64_t x = static_cast<int64_t>(i) * 64 + column;
      if ((word >> column) & 1) {
        begin = x;
      } else {
        onRun(begin, x);
      }
    }
  }
  // The bits past the last column are clear: only a row of whole words can end set.
  if (before != 0) {
    onRun(begin, int64_t{width});
  }
}

// ForEachSetRunOfWords of `row`, the words of a row of a RegionBits of `width` columns.
template <typename OnRun>
void ForEachSetRun(const uint64_t* row, size_t words, int32_t width, OnRun&& onRun) {
  ForEachSetRunOfWords(
      words, width, [row](size_t i) { return row[i]; }, std::forward<OnRun>(onRun));
}

RowRunImage RunsOfBits(const RegionBits& bits);
RegionBits BitsOfRuns(const RowRunImage& runs);

// The number of 3 x 3 steps that grows or shrinks a mask of `size` exactly as |morphIterations|
// steps would. After max(width, height) - 1 steps every pixel's neighbourhood already covers the
// whole mask (the edge is never worn away), so further steps change nothing: the count is capped
// at max(width, height). Defined for every int32, INT32_MIN included.
int32_t MorphStepCount(int32_t morphIterations, cv::Size size);

// The regions grown (morphIterations > 0) or shrunk (< 0) by MorphStepCount steps: cv::dilate or
// cv::erode with the 3 x 3 square, that many iterations (one pass with the square of side
// 2 * steps + 1) and a border that never grows nor wears a region. The work is done on row runs,
// at a cost that does not depend on the step count.
RegionBits GrowOrShrinkRegions(RegionBits regions, int32_t morphIterations);

}  // namespace quorbel
