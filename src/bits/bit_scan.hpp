// The index of the lowest set bit of a word, for the bit and byte scans of the morphology.
#pragma once

#include <cstdint>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace quorbel {

// The index of the lowest set bit of a non-zero word.
inline int LowestBit(uint64_t word) {
#if defined(_MSC_VER)
  unsigned long index = 0;
  _BitScanForward64(&index, word);
  return static_cast<int>(index);
#else
  return __builtin_ctzll(word);
#endif
}

}  // namespace quorbel
