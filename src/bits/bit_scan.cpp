#include "bits/bit_scan.hpp"

namespace quorbel {

namespace {

#ifdef QUORBEL_SSE2
// The sum of the two 64-bit lanes; 32-bit x86 has no move of a lane to a 64-bit register.
uint64_t SumOfLanes(__m128i lanes) {
#if defined(__x86_64__) || defined(_M_X64)
  return static_cast<uint64_t>(_mm_cvtsi128_si64(lanes)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#else
  alignas(16) uint64_t stored[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(stored), lanes);
  return stored[0] + stored[1];
#endif
}
#endif

}  // namespace

int64_t scalar::CountNonZeroBytes(const uint8_t* bytes, size_t count) {
  int64_t nonZero = 0;
  for (size_t i = 0; i < count; ++i) {
    nonZero += bytes[i] != 0 ? 1 : 0;
  }
  return nonZero;
}

int64_t CountNonZeroBytes(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  int64_t nonZero = 0;
#ifdef QUORBEL_SSE2
  // Each zero byte compares to 0xff; the sums of absolute differences add 255 per zero byte into
  // two 64-bit lanes, which cannot overflow for any count a size_t can hold in memory.
  const __m128i zero = _mm_setzero_si128();
  __m128i zeroSums = zero;
  for (; i + 16 <= count; i += 16) {
    zeroSums = _mm_add_epi64(zeroSums, _mm_sad_epu8(_mm_cmpeq_epi8(Load16(bytes + i), zero), zero));
  }
  nonZero = static_cast<int64_t>(i) - static_cast<int64_t>(SumOfLanes(zeroSums) / 255);
#endif
  return nonZero + scalar::CountNonZeroBytes(bytes + i, count - i);
}

}  // namespace quorbel
