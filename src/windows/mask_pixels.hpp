// Pixel counts and pixel operations over small windows of 8-bit masks, without the per-call
// overhead of the library functions (which dominates on windows of a few hundred pixels) and
// without a sum image.
#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace quorbel {

// The number of non-zero pixels of an 8-bit single-channel image (a window of a larger one
// included): what cv::countNonZero gives. Other images raise std::invalid_argument.
int32_t CountSetPixels(const cv::Mat& mask);

// The number of pixels that are 1 in both of two 0/1 masks (8-bit single-channel, one size):
// what cv::countNonZero of their bitwise and gives, or of their saturated sum thresholded at 1.
// Other images, or masks of different sizes, raise std::invalid_argument.
int32_t CountSharedPixels(const cv::Mat& first, const cv::Mat& second);

// Whether some pixel is 1 in both 0/1 masks of one size.
bool HaveSharedPixel(const cv::Mat& first, const cv::Mat& second);

// Clears every pixel of `mask` that `other` does not hold, in place.
void KeepSharedPixels(cv::Mat& mask, const cv::Mat& other);

// Sets every pixel of `mask` that `other` holds, in place: the union of two 0/1 masks.
void AddPixels(cv::Mat& mask, const cv::Mat& other);

}  // namespace quorbel
