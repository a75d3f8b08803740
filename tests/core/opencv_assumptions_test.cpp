// The facts of OpenCV that the semantic-segmentation windows rest on (stated at CanvasOrderSum in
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

// A quiet NaN of random sign and payload.
float RandomNaN(std::mt19937& engine) {
  const uint32_t bits = 0x7FC00000u | (static_cast<uint32_t>(Between(engine, 0, 1)) << 31) |
                        static_cast<uint32_t>(Between(engine, 0, (1 << 22) - 1));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Where two NaNs meet in a lane of cv::sum, the one kept depends on their places, not their bits:
// a block of zeros and NaNs can be left out when, at each place of a block where it holds a NaN,
// an earlier and a later block hold one too, whatever the payloads. Leaving out the block of the
// first or the last NaN at a place instead does change some sums, so the payloads tell apart which
// NaN is kept.
TEST(OpenCvAssumptions, CvSumKeepsALaneNaNByItsPlace) {
  constexpr int kBlock = static_cast<int>(CanvasOrderSum::kBlock);
  std::mt19937 engine(29);
  int changedByAnEnd = 0;
  for (int i = 0; i < 1000; ++i) {
    const int blocks = Between(engine, 3, 48);
    std::vector<float> values(
        static_cast<size_t>(blocks * kBlock + Between(engine, 0, kBlock - 1)));
    for (float& value : values) {
      value = Between(engine, 0, 7) == 0 ? RandomNaN(engine)
                                         : std::ldexp(0.5f + Between(engine, 0, 1 << 20) * 0x1p-21f,
                                                      Between(engine, -30, 0));
    }
    // Block `left` holds only zeros and NaNs; each of its NaNs has NaNs at its place before and
    // after it.
    const int left = Between(engine, 1, blocks - 2);
    for (int place = 0; place < kBlock; ++place) {
      float& value = values[static_cast<size_t>(left * kBlock + place)];
      value = Between(engine, 0, 2) == 0 ? RandomNaN(engine) : 0.0f;
      if (std::isnan(value)) {
        values[static_cast<size_t>(Between(engine, 0, left - 1) * kBlock + place)] =
            RandomNaN(engine);
        values[static_cast<size_t>(Between(engine, left + 1, blocks - 1) * kBlock + place)] =
            RandomNaN(engine);
      }
    }
    const auto without = [&](int block) {
      std::vector<float> rest(values.begin(), values.begin() + block * kBlock);
      rest.insert(rest.end(), values.begin() + (block + 1) * kBlock, values.end());
      return SumOf(rest);
    };
    const double whole = SumOf(values);
    ASSERT_TRUE(SameBits(without(left), whole)) << "case " << i;

    // The first or the last block holding a NaN at place 0, its other values made zeros.
    std::vector<int> atPlaceZero;
    for (int block = 0; block < blocks; ++block) {
      if (std::isnan(values[static_cast<size_t>(block * kBlock)])) {
        atPlaceZero.push_back(block);
      }
    }
    if (atPlaceZero.empty()) {
      continue;
    }
    const int end = Between(engine, 0, 1) == 0 ? atPlaceZero.front() : atPlaceZero.back();
    for (int place = 1; place < kBlock; ++place) {
      values[static_cast<size_t>(end * kBlock + place)] = 0.0f;
    }
    changedByAnEnd += SameBits(without(end), SumOf(values)) ? 0 : 1;
  }
  EXPECT_GT(changedByAnEnd, 0);
}

}  // namespace
}  // namespace quorbel::semantic_seg
