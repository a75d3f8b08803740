// Rasterising one contour of a flat set onto a fresh canvas, as every overlap operation does.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace quorbel::contour_overlap {

// A fresh 0/1 mask of imageSize holding the contour of `pointCount` points at `firstPointIndex`
// of `points`. A negative size or point count is thrown.
cv::Mat RasteriseContour(cv::Size imageSize, int32_t firstPointIndex, const int32_t* points,
                         int32_t pointCount);

}  // namespace quorbel::contour_overlap
