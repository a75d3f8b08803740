// Pixel counts over small windows of 8-bit masks, without the per-call overhead of the library
// functions (which dominates on windows of a few hundred pixels) and without a sum image.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace quorbel {

// The number of non-zero pixels of an 8-bit single-channel image (a window of a larger one
// included): what cv::countNonZero gives.
int32_t CountSetPixels(const cv::Mat& mask);

// The number of pixels where first + second, saturated to 8 bits, is above 1 (what cv::add, then
// cv::threshold at 1 and cv::countNonZero give), without writing the sum. For two 0/1 masks, the
// pixels set in both.
// Both are 8-bit single-channel images of one size.
int32_t CountOverlapPixels(const cv::Mat& first, const cv::Mat& second);

}  // namespace quorbel
