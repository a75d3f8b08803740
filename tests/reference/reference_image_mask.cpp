// GenMaskOnImageAccordingToContours, step by step: fill every contour (255) into a zero region
// mask, grow or shrink it with cv::dilate or cv::erode, and set every image pixel outside it to 0
// through the mask's bitwise inverse.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "quorbel_reference.hpp"
#include "reference_plumbing.hpp"

namespace quorbel::reference {

bool GenMaskOnImageAccordingToContours(void* image, const ImageInfo* imageInfo,
                                       int32_t contourCount, const int32_t* pointCounts,
                                       const int32_t* points, int32_t morphIterations) {
  return FalseOnError([&] {
    if (imageInfo == nullptr) {
      return false;
    }
    const int32_t width = imageInfo->width;
    const int32_t height = imageInfo->height;
    const int32_t channels = imageInfo->channels;
    // Only 1, 3 or 4 channels; an image without pixels is refused as well.
    if ((channels != 1 && channels != 3 && channels != 4) || width <= 0 || height <= 0) {
      return false;
    }
    if (Missing(image, int64_t{width} * height) || Missing(pointCounts, contourCount)) {
      return false;
    }

    cv::Mat regionMask = cv::Mat::zeros(height, width, CV_8UC1);
    const std::vector<int32_t> firsts = FirstPointIndices(contourCount, pointCounts);
    for (size_t i = 0; i < firsts.size(); ++i) {
      FillPolygon(regionMask, ContourAt(points, firsts[i], pointCounts[i]), 255);
    }

    // Past max(width, height) - 1 steps every pixel's 3 x 3 reach covers the whole mask, so the
    // step count stops there: the result is the same and the kernel OpenCV builds stays small.
    const int64_t magnitude = std::llabs(int64_t{morphIterations});
    const auto steps = static_cast<int>(std::min<int64_t>(magnitude, std::max(width, height)));
    if (morphIterations > 0) {
      cv::dilate(regionMask, regionMask, cv::Mat(), cv::Point(-1, -1), steps, cv::BORDER_CONSTANT,
                 cv::morphologyDefaultBorderValue());
    } else if (morphIterations < 0) {
      cv::erode(regionMask, regionMask, cv::Mat(), cv::Point(-1, -1), steps, cv::BORDER_CONSTANT,
                cv::morphologyDefaultBorderValue());
    }

    cv::Mat pixels(height, width, CV_8UC(channels), image);
    cv::Mat outside;
    cv::bitwise_not(regionMask, outside);
    pixels.setTo(cv::Scalar::all(0), outside);
    return true;
  });
}

}  // namespace quorbel::reference
