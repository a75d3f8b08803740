#include "threshold_count.hpp"

namespace quorbel::bench {

int64_t CountAboveThreshold(const float* values, size_t count, float threshold) {
  // 32-bit counts over blocks short enough not to wrap, so that the compiler keeps a full vector of
  // counts per step.
  constexpr size_t kBlock = size_t{1} << 20;
  int64_t above = 0;
  for (size_t begin = 0; begin < count; begin += kBlock) {
    const size_t end = count - begin < kBlock ? count : begin + kBlock;
    uint32_t blockAbove = 0;
    for (size_t i = begin; i < end; ++i) {
      blockAbove += values[i] > threshold ? 1u : 0u;
    }
    above += blockAbove;
  }
  return above;
}

}  // namespace quorbel::bench
