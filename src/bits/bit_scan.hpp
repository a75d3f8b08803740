// The bit and byte-block helpers of the library's scans, defined once: the lowest and highest set
// bit of a word, masks of the zero, non-zero and sign bits of 16 bytes, whether 64 bytes are all
// zero or none zero, and the count of the non-zero bytes of a range. Each works 16 bytes at a time
// with SSE2 where the target has it (every x86-64 processor does) and has a scalar form, in
// namespace scalar, that other targets use and the tests hold the SSE2 form to.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

// gcc and clang say SSE2 with __SSE2__ (on by default for x86-64); MSVC never defines it, and
// says x86-64 with _M_X64 (also defined for ARM64EC, which has no SSE2) and a 32-bit x86 build for
// SSE2 with _M_IX86_FP >= 2.
#if defined(__SSE2__) || (defined(_M_X64) && !defined(_M_ARM64EC)) || \
    (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define QUORBEL_SSE2 1
#include <emmintrin.h>
#endif

namespace quorbel {

// The index of the lowest set bit of a non-zero word.
inline int LowestBit(uint64_t word) {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64))
  unsigned long index = 0;
  _BitScanForward64(&index, word);
  return static_cast<int>(index);
#elif defined(_MSC_VER)
  // 32-bit targets scan a word in two halves.
  unsigned long index = 0;
  if (_BitScanForward(&index, static_cast<unsigned long>(word))) {
    return static_cast<int>(index);
  }
  _BitScanForward(&index, static_cast<unsigned long>(word >> 32));
  return 32 + static_cast<int>(index);
#else
  return __builtin_ctzll(word);
#endif
}

// The index of the highest set bit of a non-zero word.
inline int HighestBit(uint64_t word) {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64))
  unsigned long index = 0;
  _BitScanReverse64(&index, word);
  return static_cast<int>(index);
#elif defined(_MSC_VER)
  unsigned long index = 0;
  if (_BitScanReverse(&index, static_cast<unsigned long>(word >> 32))) {
    return 32 + static_cast<int>(index);
  }
  _BitScanReverse(&index, static_cast<unsigned long>(word));
  return static_cast<int>(index);
#else
  return 63 - __builtin_clzll(word);
#endif
}

// The forms without SSE2.
namespace scalar {

inline unsigned ZeroByteMask16(const uint8_t* bytes) {
  unsigned bits = 0;
  for (int i = 0; i < 16; ++i) {
    bits |= static_cast<unsigned>(bytes[i] == 0) << i;
  }
  return bits;
}

inline unsigned SignBitMask16(const uint8_t* bytes) {
  unsigned bits = 0;
  for (int i = 0; i < 16; ++i) {
    bits |= static_cast<unsigned>(bytes[i] >> 7) << i;
  }
  return bits;
}

inline bool AllZero64(const uint8_t* bytes) {
  uint8_t any = 0;
  for (int i = 0; i < 64; ++i) {
    any |= bytes[i];
  }
  return any == 0;
}

inline bool NoneZero64(const uint8_t* bytes) {
  bool all = true;
  for (int i = 0; i < 64; ++i) {
    all = all && bytes[i] != 0;
  }
  return all;
}

inline int64_t CountNonZeroBytes(const uint8_t* bytes, size_t count) {
  int64_t nonZero = 0;
  for (size_t i = 0; i < count; ++i) {
    nonZero += bytes[i] != 0 ? 1 : 0;
  }
  return nonZero;
}

}  // namespace scalar

#ifdef QUORBEL_SSE2
inline __m128i Load16(const uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The sum of the two 64-bit lanes; 32-bit x86 has no move of a lane to a 64-bit register.
inline uint64_t SumOfLanes(__m128i lanes) {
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

// Bit i set where byte i of the 16 at `bytes` is zero.
inline unsigned ZeroByteMask16(const uint8_t* bytes) {
#ifdef QUORBEL_SSE2
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(Load16(bytes), _mm_setzero_si128())));
#else
  return scalar::ZeroByteMask16(bytes);
#endif
}

// Bit i set where byte i of the 16 at `bytes` is non-zero.
inline unsigned NonZeroByteMask16(const uint8_t* bytes) {
  return ZeroByteMask16(bytes) ^ 0xffffu;
}

// Bit i set where the sign bit of byte i of the 16 at `bytes` is set.
inline unsigned SignBitMask16(const uint8_t* bytes) {
#ifdef QUORBEL_SSE2
  return static_cast<unsigned>(_mm_movemask_epi8(Load16(bytes)));
#else
  return scalar::SignBitMask16(bytes);
#endif
}

// Whether the 64 bytes at `bytes` are all zero.
inline bool AllZero64(const uint8_t* bytes) {
#ifdef QUORBEL_SSE2
  const __m128i any = _mm_or_si128(_mm_or_si128(Load16(bytes), Load16(bytes + 16)),
                                   _mm_or_si128(Load16(bytes + 32), Load16(bytes + 48)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xffff;
#else
  return scalar::AllZero64(bytes);
#endif
}

// Whether none of the 64 bytes at `bytes` is zero.
inline bool NoneZero64(const uint8_t* bytes) {
#ifdef QUORBEL_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i anyZero = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(Load16(bytes), zero), _mm_cmpeq_epi8(Load16(bytes + 16), zero)),
      _mm_or_si128(_mm_cmpeq_epi8(Load16(bytes + 32), zero),
                   _mm_cmpeq_epi8(Load16(bytes + 48), zero)));
  return _mm_movemask_epi8(anyZero) == 0;
#else
  return scalar::NoneZero64(bytes);
#endif
}

// The number of non-zero bytes among bytes[0] to bytes[count - 1], 16 at a time with SSE2.
inline int64_t CountNonZeroBytes(const uint8_t* bytes, size_t count) {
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
  for (; i < count; ++i) {
    nonZero += bytes[i] != 0 ? 1 : 0;
  }
  return nonZero;
}

}  // namespace quorbel
