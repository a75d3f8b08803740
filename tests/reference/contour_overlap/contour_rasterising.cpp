/*
 * Gives each call its own zeroed canvas to fill, so no pixels carry over from one contour to the
 * next.
 */
#include "contour_overlap/contour_rasterising.hpp"

#include "contour_exchange/contour_mask.hpp"

namespace quorbel::reference::contour_overlap {

cv::Mat RasteriseContour(cv::Size imageSize, int32_t firstPointIndex, const int32_t* points,
                         int32_t pointCount) {
  return FillOneContourMask(cv::Mat::zeros(imageSize, CV_8UC1), firstPointIndex, points,
                            pointCount);
}

}  // namespace quorbel::reference::contour_overlap
