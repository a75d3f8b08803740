// The fact of OpenCV that the semantic-segmentation windows rest on (stated at CanvasOrderSum in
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

double SumOf(const std::vector<float>& values) {
  const cv::Mat row(1, static_cast<int>(values.size()), CV_32FC1,
                    const_cast<float*>(values.data()));
  return cv::sum(row)[0];
}

// cv::sum of a continuous CV_32F array gives the same bits when a run of 16 zeros that starts at
// a multiple of 16 is left out: its lane period divides 16. Leaving out 4 zeros instead moves
// elements between lanes and does change some sums, so the fixture tells orders apart.
TEST(OpenCvAssumptions, CvSumLanePeriodDividesSixteen) {
  constexpr int kBlock = static_cast<int>(CanvasOrderSum::kBlock);
  std::mt19937 engine(23);
  int changedByAShorterRun = 0;
  for (int i = 0; i < 1000; ++i) {
    const int blocks = Between(engine, 2, 48);
    std::vector<float> values(
        static_cast<size_t>(blocks * kBlock + Between(engine, 0, kBlock - 1)));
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
