// The byte scans of the tracer's rows: where a row's foreground starts, read 16 or 64 columns at
// a time, and the 64-column masks over which a row with many marks close together is scanned.
#pragma once

#include <algorithm>
#include <cstdint>

#include "bits/bit_scan.hpp"

namespace quorbel::tracing {

// Bit i set where byte x + i of a row of `width` bytes is non-zero, for x < width; the bits from
// the end of the row on are clear. Reads only the row.
inline unsigned RowNonZero16(const uint8_t* row, int width, int x) {
  if (x + 16 <= width) {
    return NonZeroByteMask16(row + x);
  }
  if (width >= 16) {
    return NonZeroByteMask16(row + width - 16) >> (x - (width - 16));
  }
  unsigned bits = 0;
  for (int i = x; i < width; ++i) {
    bits |= static_cast<unsigned>(row[i] != 0) << (i - x);
  }
  return bits;
}

// The 64-bit form of the 16-bit masks above, for columns x to x + 63 of which the first `count`
// are wanted (count >= 1); the bits from x + count on are clear.
template <typename Mask16>
inline uint64_t Mask64(Mask16&& mask16, int x, int count) {
  uint64_t bits = 0;
  for (int i = 0; i < count; i += 16) {
    bits |= static_cast<uint64_t>(mask16(x + i)) << i;
  }
  return count < 64 ? bits & ((uint64_t{1} << count) - 1) : bits;
}

// Bit i set where the last marked column before column i of the block lies in the block and
// carries a right-is-background mark, or no column before i in the block is marked and
// `looking` is set: where the scan is looking for a border to follow.
inline uint64_t LookingBits(uint64_t marked, uint64_t right, bool looking) {
  uint64_t known = marked << 1;
  uint64_t value = right << 1;
  for (int shift = 1; shift < 64; shift *= 2) {
    value |= (value << shift) & ~known;
    known |= known << shift;
  }
  return value | (looking ? ~known : 0);
}

// FirstForeground over more than 16 columns: stretches of zeros go 64 at a time.
inline int FirstForegroundFar(const uint8_t* row, int width, int from, int end) {
  int x = from;
  while (x + 64 <= end && AllZero64(row + x)) {
    x += 64;
  }
  for (; x < end; x += 16) {
    const unsigned set = RowNonZero16(row, width, x);
    if (set != 0) {
      return std::min(end, x + LowestBit(set));
    }
  }
  return end;
}

// The first x in [from, end) of a row of `width` bytes whose byte is non-zero, or end;
// from < end <= width. A scan between marks mostly looks at a few columns: up to 16 are read
// at once.
inline int FirstForeground(const uint8_t* row, int width, int from, int end) {
  if (end - from > 16) {
    return FirstForegroundFar(row, width, from, end);
  }
  const unsigned set = RowNonZero16(row, width, from) & ((1u << (end - from)) - 1);
  return set != 0 ? from + LowestBit(set) : end;
}

}  // namespace quorbel::tracing
