#include "raster/mask_pixels.hpp"

#include <stdexcept>

namespace quorbel {
namespace {

// An empty image has no pixels to count; any other must be 8-bit single-channel and 2-D.
void RequireMask(const cv::Mat& mask) {
  if (!mask.empty() && (mask.type() != CV_8UC1 || mask.dims != 2)) {
    throw std::invalid_argument("not an 8-bit single-channel image");
  }
}

}  // namespace

int32_t CountSetPixels(const cv::Mat& mask) {
  RequireMask(mask);
  int64_t count = 0;
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* row = mask.ptr<uint8_t>(y);
    int32_t rowCount = 0;
    for (int x = 0; x < mask.cols; ++x) {
      rowCount += row[x] != 0 ? 1 : 0;
    }
    count += rowCount;
  }
  return static_cast<int32_t>(count);
}

int32_t CountOverlapPixels(const cv::Mat& first, const cv::Mat& second) {
  RequireMask(first);
  RequireMask(second);
  if (first.size() != second.size()) {
    throw std::invalid_argument("masks of different sizes");
  }
  int64_t count = 0;
  for (int y = 0; y < first.rows; ++y) {
    const uint8_t* a = first.ptr<uint8_t>(y);
    const uint8_t* b = second.ptr<uint8_t>(y);
    int32_t rowCount = 0;
    for (int x = 0; x < first.cols; ++x) {
      // In int, a + b does not wrap; above 1 exactly when the saturated 8-bit sum is.
      rowCount += a[x] + b[x] > 1 ? 1 : 0;
    }
    count += rowCount;
  }
  return static_cast<int32_t>(count);
}

}  // namespace quorbel
