// Blanking an image outside a contour set: the contours are filled into a 0/255 region mask,
// grown or shrunk by 3 x 3 steps on request, and every pixel outside the regions is set to 0.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel::reference::image_mask {

// True for the channel counts the image may have: 1, 3 and 4.
bool IsAcceptedChannelCount(int32_t channels);

// A fresh width x height CV_8UC1 mask, 255 inside every contour of the set (each filled on its
// own, so overlaps join and an inner contour cuts no hole), 0 elsewhere. A negative point count
// raises std::length_error.
cv::Mat FillRegionMask(int32_t width, int32_t height, const FlatContourSetView& contours);

// The number of 3 x 3 steps that grows or shrinks a mask of `size` exactly as |morphIterations|
// steps would. After max(width, height) - 1 steps every pixel's neighbourhood already covers the
// whole mask (the edge is never worn away), so further steps change nothing: the count is capped
// at max(width, height). Defined for every int32, INT32_MIN included.
int32_t MorphStepCount(int32_t morphIterations, cv::Size size);

// Grows (morphIterations > 0, cv::dilate) or shrinks (< 0, cv::erode) the regions of a 0/255 mask
// in place, with the 3 x 3 square and a border that never grows nor wears a region.
void GrowOrShrinkRegions(cv::Mat& regionMask, int32_t morphIterations);

// Sets every channel of every pixel of `image` outside the regions of `regionMask` to 0.
void BlankOutsideRegions(cv::Mat& image, const cv::Mat& regionMask);

}  // namespace quorbel::reference::image_mask
