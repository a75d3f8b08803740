#include "windows/mask_pixels.hpp"

#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorbel {
namespace {

// An empty image has no pixels to count; any other must be 8-bit single-channel and 2-D.
void RequireMask(const cv::Mat& mask) {
  if (!mask.empty() && (mask.type() != CV_8UC1 || mask.dims != 2)) {
    throw std::invalid_argument("not an 8-bit single-channel image");
  }
}

void RequireMaskPair(const cv::Mat& first, const cv::Mat& second) {
  RequireMask(first);
  RequireMask(second);
  if (first.size() != second.size()) {
    throw std::invalid_argument("masks of different sizes");
  }
}

// Calls visit(a, b, width) on each pair of rows of two masks of one size, top to bottom, until it
// returns false.
template <typename Mask, typename Visit>
void ForEachRowPair(Mask& first, const cv::Mat& second, Visit&& visit) {
  RequireMaskPair(first, second);
  for (int y = 0; y < first.rows; ++y) {
    if (!visit(first.ptr(y), second.ptr(y), first.cols)) {
      return;
    }
  }
}

}  // namespace

int64_t CountNonZeroBytes(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  int64_t nonZero = 0;
#if defined(__SSE2__)
  // Each zero byte compares to 0xff; the sums of absolute differences add 255 per zero byte into
  // two 64-bit lanes, which cannot overflow for any count a size_t can hold in memory.
  const __m128i zero = _mm_setzero_si128();
  __m128i zeroSums = zero;
  for (; i + 16 <= count; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    zeroSums = _mm_add_epi64(zeroSums, _mm_sad_epu8(_mm_cmpeq_epi8(block, zero), zero));
  }
  const uint64_t zeroSum =
      static_cast<uint64_t>(_mm_cvtsi128_si64(zeroSums)) +
      static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(zeroSums, zeroSums)));
  nonZero = static_cast<int64_t>(i) - static_cast<int64_t>(zeroSum / 255);
#endif
  for (; i < count; ++i) {
    nonZero += bytes[i] != 0 ? 1 : 0;
  }
  return nonZero;
}

int32_t CountSetPixels(const cv::Mat& mask) {
  RequireMask(mask);
  int64_t count = 0;
  for (int y = 0; y < mask.rows; ++y) {
    count += CountNonZeroBytes(mask.ptr<uint8_t>(y), static_cast<size_t>(mask.cols));
  }
  return static_cast<int32_t>(count);
}

int32_t CountSharedPixels(const cv::Mat& first, const cv::Mat& second) {
  int64_t shared = 0;
  ForEachRowPair(first, second, [&](const uint8_t* a, const uint8_t* b, int width) {
    int32_t row = 0;
    for (int x = 0; x < width; ++x) {
      row += a[x] & b[x];
    }
    shared += row;
    return true;
  });
  return static_cast<int32_t>(shared);
}

bool HaveSharedPixel(const cv::Mat& first, const cv::Mat& second) {
  bool found = false;
  ForEachRowPair(first, second, [&](const uint8_t* a, const uint8_t* b, int width) {
    uint8_t any = 0;
    for (int x = 0; x < width; ++x) {
      any |= a[x] & b[x];
    }
    found = any != 0;
    return !found;
  });
  return found;
}

void KeepSharedPixels(cv::Mat& mask, const cv::Mat& other) {
  ForEachRowPair(mask, other, [](uint8_t* a, const uint8_t* b, int width) {
    for (int x = 0; x < width; ++x) {
      a[x] &= b[x];
    }
    return true;
  });
}

void AddPixels(cv::Mat& mask, const cv::Mat& other) {
  ForEachRowPair(mask, other, [](uint8_t* a, const uint8_t* b, int width) {
    for (int x = 0; x < width; ++x) {
      a[x] |= b[x];
    }
    return true;
  });
}

}  // namespace quorbel
