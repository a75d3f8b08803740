// MeasureContourPair and its closest-pair search on hand-made 0/1 masks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "contour_overlap/contour_pair_measure.hpp"

namespace {

using quorbel::ContourList;
using quorbel::contour_overlap::BoundaryPair;
using quorbel::contour_overlap::FindClosestBoundaryPair;
using quorbel::contour_overlap::MeasureContourPair;

// A 0/1 mask of `size` with the given rectangles set to 1 and then the `holes` cleared to 0.
cv::Mat MakeMask(cv::Size size, std::initializer_list<cv::Rect> regions,
                 std::initializer_list<cv::Rect> holes = {}) {
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  for (const cv::Rect& region : regions) {
    mask(region).setTo(1);
  }
  for (const cv::Rect& hole : holes) {
    mask(hole).setTo(0);
  }
  return mask;
}

ContourPairMeasure Measure(const cv::Mat& compared, const cv::Mat& target) {
  return MeasureContourPair(compared.size(), compared, target, cv::countNonZero(target));
}

void ExpectMeasure(const ContourPairMeasure& actual, const ContourPairMeasure& expected) {
  EXPECT_EQ(actual.iou, expected.iou);
  EXPECT_EQ(actual.iosCompared, expected.iosCompared);
  EXPECT_EQ(actual.iosTarget, expected.iosTarget);
  EXPECT_EQ(actual.shortestDistance, expected.shortestDistance);
  EXPECT_EQ(actual.deltaX, expected.deltaX);
  EXPECT_EQ(actual.deltaY, expected.deltaY);
}

uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

TEST(MeasureContourPair, EmptyComparedRegionGivesTheEmptyRegionRecord) {
  const cv::Size size(8, 8);
  const cv::Mat target = MakeMask(size, {cv::Rect(2, 2, 3, 3)});
  const ContourPairMeasure measure =
      MeasureContourPair(size, cv::Mat::zeros(size, CV_8UC1), target, cv::countNonZero(target));
  ExpectMeasure(measure, {0.0f, 0.0f, 0.0f, 3.4028235e38f, 2147483647, 2147483647});
  EXPECT_EQ(FloatBits(measure.shortestDistance), 0x7F7FFFFFu);
}

struct PairCase {
  const char* name;
  cv::Mat compared;
  cv::Mat target;
  ContourPairMeasure expected;
};

void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.name;
}

class MeasureContourPairCases : public testing::TestWithParam<PairCase> {};

TEST_P(MeasureContourPairCases, GivesTheExactRecord) {
  ExpectMeasure(Measure(GetParam().compared, GetParam().target), GetParam().expected);
}

const cv::Size kSize(16, 16);
const float kSqrtTwo = static_cast<float>(std::sqrt(2.0));

INSTANTIATE_TEST_SUITE_P(
    Masks, MeasureContourPairCases,
    testing::Values(
        PairCase{"IdenticalMasks",
                 MakeMask(kSize, {cv::Rect(2, 3, 4, 5)}),
                 MakeMask(kSize, {cv::Rect(2, 3, 4, 5)}),
                 {1.0f, 1.0f, 1.0f, 0.0f, 0, 0}},
        // 9 compared pixels cover the 2 target pixels.
        PairCase{"ComparedCoversTarget",
                 MakeMask(kSize, {cv::Rect(1, 1, 3, 3)}),
                 MakeMask(kSize, {cv::Rect(2, 2, 2, 1)}),
                 {2.0f / 9.0f, 2.0f / 9.0f, 1.0f, 0.0f, 0, 0}},
        // A 2 x 2 and a 3 x 3 square sharing the corner pixel (3, 3): I = 1, U = 12.
        PairCase{"OneSharedPixel",
                 MakeMask(kSize, {cv::Rect(2, 2, 2, 2)}),
                 MakeMask(kSize, {cv::Rect(3, 3, 3, 3)}),
                 {1.0f / 12.0f, 1.0f / 4.0f, 1.0f / 9.0f, 0.0f, 0, 0}},
        PairCase{"HorizontalNeighbours",
                 MakeMask(kSize, {cv::Rect(2, 2, 2, 2)}),
                 MakeMask(kSize, {cv::Rect(4, 2, 2, 2)}),
                 {0.0f, 0.0f, 0.0f, 1.0f, 1, 0}},
        PairCase{"DiagonalNeighbours",
                 MakeMask(kSize, {cv::Rect(2, 2, 2, 2)}),
                 MakeMask(kSize, {cv::Rect(4, 4, 2, 2)}),
                 {0.0f, 0.0f, 0.0f, kSqrtTwo, 1, 1}},
        // The hole's rim lies 3 pixels from the target, the outer boundary 5. Of the pixels at
        // distance 5, the trace (down the left side first) reaches (0, 5) before (5, 0).
        PairCase{"TargetInsideAHoleIsMeasuredToTheOuterBoundary",
                 MakeMask(kSize, {cv::Rect(0, 0, 11, 11)}, {cv::Rect(3, 3, 5, 5)}),
                 MakeMask(kSize, {cv::Rect(5, 5, 1, 1)}),
                 {0.0f, 0.0f, 0.0f, 5.0f, 5, 0}},
        // Two compared regions 3 pixels from the target: to its left with deltas (3, 0) and
        // below it with (0, 3). Contour extraction reports the lower region first.
        PairCase{"EqualDistancesInTwoRegionsFollowTheExtractionOrder",
                 MakeMask(kSize, {cv::Rect(1, 1, 3, 3), cv::Rect(5, 5, 3, 3)}),
                 MakeMask(kSize, {cv::Rect(6, 2, 1, 1)}),
                 {0.0f, 0.0f, 0.0f, 3.0f, 0, 3}},
        // (0, 0)-(4096, 1) is sqrt(4096^2 + 1) in double but exactly 4096 in float32, so the
        // later, truly closer pair (0, 1)-(4096, 1) does not replace it.
        PairCase{"DistancesTieAfterRoundingToFloat32",
                 MakeMask(cv::Size(4097, 2), {cv::Rect(0, 0, 1, 2)}),
                 MakeMask(cv::Size(4097, 2), {cv::Rect(4096, 1, 1, 1)}),
                 {0.0f, 0.0f, 0.0f, 4096.0f, 4096, 1}}),
    [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

TEST(MeasureContourPair, MasksOfDifferentSizesAreThrown) {
  const cv::Mat compared = MakeMask(cv::Size(8, 8), {cv::Rect(1, 1, 2, 2)});
  const cv::Mat target = MakeMask(cv::Size(9, 8), {cv::Rect(1, 1, 2, 2)});
  EXPECT_THROW(MeasureContourPair(cv::Size(8, 8), compared, target, 4), cv::Exception);
}

struct SearchCase {
  const char* name;
  ContourList compared;
  ContourList target;
  BoundaryPair expected;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

class ClosestBoundaryPairOrder : public testing::TestWithParam<SearchCase> {};

// Two pairs at distance 5 with deltas (0, 5) and (3, 4): the first in the nesting order compared
// contour, target contour, compared point, target point wins.
TEST_P(ClosestBoundaryPairOrder, FirstPairAtTheMinimumWins) {
  const BoundaryPair closest = FindClosestBoundaryPair(GetParam().compared, GetParam().target);
  EXPECT_EQ(closest.distance, GetParam().expected.distance);
  EXPECT_EQ(closest.deltaX, GetParam().expected.deltaX);
  EXPECT_EQ(closest.deltaY, GetParam().expected.deltaY);
}

INSTANTIATE_TEST_SUITE_P(
    Nesting, ClosestBoundaryPairOrder,
    testing::Values(
        // Contour level: (compared 0, target 1) comes before (compared 1, target 0).
        SearchCase{"ComparedContoursOutermost",
                   {{{0, 0}}, {{10, 0}}},
                   {{{13, 4}}, {{0, 5}}},
                   {5.0f, 0, 5}},
        // Point level: (point 0, point 1) comes before (point 1, point 0).
        SearchCase{"ComparedPointsBeforeTargetPoints",
                   {{{0, 0}, {10, 0}}},
                   {{{13, 4}, {0, 5}}},
                   {5.0f, 0, 5}},
        SearchCase{"NoPointsLeaveTheStartValue", {}, {{{1, 1}}}, {2147483648.0f, 0, 0}}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

}  // namespace
