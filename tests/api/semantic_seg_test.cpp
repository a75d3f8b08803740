// PostProcessOneMaskForSemanticSeg through the shared library's C interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "quorbel.h"

namespace {

constexpr float kUntouchedScore = -7.0f;

struct ProbabilityMap {
  int width, height;
  std::vector<float> values;

  ProbabilityMap(int w, int h, float fill = 0.0f)
      : width(w), height(h), values(static_cast<size_t>(w) * h, fill) {}
  // Sets the rectangle [left, left + w) x [top, top + h) to `p`.
  ProbabilityMap& Fill(int left, int top, int w, int h, float p) {
    for (int y = top; y < top + h; ++y) {
      std::fill_n(&values[static_cast<size_t>(y) * width + left], w, p);
    }
    return *this;
  }
};

// The map mapped onto an image of the same size, point for point.
MaskGeometry IdentityGeometry(const ProbabilityMap& map) {
  return {map.height, map.width, map.height, map.width, 0,          0,
          map.height, map.width, 0,          0,         map.height, map.width};
}

ContourAreaFilter NoBounds(int32_t maxContours) {
  return {-1, -1, -1, -1, maxContours};
}

struct Result {
  bool ok = false;
  std::vector<int32_t> pointCounts;
  std::vector<int32_t> points;
  std::vector<float> scores;

  // Contour k's points as (x, y) pairs.
  std::vector<std::pair<int, int>> Contour(int k) const {
    int first = 0;
    for (int i = 0; i < k; ++i)
      first += pointCounts[i];
    std::vector<std::pair<int, int>> contour;
    for (int i = 0; i < pointCounts[k]; ++i) {
      contour.emplace_back(points[2 * (first + i)], points[2 * (first + i) + 1]);
    }
    return contour;
  }
};

Result PostProcess(const ProbabilityMap& map, const MaskGeometry& geometry, float threshold,
                   const ContourAreaFilter& filter) {
  Result r;
  const size_t capacity = std::max(filter.maxContours, 0);
  r.pointCounts.assign(capacity, 99);
  r.scores.assign(capacity, kUntouchedScore);
  r.points.assign(2 * 100000, -1);
  r.ok = PostProcessOneMaskForSemanticSeg(map.values.data(), &geometry, threshold, &filter,
                                          r.pointCounts.data(), r.points.data(), r.scores.data());
  return r;
}

Result PostProcess(const ProbabilityMap& map, const ContourAreaFilter& filter,
                   float threshold = 0.5f) {
  return PostProcess(map, IdentityGeometry(map), threshold, filter);
}

TEST(SemanticSeg, NothingAboveThresholdZeroesCountsOnly) {
  // A probability exactly at the threshold is background.
  const Result r = PostProcess(ProbabilityMap(8, 8, 0.5f), NoBounds(3));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.pointCounts, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(r.scores, (std::vector<float>(3, kUntouchedScore)));
  EXPECT_EQ(r.points[0], -1);
}

TEST(SemanticSeg, TracesTheOutlineInSearchOrderWithIdentityMapping) {
  ProbabilityMap map(6, 6);
  map.Fill(1, 2, 3, 3, 0.9f);
  const Result r = PostProcess(map, NoBounds(1));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.Contour(0), (std::vector<std::pair<int, int>>{
                              {1, 2}, {1, 3}, {1, 4}, {2, 4}, {3, 4}, {3, 3}, {3, 2}, {2, 2}}));
  EXPECT_EQ(r.scores[0], 0.9f);
}

TEST(SemanticSeg, ScoreAveragesNonZeroPixelsInsideTheOuterContour) {
  struct Case {
    float holeProbability;
    float expectedScore;
  };
  // A 10 x 10 region of 0.8 around a 3 x 3 hole below the threshold: pixels of 0.3 in the hole
  // count and pull the mean down; pixels of exactly 0 are left out of the area and the mean.
  const Case cases[] = {
      {0.3f, static_cast<float>((91 * double{0.8f} + 9 * double{0.3f}) / 100)},
      {0.0f, 0.8f},
  };
  for (const Case& c : cases) {
    ProbabilityMap map(14, 14);
    map.Fill(2, 2, 10, 10, 0.8f).Fill(5, 5, 3, 3, c.holeProbability);
    const Result r = PostProcess(map, NoBounds(1));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.scores[0], c.expectedScore) << c.holeProbability;
  }
}

TEST(SemanticSeg, AreaBoundsAreInclusiveAndOnlyNegativeSwitchesThemOff) {
  struct Case {
    ContourAreaFilter filter;
    bool kept;
  };
  // One 10 x 10 region: 100 pixels in the map and, mapped onto itself, in the image.
  const Case cases[] = {
      {{100, -1, -1, -1, 1}, true},  {{101, -1, -1, -1, 1}, false}, {{-1, 100, -1, -1, 1}, true},
      {{-1, 99, -1, -1, 1}, false},  {{-1, 0, -1, -1, 1}, false},   {{-1, -1, 100, 100, 1}, true},
      {{-1, -1, 101, -1, 1}, false}, {{-1, -1, -1, 99, 1}, false},  {{-1, -1, -1, 0, 1}, false},
      {{0, -1, 0, -1, 1}, true},
  };
  ProbabilityMap map(12, 12);
  map.Fill(1, 1, 10, 10, 0.7f);
  for (const Case& c : cases) {
    const Result r = PostProcess(map, c.filter);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pointCounts[0] > 0, c.kept)
        << c.filter.minMaskArea << " " << c.filter.maxMaskArea << " " << c.filter.minImageArea
        << " " << c.filter.maxImageArea;
  }
}

// Squares of sides 2..6 on one row; the outline of a side-s square has 4 (s - 1) points.
ProbabilityMap FiveSquares() {
  ProbabilityMap map(40, 10);
  const int sides[] = {3, 6, 2, 5, 4};
  int left = 1;
  for (int side : sides) {
    map.Fill(left, 1, side, side, 0.6f + 0.05f * side);
    left += side + 2;
  }
  return map;
}

TEST(SemanticSeg, InfinitiesAndNaNsReachTheAreaAndScoreOfEveryRegion) {
  // The canvas holds 0 outside the region, and 0 times an infinity or a NaN is a NaN: such a
  // pixel anywhere in the map joins every region's mask-space area and makes its score NaN.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    int x, y;
    float value;
    int32_t maskArea;
    bool nanScore;
  };
  const Case cases[] = {
      {5, 5, std::numeric_limits<float>::quiet_NaN(), 10, true},
      {5, 0, -kInf, 10, true},
      {2, 2, kInf, 9, false},  // inside the region: 1 times infinity is infinity
  };
  for (const Case& c : cases) {
    ProbabilityMap map(6, 6);
    map.Fill(1, 1, 3, 3, 0.9f).Fill(c.x, c.y, 1, 1, c.value);
    const Result atArea = PostProcess(map, {c.maskArea, c.maskArea, -1, -1, 1});
    ASSERT_TRUE(atArea.ok);
    ASSERT_EQ(atArea.pointCounts[0], 8) << c.value;
    EXPECT_EQ(std::isnan(atArea.scores[0]), c.nanScore) << c.value;
    EXPECT_EQ(PostProcess(map, {-1, c.maskArea - 1, -1, -1, 1}).pointCounts[0], 0) << c.value;
  }
}

TEST(SemanticSeg, WritesTheLargestFirstUpToMaxContours) {
  const Result r = PostProcess(FiveSquares(), NoBounds(3));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pointCounts, (std::vector<int32_t>{20, 16, 12}));
  EXPECT_EQ(r.scores, (std::vector<float>{0.6f + 0.05f * 6, 0.6f + 0.05f * 5, 0.6f + 0.05f * 4}));
}

TEST(SemanticSeg, UnwrittenEntriesAreZeroAndScoresKeepTheirValues) {
  ProbabilityMap map(12, 6);
  map.Fill(1, 1, 3, 3, 0.9f).Fill(6, 1, 4, 4, 0.8f);
  const Result r = PostProcess(map, NoBounds(5));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pointCounts, (std::vector<int32_t>{12, 8, 0, 0, 0}));
  EXPECT_EQ(r.scores,
            (std::vector<float>{0.8f, 0.9f, kUntouchedScore, kUntouchedScore, kUntouchedScore}));
}

TEST(SemanticSeg, EqualAreasKeepTheOrderOfTheContourSearch) {
  // The outer-contour search lists the lower square first.
  ProbabilityMap map(10, 10);
  map.Fill(1, 1, 3, 3, 0.9f).Fill(5, 5, 3, 3, 0.7f);
  const Result r = PostProcess(map, NoBounds(2));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.scores, (std::vector<float>{0.7f, 0.9f}));
  EXPECT_EQ(r.Contour(0).front(), (std::pair<int, int>{5, 5}));
  EXPECT_EQ(r.Contour(1).front(), (std::pair<int, int>{1, 1}));
}

TEST(SemanticSeg, MapsLetterboxedContentIntoTheImageRegion) {
  // Map rows 2..5 hold the content; it maps by 10 onto the image region at (30, 20).
  ProbabilityMap map(4, 8);
  map.Fill(1, 3, 2, 2, 0.9f);
  const MaskGeometry geometry{8, 4, 100, 100, 20, 30, 40, 40, 2, 0, 4, 4};
  const Result r = PostProcess(map, geometry, 0.5f, NoBounds(1));
  ASSERT_TRUE(r.ok);
  // (1, 3) maps to (30 + 10, 20 + 10) and (2, 4) to (30 + 20, 20 + 20): an 11 x 11 square.
  const auto contour = r.Contour(0);
  ASSERT_EQ(contour.size(), 40u);
  EXPECT_EQ(contour.front(), (std::pair<int, int>{40, 30}));
  EXPECT_EQ(*std::max_element(contour.begin(), contour.end()), (std::pair<int, int>{50, 40}));
}

TEST(SemanticSeg, OutputPointsStayInsideTheImage) {
  // The region maps partly beyond the image's right and bottom edges and is clipped there.
  ProbabilityMap map(10, 10);
  map.Fill(2, 2, 8, 8, 0.9f);
  const MaskGeometry geometry{10, 10, 15, 15, 5, 5, 20, 20, 0, 0, 10, 10};
  const Result r = PostProcess(map, geometry, 0.5f, NoBounds(1));
  ASSERT_TRUE(r.ok);
  ASSERT_GT(r.pointCounts[0], 0);
  for (const auto& [x, y] : r.Contour(0)) {
    EXPECT_TRUE(x >= 9 && x < 15 && y >= 9 && y < 15) << x << "," << y;
  }
}

TEST(SemanticSeg, MappingOntoItselfGivesWhatAWiderImageGives) {
  // One image column more leaves every mapped point as it is but takes the general image-side
  // steps; the outputs must agree bit for bit. Speckle of many small regions, some on the map's
  // edges, and a ring with a hole of low values.
  ProbabilityMap map(40, 30);
  uint32_t state = 12345u;
  for (float& value : map.values) {
    state = state * 1664525u + 1013904223u;
    value = static_cast<float>(state >> 8) / 16777216.0f;
  }
  map.Fill(10, 10, 12, 9, 0.75f).Fill(13, 12, 6, 5, 0.0f);
  MaskGeometry wider = IdentityGeometry(map);
  wider.imageWidth += 1;
  const Result onto = PostProcess(map, IdentityGeometry(map), 0.6f, NoBounds(400));
  const Result widened = PostProcess(map, wider, 0.6f, NoBounds(400));
  ASSERT_TRUE(onto.ok && widened.ok);
  ASSERT_GT(onto.pointCounts[1], 0);
  EXPECT_EQ(onto.pointCounts, widened.pointCounts);
  EXPECT_EQ(onto.points, widened.points);
  EXPECT_EQ(0, std::memcmp(onto.scores.data(), widened.scores.data(),
                           onto.scores.size() * sizeof(float)));
}

TEST(SemanticSeg, NoCapacityRunsThePassAndWritesNothing) {
  ProbabilityMap map(6, 6);
  map.Fill(1, 1, 3, 3, 0.9f);
  const MaskGeometry geometry = IdentityGeometry(map);
  for (int32_t maxContours : {0, -1, INT32_MIN}) {
    const ContourAreaFilter filter = NoBounds(maxContours);
    EXPECT_TRUE(PostProcessOneMaskForSemanticSeg(map.values.data(), &geometry, 0.5f, &filter,
                                                 nullptr, nullptr, nullptr));
  }
}

TEST(SemanticSeg, BadInputFailsWithoutCrashing) {
  ProbabilityMap map(6, 6);
  map.Fill(1, 1, 3, 3, 0.9f);
  const MaskGeometry good = IdentityGeometry(map);
  const ContourAreaFilter filter = NoBounds(2);
  std::vector<int32_t> counts(2, 99), points(64, -1);
  std::vector<float> scores(2, kUntouchedScore);
  auto call = [&](const float* m, const MaskGeometry* g, const ContourAreaFilter* f, int32_t* c,
                  int32_t* p,
                  float* s) { return PostProcessOneMaskForSemanticSeg(m, g, 0.5f, f, c, p, s); };

  // Null arguments the call must use: false before anything is written.
  EXPECT_FALSE(
      call(map.values.data(), nullptr, &filter, counts.data(), points.data(), scores.data()));
  EXPECT_FALSE(
      call(map.values.data(), &good, nullptr, counts.data(), points.data(), scores.data()));
  EXPECT_FALSE(call(nullptr, &good, &filter, counts.data(), points.data(), scores.data()));
  EXPECT_FALSE(call(map.values.data(), &good, &filter, nullptr, points.data(), scores.data()));
  EXPECT_FALSE(call(map.values.data(), &good, &filter, counts.data(), nullptr, scores.data()));
  EXPECT_FALSE(call(map.values.data(), &good, &filter, counts.data(), points.data(), nullptr));
  EXPECT_EQ(counts, (std::vector<int32_t>{99, 99}));

  // Sizes OpenCV refuses: the counts were already zeroed, nothing else is written.
  MaskGeometry negative = good;
  negative.maskHeight = -1;
  EXPECT_FALSE(
      call(map.values.data(), &negative, &filter, counts.data(), points.data(), scores.data()));
  MaskGeometry badImage = good;
  badImage.imageWidth = -5;
  EXPECT_FALSE(
      call(map.values.data(), &badImage, &filter, counts.data(), points.data(), scores.data()));
  EXPECT_EQ(counts, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(scores, (std::vector<float>(2, kUntouchedScore)));
  EXPECT_EQ(points[0], -1);
}

}  // namespace
