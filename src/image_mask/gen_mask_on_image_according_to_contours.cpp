// The exported entry point of the image masking.
#include "contour_exchange/caller_ranges.hpp"
#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"
#include "image_mask/image_mask.hpp"
#include "quorbel.h"

using namespace quorbel;

extern "C" QUORBEL_API bool GenMaskOnImageAccordingToContours(
    void* image, const ImageInfo* imageInfo, int32_t contourCount, const int32_t* pointCounts,
    const int32_t* points, int32_t morphIterations) {
  return RunGuarded([&] {
    RequireRecord(imageInfo, "imageInfo");
    const int32_t channels = imageInfo->channels;
    if (!image_mask::IsAcceptedChannelCount(channels)) {
      return false;
    }
    const int32_t width = imageInfo->width;
    const int32_t height = imageInfo->height;
    // An image without pixels has nothing to keep or blank: its size is refused.
    if (width <= 0 || height <= 0) {
      return false;
    }
    RequireArray(image, int64_t{width} * height, "image");
    RequireArray(pointCounts, contourCount, "pointCounts");
    RequireSeparateOutputs(
        {RangeOf(imageInfo, 1), RangeOf(pointCounts, contourCount),
         PointRange(points, TotalPointCount(pointCounts, contourCount))},
        {RangeOf(static_cast<const uint8_t*>(image), int64_t{width} * height * channels)});

    const FlatContourSetView contours{contourCount, pointCounts, points};
    // The caller's buffer, wrapped without copying, is written here and nowhere else.
    cv::Mat pixels(height, width, CV_8UC(channels), image);
    image_mask::BlankOutsideContours(pixels, contours, morphIterations);
    return true;
  });
}
