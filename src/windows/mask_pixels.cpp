/*
 * Counts, compares and combines pixels of 8-bit masks a row at a time. Each public function has
 * its arguments checked before it touches a pixel, then reads rows by pointer, so a window of a
 * larger image works as well as a continuous one. The two-mask functions share one row walk and
 * differ in the visitor they pass it, which may end the walk early.
 */
#include "windows/mask_pixels.hpp"

#include <stdexcept>

#include "bits/bit_scan.hpp"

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
  // Two empty masks of one size pass too, and the walk then visits no pixel.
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
      // Adds 1 only where both bytes are 1, which needs 0/1 masks: two pixels of 255 would add
      // 255.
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
    // The row is OR-ed together without a branch per pixel, and the walk stops after the first row
    // with a shared pixel.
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
