// The pixel counts over windows of masks, checked against the OpenCV operations they stand in for.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "differential/differential_support.hpp"
#include "windows/mask_pixels.hpp"

namespace quorbel {
namespace {

// What cv::add, cv::threshold at 1 and cv::countNonZero give: the pixels where the saturated sum
// is above 1, for two 0/1 masks the pixels set in both.
int32_t OpenCvOverlapCount(const cv::Mat& first, const cv::Mat& second) {
  cv::Mat sum;
  cv::add(first, second, sum);
  cv::threshold(sum, sum, 1.0, 255, cv::THRESH_BINARY);
  return cv::countNonZero(sum);
}

TEST(MaskPixelCount, MatchesOpenCvOnWindows) {
  // Set counts on values 0, 1, 2 and 255; shared counts on the 0/1 parts of the masks. Windows
  // are not continuous in memory.
  differential::Rng rng(7);
  for (int round = 0; round < 200; ++round) {
    const cv::Size size(rng.Between(1, 70), rng.Between(1, 40));
    cv::Mat first(size, CV_8UC1), second(size, CV_8UC1);
    for (cv::Mat* mask : {&first, &second}) {
      const int density = rng.Between(0, 100);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          const uint8_t value = rng.Chance(90) ? 1 : (rng.Chance(50) ? 2 : 255);
          mask->at<uint8_t>(y, x) = rng.Chance(density) ? value : 0;
        }
      }
    }
    const int32_t left = rng.Between(0, size.width - 1), top = rng.Between(0, size.height - 1);
    const cv::Rect window(left, top, rng.Between(1, size.width - left),
                          rng.Between(1, size.height - top));
    cv::Mat firstOnes, secondOnes;
    cv::compare(first, 1, firstOnes, cv::CMP_EQ);
    cv::compare(second, 1, secondOnes, cv::CMP_EQ);
    firstOnes &= 1;
    secondOnes &= 1;
    for (const cv::Rect& part : {cv::Rect(cv::Point(0, 0), size), window}) {
      EXPECT_EQ(CountSetPixels(first(part)), cv::countNonZero(first(part)));
      EXPECT_EQ(CountSharedPixels(firstOnes(part), secondOnes(part)),
                OpenCvOverlapCount(firstOnes(part), secondOnes(part)));
    }
  }
}

TEST(MaskPixelCount, RefusesOtherImages) {
  const cv::Mat mask = cv::Mat::zeros(4, 5, CV_8UC1);
  EXPECT_THROW(CountSetPixels(cv::Mat::zeros(4, 5, CV_16UC1)), std::invalid_argument);
  EXPECT_THROW(CountSharedPixels(mask, cv::Mat::zeros(4, 5, CV_8UC3)), std::invalid_argument);
  EXPECT_THROW(CountSharedPixels(mask, cv::Mat::zeros(5, 4, CV_8UC1)), std::invalid_argument);
  EXPECT_EQ(CountSetPixels(cv::Mat()), 0);
}

}  // namespace
}  // namespace quorbel
