// MeasureContourPair and its closest-pair search on hand-made 0/1 masks, and outline tracing
// inside a rectangle.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "contour_overlap/contour_pair_measure.hpp"
#include "contour_overlap/organ_lesion.hpp"
#include "tracing/outer_contours.hpp"

namespace {

using quorbel::ContourList;
using quorbel::ContourPoints;
using quorbel::FindOuterContours;
using quorbel::RegionMask;
using quorbel::contour_overlap::BoundaryPair;
using quorbel::contour_overlap::BoundaryRuns;
using quorbel::contour_overlap::FindClosestBoundaryPair;
using quorbel::contour_overlap::FindOuterBoundaries;
using quorbel::contour_overlap::MeasureContourPair;
using quorbel::contour_overlap::TargetRegion;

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

// A region of `mask` as the rasteriser gives it: held over the bounding rectangle of its pixels
// (an empty rectangle when it has none).
RegionMask RegionOf(const cv::Mat& mask) {
  const cv::Rect roi = cv::boundingRect(mask);
  return {roi, roi.empty() ? cv::Mat() : mask(roi)};
}

ContourPairMeasure Measure(const cv::Mat& compared, const cv::Mat& target) {
  return MeasureContourPair(RegionOf(compared),
                            TargetRegion(RegionOf(target), cv::countNonZero(target)));
}

BoundaryPair Closest(const ContourList& compared, const ContourList& target) {
  return FindClosestBoundaryPair(BoundaryRuns(compared), BoundaryRuns(target));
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
  // No rectangle on the image, or a rectangle without a set pixel.
  const cv::Mat blank = cv::Mat::zeros(3, 2, CV_8UC1);
  for (const RegionMask& compared : {RegionMask{}, RegionMask{cv::Rect(1, 4, 2, 3), blank}}) {
    const ContourPairMeasure measure =
        MeasureContourPair(compared, TargetRegion(RegionOf(target), cv::countNonZero(target)));
    ExpectMeasure(measure, {0.0f, 0.0f, 0.0f, 3.4028235e38f, 2147483647, 2147483647});
    EXPECT_EQ(FloatBits(measure.shortestDistance), 0x7F7FFFFFu);
  }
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
  const BoundaryPair closest = Closest(GetParam().compared, GetParam().target);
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
        // Target contours come before compared points: (target 0, point 1) before
        // (target 1, point 0).
        SearchCase{"TargetContoursBeforeComparedPoints",
                   {{{0, 0}, {10, 0}}},
                   {{{13, 4}}, {{0, 5}}},
                   {5.0f, 3, 4}},
        // Squared distances 2^40 + 90000 and 2^40 both round to the float32 2^20, so the first
        // pair wins although the second is closer.
        SearchCase{"RoundedTieGoesToTheFirstComparedPoint",
                   {{{1048576, 300}, {1048576, 0}}},
                   {{{0, 0}}},
                   {1048576.0f, 1048576, 300}},
        SearchCase{"RoundedTieGoesToTheFirstTargetPoint",
                   {{{1048576, 0}}},
                   {{{0, 300}, {0, 0}}},
                   {1048576.0f, 1048576, 300}},
        SearchCase{"RoundedTieGoesToTheFirstComparedContour",
                   {{{1048576, 0}}, {{1048576, 300}}, {{0, 1048576}}},
                   {{{0, 0}}},
                   {1048576.0f, 1048576, 0}},
        // 2^40 + 140000 rounds to 2^20 + 0.125 and loses to the later pair at 2^20.
        SearchCase{"ANearerFloat32DistanceStillWins",
                   {{{1048576, 375}, {1048576, 0}}},
                   {{{0, 0}}},
                   {1048576.0f, 1048576, 0}},
        SearchCase{"NoPointsLeaveTheStartValue", {}, {{{1, 1}}}, {2147483648.0f, 0, 0}}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// The search as the measure defines it: every pair in nesting order, strict less-than on the
// float32 distance.
BoundaryPair ExhaustiveSearch(const ContourList& compared, const ContourList& target) {
  BoundaryPair best{2147483648.0f, 0, 0};
  for (const quorbel::Contour& a : compared) {
    for (const quorbel::Contour& b : target) {
      for (const cv::Point& p : a) {
        for (const cv::Point& q : b) {
          const double dx = p.x - q.x, dy = p.y - q.y;
          const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy));
          if (d < best.distance) {
            best = BoundaryPair{d, std::abs(p.x - q.x), std::abs(p.y - q.y)};
          }
        }
      }
    }
  }
  return best;
}

// Contours of points on a coarse lattice around `origin`, so that many pairs lie at equal
// distances (exactly, and after rounding when the origins are far apart).
ContourList LatticeContours(std::mt19937& rng, cv::Point origin, int spread, int step) {
  ContourList contours(1 + rng() % 4);
  for (quorbel::Contour& contour : contours) {
    contour.resize(1 + rng() % 40);
    for (cv::Point& p : contour) {
      p = origin + cv::Point(step * static_cast<int>(rng() % (2 * spread + 1)) - step * spread,
                             step * static_cast<int>(rng() % (2 * spread + 1)) - step * spread);
    }
  }
  return contours;
}

// The pruned search against the exhaustive one on sets full of exact and rounded ties: neighbouring
// clusters, clusters thousands to a million pixels apart (where neighbouring squared distances
// round to one float32), and spans beyond 2^26 that the exhaustive path takes.
TEST(FindClosestBoundaryPair, MatchesTheExhaustiveSearchOnTies) {
  std::mt19937 rng(17);
  const int32_t separations[] = {0, 3, 40, 5000, 300000, 1048576, 70000000};
  for (int i = 0; i < 1500; ++i) {
    const int32_t separation = separations[i % 7];
    const int step = 1 + static_cast<int>(rng() % 3) * (separation > 100000 ? 50 : 1);
    const ContourList compared = LatticeContours(rng, cv::Point(0, 0), 6, step);
    const cv::Point far(rng() % 2 == 0 ? separation : 0, rng() % 2 == 0 ? separation : -separation);
    const ContourList target = LatticeContours(rng, far, 6, step);
    const BoundaryPair expected = ExhaustiveSearch(compared, target);
    const BoundaryPair actual = Closest(compared, target);
    ASSERT_EQ(actual.distance, expected.distance) << "case " << i;
    ASSERT_EQ(actual.deltaX, expected.deltaX) << "case " << i;
    ASSERT_EQ(actual.deltaY, expected.deltaY) << "case " << i;
  }
}

// Tracing a mask inside a rectangle that holds all its pixels, with the rectangle's corner as
// offset, gives the points and contour order of tracing the whole image, also for pieces on the
// image edge: the tracer pads its input with background instead of clearing its frame.
TEST(FindOuterBoundaries, TracingInsideTheBoundingRectangleMatchesTheWholeImage) {
  std::mt19937 rng(5);
  for (int i = 0; i < 500; ++i) {
    const cv::Size size(static_cast<int>(1 + rng() % 30), static_cast<int>(1 + rng() % 30));
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    const int pieces = static_cast<int>(1 + rng() % 6);
    for (int k = 0; k < pieces; ++k) {
      const cv::Point corner(static_cast<int>(rng() % size.width),
                             static_cast<int>(rng() % size.height));
      const cv::Rect piece(
          corner, cv::Size(static_cast<int>(1 + rng() % 8), static_cast<int>(1 + rng() % 8)));
      mask(piece & cv::Rect(cv::Point(), size)).setTo(rng() % 5 == 0 ? 0 : 1);
    }
    if (cv::countNonZero(mask) == 0) {
      continue;
    }
    const cv::Rect bounds = cv::boundingRect(mask);
    const ContourList whole = FindOuterContours(mask, ContourPoints::kEvery);
    const cv::Mat inside = mask(bounds).clone();
    ASSERT_EQ(FindOuterBoundaries(RegionMask{bounds, inside}), whole) << "case " << i;
    ASSERT_EQ(FindOuterContours(mask(bounds), ContourPoints::kStraightRunEnds, bounds.tl()),
              FindOuterContours(mask, ContourPoints::kStraightRunEnds))
        << "case " << i;
  }
}

}  // namespace
