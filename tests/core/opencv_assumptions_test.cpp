// The two facts of OpenCV that the semantic-segmentation windows rest on (stated at
// FirstOuterContour in contour_search/outer_contours.hpp and CanvasOrderSum in
// semantic_seg/canvas_order_sum.hpp), checked on the OpenCV this build links. CTest runs them
// again on OpenCV's SSE2 baseline, with every dispatched instruction set turned off
// (opencv_assumptions_on_the_sse2_baseline).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "contour_search/outer_contours.hpp"
#include "semantic_seg/canvas_order_sum.hpp"

namespace quorbel::semantic_seg {
namespace {

int Between(std::mt19937& engine, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(engine);
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(OpenCvAssumptions, BaselineRunHasTheDispatchedPathsOff) {
  if (std::getenv("OPENCV_CPU_DISABLE") == nullptr) {
    GTEST_SKIP() << "dispatched paths on";
  }
  EXPECT_FALSE(cv::checkHardwareSupport(CV_CPU_AVX2));
  EXPECT_FALSE(cv::checkHardwareSupport(CV_CPU_SSE4_1));
}

// The legacy C search (cvFindContours, which FirstOuterContour calls) and cv::findContours give
// the same first outer contour, point for point, on any image framed by background: noise of
// every density, so that single pixels, diagonal touches, holes and islands all occur, with
// foreground values other than 255.
TEST(OpenCvAssumptions, LegacyContourSearchTracesAsFindContours) {
  std::mt19937 engine(11);
  for (const int percent : {5, 30, 50, 70, 95}) {
    for (int i = 0; i < 300; ++i) {
      const cv::Size size(Between(engine, 3, 40), Between(engine, 3, 40));
      cv::Mat image = cv::Mat::zeros(size, CV_8UC1);
      for (int y = 1; y < size.height - 1; ++y) {
        for (int x = 1; x < size.width - 1; ++x) {
          if (Between(engine, 1, 100) <= percent) {
            image.at<uint8_t>(y, x) = static_cast<uint8_t>(Between(engine, 1, 255));
          }
        }
      }
      const cv::Point offset(Between(engine, -50, 50), Between(engine, -50, 50));
      ContourList listed;
      std::vector<cv::Vec4i> hierarchy;
      cv::findContours(image, listed, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, offset);
      cv::Mat searched = image.clone();
      Contour first;
      const bool found = FirstOuterContour().Find(searched, offset, first);
      ASSERT_EQ(found, !listed.empty()) << percent << "% case " << i;
      if (found) {
        ASSERT_EQ(first, listed.front()) << percent << "% case " << i;
      }
    }
  }
}

double SumOf(const std::vector<float>& values) {
  const cv::Mat row(1, static_cast<int>(values.size()), CV_32FC1,
                    const_cast<float*>(values.data()));
  return cv::sum(row)[0];
}

// cv::sum of a continuous CV_32F array gives the same bits when a run of 64 zeros that starts at
// a multiple of 64 is left out: its lane period divides 64. Leaving out 4 zeros instead moves
// elements between lanes and does change some sums, so the fixture tells orders apart.
TEST(OpenCvAssumptions, CvSumLanePeriodDividesSixtyFour) {
  constexpr int kBlock = static_cast<int>(CanvasOrderSum::kBlock);
  std::mt19937 engine(23);
  int changedByAShorterRun = 0;
  for (int i = 0; i < 1000; ++i) {
    const int blocks = Between(engine, 2, 12);
    std::vector<float> values(static_cast<size_t>(blocks * kBlock + Between(engine, 0, 63)));
    for (float& value : values) {
      // A wide range of magnitudes, so that the order of additions shows in the result.
      value = (Between(engine, 0, 3) == 0 ? -1.0f : 1.0f) *
              std::ldexp(0.5f + Between(engine, 0, 1 << 20) * 0x1p-21f, Between(engine, -30, 0));
    }
    const auto zeros = values.begin() + Between(engine, 0, blocks - 1) * kBlock;
    std::fill(zeros, zeros + kBlock, 0.0f);
    const double whole = SumOf(values);

    std::vector<float> withoutBlock(values.begin(), zeros);
    withoutBlock.insert(withoutBlock.end(), zeros + kBlock, values.end());
    ASSERT_TRUE(SameBits(SumOf(withoutBlock), whole)) << "case " << i;

    std::vector<float> withoutFour(values.begin(), zeros);
    withoutFour.insert(withoutFour.end(), zeros + 4, values.end());
    changedByAShorterRun += SameBits(SumOf(withoutFour), whole) ? 0 : 1;
  }
  EXPECT_GT(changedByAShorterRun, 0);
}

}  // namespace
}  // namespace quorbel::semantic_seg
