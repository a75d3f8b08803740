#include "image_mask/image_mask.hpp"

#include <algorithm>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "contour_exchange/contour_mask.hpp"

namespace quorbel::image_mask {

bool IsAcceptedChannelCount(int32_t channels) {
  return channels == 1 || channels == 3 || channels == 4;
}

cv::Mat FillRegionMask(int32_t width, int32_t height, const FlatContourSetView& contours) {
  cv::Mat regionMask = cv::Mat::zeros(height, width, CV_8UC1);
  contours.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    FillPolygon(regionMask, ReadContour(contours.points, first, count), cv::Scalar(255, 0, 0, 0));
  });
  return regionMask;
}

int32_t MorphStepCount(int32_t morphIterations, cv::Size size) {
  const int64_t magnitude = std::llabs(int64_t{morphIterations});
  const int64_t saturation = std::max(size.width, size.height);
  return static_cast<int32_t>(std::min(magnitude, saturation));
}

void GrowOrShrinkRegions(cv::Mat& regionMask, int32_t morphIterations) {
  if (morphIterations == 0) {
    return;
  }
  const int steps = MorphStepCount(morphIterations, regionMask.size());
  if (morphIterations > 0) {
    cv::dilate(regionMask, regionMask, cv::Mat(), cv::Point(-1, -1), steps, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
  } else {
    cv::erode(regionMask, regionMask, cv::Mat(), cv::Point(-1, -1), steps, cv::BORDER_CONSTANT,
              cv::morphologyDefaultBorderValue());
  }
}

void BlankOutsideRegions(cv::Mat& image, const cv::Mat& regionMask) {
  cv::Mat outside;
  cv::bitwise_not(regionMask, outside);
  image.setTo(cv::Scalar::all(0), outside);
}

}  // namespace quorbel::image_mask
