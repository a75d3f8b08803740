// PostProcessContourMerge through the C interface of the built library.
//
// Every output buffer starts filled with guard values, so each case can check both what was
// written and that nothing else was touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "quorbel.h"

namespace {

constexpr int32_t kGuard = -777;
constexpr float kGuardScore = -7.5f;

struct Pt {
  int32_t x;
  int32_t y;
  bool operator==(const Pt& other) const { return x == other.x && y == other.y; }
};

std::ostream& operator<<(std::ostream& out, const Pt& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

using Polygon = std::vector<Pt>;

// The polygon whose fill covers the pixels x0..x1, y0..y1 (bounds included).
Polygon Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The outline that the contour search traces around the filled pixel block x0..x1, y0..y1 (OpenCV
// 4.6, CHAIN_APPROX_NONE): from the top-left pixel down the left side, along the bottom, up the
// right side and back along the top.
Polygon TracedBoxOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Polygon outline;
  for (int32_t y = y0; y < y1; ++y)
    outline.push_back({x0, y});
  for (int32_t x = x0; x < x1; ++x)
    outline.push_back({x, y1});
  for (int32_t y = y1; y > y0; --y)
    outline.push_back({x1, y});
  for (int32_t x = x1; x > x0; --x)
    outline.push_back({x, y0});
  return outline;
}

// An upside-down U: two legs on rows 0..9, the left one on columns 0..leftRight and the right one
// on columns rightLeft..rightRight, joined by a bar on rows -10..-5, above the canvas. Inside the
// canvas the contour is two separate pieces.
Polygon BarOffCanvas(int32_t leftRight, int32_t rightLeft, int32_t rightRight) {
  return {{0, -10},        {rightRight, -10}, {rightRight, 9}, {rightLeft, 9},
          {rightLeft, -5}, {leftRight, -5},   {leftRight, 9},  {0, 9}};
}

// The input side of one call: a flat contour set with a label, score and priority per contour.
struct InputSet {
  std::vector<int32_t> points;
  std::vector<int32_t> pointCounts;
  std::vector<int32_t> labels;
  std::vector<float> scores;
  std::vector<int32_t> priorities;

  InputSet& Add(const Polygon& polygon, int32_t label, float score, int32_t priority) {
    for (const Pt& p : polygon) {
      points.push_back(p.x);
      points.push_back(p.y);
    }
    pointCounts.push_back(static_cast<int32_t>(polygon.size()));
    labels.push_back(label);
    scores.push_back(score);
    priorities.push_back(priority);
    return *this;
  }
  int32_t Count() const { return static_cast<int32_t>(pointCounts.size()); }
};

// The output side: caller buffers filled with guards. Per-contour arrays have two entries more
// than N so that writes past N would show.
struct MergeOutput {
  bool result = false;
  int32_t mergedCount = kGuard;
  std::vector<int32_t> points;
  std::vector<int32_t> pointCounts;
  std::vector<int32_t> labels;
  std::vector<float> scores;

  MergeOutput(size_t entries, size_t bufferPoints)
      : points(2 * bufferPoints, kGuard),
        pointCounts(entries, kGuard),
        labels(entries, kGuard),
        scores(entries, kGuardScore) {}

  Polygon Contour(size_t g) const {
    size_t first = 0;
    for (size_t k = 0; k < g; ++k)
      first += static_cast<size_t>(pointCounts[k]);
    Polygon contour;
    for (int32_t k = 0; k < pointCounts[g]; ++k) {
      contour.push_back({points[2 * (first + k)], points[2 * (first + k) + 1]});
    }
    return contour;
  }
};

// The buffer for the merged points: as large as the capacity says, within reason.
size_t BufferPoints(int32_t capacity) {
  return static_cast<size_t>(std::clamp<int64_t>(capacity, 0, 4096));
}

MergeOutput RunMerge(const InputSet& input, int32_t width, int32_t height, int32_t kernelSize,
                     int32_t capacity) {
  MergeOutput out(input.pointCounts.size() + 2, BufferPoints(capacity));
  out.result = PostProcessContourMerge(
      input.Count(), input.points.data(), input.pointCounts.data(), input.labels.data(),
      input.scores.data(), input.priorities.data(), width, height, kernelSize, &out.mergedCount,
      out.points.data(), out.pointCounts.data(), out.labels.data(), out.scores.data(), capacity);
  return out;
}

struct Bounds {
  int32_t left, top, right, bottom;
  bool operator==(const Bounds& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

std::ostream& operator<<(std::ostream& out, const Bounds& b) {
  return out << "[" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << "]";
}

Bounds BoundsOf(const Polygon& polygon) {
  Bounds b{polygon.at(0).x, polygon.at(0).y, polygon.at(0).x, polygon.at(0).y};
  for (const Pt& p : polygon) {
    b.left = std::min(b.left, p.x);
    b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

// A point count that the case does not fix (outlines whose length is tedious to work out by
// hand); the bounds, label and score are still checked.
constexpr int32_t kAnyCount = -1;

// One merged contour as the case expects it.
struct ExpectedContour {
  int32_t pointCount;
  Bounds bounds;
  int32_t label;
  float score;
  Polygon outline = {};  // when given, the exact points in order
};

// Checks the written contours and that every other entry and point kept its guard.
void ExpectWritten(const MergeOutput& out, const std::vector<ExpectedContour>& expected) {
  size_t pointsWritten = 0;
  for (size_t g = 0; g < expected.size(); ++g) {
    SCOPED_TRACE("merged contour " + std::to_string(g));
    if (expected[g].pointCount == kAnyCount) {
      ASSERT_GT(out.pointCounts[g], 0);
    } else {
      ASSERT_EQ(out.pointCounts[g], expected[g].pointCount);
    }
    EXPECT_EQ(BoundsOf(out.Contour(g)), expected[g].bounds);
    EXPECT_EQ(out.labels[g], expected[g].label);
    EXPECT_EQ(out.scores[g], expected[g].score);
    if (!expected[g].outline.empty()) {
      EXPECT_EQ(out.Contour(g), expected[g].outline);
    }
    pointsWritten += static_cast<size_t>(out.pointCounts[g]);
  }
  for (size_t g = expected.size(); g < out.pointCounts.size(); ++g) {
    EXPECT_EQ(out.pointCounts[g], kGuard) << "pointCounts[" << g << "] was written";
    EXPECT_EQ(out.labels[g], kGuard) << "labels[" << g << "] was written";
    EXPECT_EQ(out.scores[g], kGuardScore) << "scores[" << g << "] was written";
  }
  const size_t firstUntouched = 2 * pointsWritten;
  const size_t touched = static_cast<size_t>(std::count_if(
      out.points.begin() + static_cast<std::ptrdiff_t>(std::min(firstUntouched, out.points.size())),
      out.points.end(), [](int32_t v) { return v != kGuard; }));
  EXPECT_EQ(touched, 0u) << "points written past the merged contours";
}

// ---------------------------------------------------------------------------------------------
// The table: cases that differ only in data.

// The call's scalars.
struct Call {
  int32_t width;
  int32_t height;
  int32_t kernelSize;
  int32_t capacity;
};

// What the call gives back: the result, mergedCount and the merged contours written, in order.
struct Outcome {
  bool result;
  int32_t mergedCount;
  std::vector<ExpectedContour> written;
};

struct MergeCase {
  std::string name;
  InputSet input;
  Call call;
  Outcome outcome;
};

void PrintTo(const MergeCase& c, std::ostream* out) {
  *out << c.name;
}

// Two 20 x 20 squares on rows 10..29, five background columns (30..34) apart.
InputSet TwoSquaresFiveApart() {
  return InputSet().Add(Box(10, 10, 29, 29), 1, 0.25f, 0).Add(Box(35, 10, 54, 29), 2, 0.5f, 0);
}

InputSet LoneSquare() {
  return InputSet().Add(Box(10, 10, 29, 29), 7, 0.75f, 0);
}

// One L-shaped region of 1000 pixels: a contour of `tallPriority` on columns 0..9 and rows
// 0..tallRows-1, and a contour of `widePriority` on rows 0..9 from column 10 to wideLastColumn.
InputSet LShape(int32_t tallRows, int32_t tallLabel, int32_t tallPriority, int32_t wideLastColumn,
                int32_t widePriority) {
  return InputSet()
      .Add(Box(0, 0, 9, tallRows - 1), tallLabel, 0.2f, tallPriority)
      .Add(Box(10, 0, wideLastColumn, 9), 30, 0.3f, widePriority);
}
// The tall contour holds 400 of the 1000 pixels, the wide one 600.
InputSet LShape40(int32_t tallLabel, int32_t tallPriority, int32_t widePriority) {
  return LShape(40, tallLabel, tallPriority, 69, widePriority);
}
const Bounds kL40{0, 0, 69, 39};
// The tall contour holds exactly 300 of the 1000 pixels, the wide one 700.
const Bounds kL30{0, 0, 79, 29};
// A third contour on the tall contour's pixels.
const Polygon kTall40 = Box(0, 0, 9, 39);

constexpr int32_t kRoomy = 4096;
const Call kLCall{80, 40, 1, kRoomy};

std::vector<MergeCase> MergeCases() {
  const InputSet square11 = InputSet().Add(Box(5, 5, 15, 15), 3, 0.3f, 0);
  const InputSet twoSquares11 =
      InputSet().Add(Box(5, 5, 15, 15), 3, 0.3f, 0).Add(Box(5, 25, 15, 35), 4, 0.4f, 0);
  const ExpectedContour leftSquare{76, {10, 10, 29, 29}, 1, 0.25f};
  const ExpectedContour rightSquare{76, {35, 10, 54, 29}, 2, 0.5f};
  const ExpectedContour loneSquare{
      76, {10, 10, 29, 29}, 7, 0.75f, TracedBoxOutline(10, 10, 29, 29)};
  // Even kernels shift the outline by (1, 1); each square's coverage is then 361/400.
  const ExpectedContour loneShifted{
      76, {11, 11, 30, 30}, 0, 0.0f, TracedBoxOutline(11, 11, 30, 30)};
  const ExpectedContour rightLeg{kAnyCount, {60, 0, 61, 9}, 6, 0.6f};
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kMax = std::numeric_limits<int32_t>::max();

  return {
      // Fusing by the closing. The search returns the right square first.
      {"TwoSquaresKernel5StayApart",
       TwoSquaresFiveApart(),
       {70, 40, 5, kRoomy},
       {true, 2, {rightSquare, leftSquare}}},
      {"TwoSquaresKernel1StayApart",
       TwoSquaresFiveApart(),
       {70, 40, 1, kRoomy},
       {true, 2, {rightSquare, leftSquare}}},
      // Kernel 6 fuses them; being even it also shifts the region by (1, 1), so each square's
      // coverage is 361/400 and the region takes label 0 and score 0.
      {"TwoSquaresKernel6Fuse",
       TwoSquaresFiveApart(),
       {70, 40, 6, kRoomy},
       {true, 1, {{2 * 44 + 2 * 19, {11, 11, 55, 30}, 0, 0.0f}}}},
      {"TwoSquaresKernel7Fuse",
       TwoSquaresFiveApart(),
       {70, 40, 7, kRoomy},
       {true,
        1,
        {{2 * 44 + 2 * 19, {10, 10, 54, 29}, 1, 0.25f, TracedBoxOutline(10, 10, 54, 29)}}}},
      // With kernel 1 touching contours join, diagonally too.
      {"Kernel1TouchingJoin",
       InputSet().Add(Box(10, 10, 19, 19), 1, 0.25f, 0).Add(Box(20, 10, 29, 19), 2, 0.5f, 0),
       {40, 30, 1, kRoomy},
       {true, 1, {{2 * 19 + 2 * 9, {10, 10, 29, 19}, 1, 0.25f}}}},
      {"Kernel1DiagonalTouchJoins",
       InputSet().Add(Box(0, 0, 4, 4), 1, 0.25f, 0).Add(Box(5, 5, 9, 9), 2, 0.5f, 0),
       {20, 20, 1, kRoomy},
       {true, 1, {{kAnyCount, {0, 0, 9, 9}, 1, 0.25f}}}},

      // The lone square: an odd kernel keeps it, even kernels shift it by (1, 1).
      {"LoneSquareKernel5", LoneSquare(), {40, 40, 5, kRoomy}, {true, 1, {loneSquare}}},
      {"LoneSquareKernel2Shifted", LoneSquare(), {40, 40, 2, kRoomy}, {true, 1, {loneShifted}}},
      {"LoneSquareKernel4Shifted", LoneSquare(), {40, 40, 4, kRoomy}, {true, 1, {loneShifted}}},
      {"LoneSquareKernel6Shifted", LoneSquare(), {40, 40, 6, kRoomy}, {true, 1, {loneShifted}}},

      // Largest covered contour among the non-candidates; the first of equal areas.
      {"Priority0LargerWins",
       InputSet().Add(Box(5, 5, 14, 14), 1, 0.25f, 0).Add(Box(10, 10, 21, 21), 2, 0.5f, 0),
       {30, 30, 3, kRoomy},
       {true, 1, {{kAnyCount, {5, 5, 21, 21}, 2, 0.5f}}}},
      {"Priority0LargerFirstWins",
       InputSet().Add(Box(10, 10, 21, 21), 2, 0.5f, 0).Add(Box(5, 5, 14, 14), 1, 0.25f, 0),
       {30, 30, 3, kRoomy},
       {true, 1, {{kAnyCount, {5, 5, 21, 21}, 2, 0.5f}}}},
      {"Priority0EqualAreasFirstWins",
       InputSet().Add(Box(5, 5, 14, 14), 1, 0.25f, 0).Add(Box(10, 10, 19, 19), 2, 0.5f, 0),
       {30, 30, 3, kRoomy},
       {true, 1, {{kAnyCount, {5, 5, 19, 19}, 1, 0.25f}}}},

      // Priority candidates: 400 of 1000 pixels is above 0.3, exactly 300 of 1000 is not.
      {"Priority2FillingFortyPercentWins",
       LShape40(20, 2, 1),
       kLCall,
       {true, 1, {{kAnyCount, kL40, 20, 0.2f}}}},
      {"Priority2FillingExactlyThirtyPercentFallsBack",
       LShape(30, 20, 2, 79, 1),
       kLCall,
       {true, 1, {{kAnyCount, kL30, 30, 0.3f}}}},
      // Priority 1 is not above 1: the same 400 pixels then compete by area and lose.
      {"Priority1IsNoCandidate",
       LShape40(20, 1, 0),
       kLCall,
       {true, 1, {{kAnyCount, kL40, 30, 0.3f}}}},
      // Equal priorities: the first candidate stays; a higher one replaces it.
      {"EqualPriorityFirstCandidateWins",
       LShape40(20, 2, 0).Add(kTall40, 40, 0.4f, 2),
       kLCall,
       {true, 1, {{kAnyCount, kL40, 20, 0.2f}}}},
      {"HigherPriorityCandidateReplaces",
       LShape40(20, 2, 0).Add(kTall40, 40, 0.4f, 3),
       kLCall,
       {true, 1, {{kAnyCount, kL40, 40, 0.4f}}}},
      // A candidate labelled -1 reads as no candidate: the fallback label and score win...
      {"CandidateLabelMinusOneGivesFallback",
       LShape40(-1, 2, 0),
       kLCall,
       {true, 1, {{kAnyCount, kL40, 30, 0.3f}}}},
      // ... unless a later candidate of higher priority and another label replaces it ...
      {"CandidateLabelMinusOneReplacedByHigher",
       LShape40(-1, 2, 0).Add(kTall40, 40, 0.4f, 3),
       kLCall,
       {true, 1, {{kAnyCount, kL40, 40, 0.4f}}}},
      // ... which one of equal priority does not.
      {"CandidateLabelMinusOneNotReplacedByEqual",
       LShape40(-1, 2, 0).Add(kTall40, 40, 0.4f, 2),
       kLCall,
       {true, 1, {{kAnyCount, kL40, 30, 0.3f}}}},

      // Coverage at its boundary. Contour 0 has its bar above the canvas and its two legs in
      // separate regions; contour 1 lies on the right leg, so M = N = 2. The search returns the
      // right leg's region first. A left leg of 380 of 400 pixels: 19/20 is not above 0.95.
      {"CoverageNineteenTwentiethsNotCovered",
       InputSet().Add(BarOffCanvas(37, 60, 61), 5, 0.5f, 0).Add(Box(60, 0, 61, 9), 6, 0.6f, 0),
       {80, 20, 1, kRoomy},
       {true, 2, {rightLeg, {kAnyCount, {0, 0, 37, 9}, 0, 0.0f}}}},
      // A left leg of 480 of 500 pixels: 96/100 is.
      {"CoverageNinetySixHundredthsCovered",
       InputSet().Add(BarOffCanvas(47, 60, 61), 5, 0.5f, 0).Add(Box(60, 0, 61, 9), 6, 0.6f, 0),
       {80, 20, 1, kRoomy},
       {true, 2, {rightLeg, {kAnyCount, {0, 0, 47, 9}, 5, 0.5f}}}},

      // Contours that never count: no points, or wholly outside the canvas (area 0).
      {"EmptyContourIgnored",
       InputSet().Add({}, 9, 0.9f, 5).Add(Box(10, 10, 29, 29), 7, 0.75f, 0),
       {40, 40, 5, kRoomy},
       {true, 1, {loneSquare}}},
      {"OutsideCanvasContourIgnored",
       InputSet().Add(Box(100, 100, 120, 120), 9, 0.9f, 5).Add(Box(10, 10, 29, 29), 7, 0.75f, 0),
       {40, 40, 5, kRoomy},
       {true, 1, {loneSquare}}},
      {"OnlyOutsideCanvasNothingTraced",
       InputSet().Add(Box(-50, -50, -10, -10), 9, 0.9f, 5),
       {40, 40, 5, kRoomy},
       {true, 0, {}}},
      // The part of a contour outside the canvas is clipped away; the rest is its area.
      {"PartlyOutsideClipped",
       InputSet().Add(Box(-10, -10, 9, 9), 4, 0.4f, 0),
       {40, 40, 3, kRoomy},
       {true, 1, {{36, {0, 0, 9, 9}, 4, 0.4f}}}},

      // M > N: the U alone leaves two pieces, so only mergedCount is written.
      {"MoreRegionsThanContoursFails",
       InputSet().Add(BarOffCanvas(9, 30, 39), 5, 0.5f, 0),
       {60, 20, 5, kRoomy},
       {false, 2, {}}},
      // A 21 x 21 element closes the 20-column gap. The closing also grows the region down to
      // the canvas's bottom edge: beyond the edge the erosion sees foreground.
      {"UJoinedByWideKernel",
       InputSet().Add(BarOffCanvas(9, 30, 39), 5, 0.5f, 0),
       {60, 20, 21, kRoomy},
       {true, 1, {{kAnyCount, {0, 0, 39, 19}, 5, 0.5f}}}},

      // Capacity: one merged contour of 40 points (an 11 x 11 square) needs a capacity of 42.
      {"Capacity42Fits40Points",
       square11,
       {30, 30, 3, 42},
       {true, 1, {{40, {5, 5, 15, 15}, 3, 0.3f}}}},
      {"Capacity41Fails", square11, {30, 30, 3, 41}, {false, 1, {}}},
      {"Capacity40Fails", square11, {30, 30, 3, 40}, {false, 1, {}}},
      {"CapacityZeroFails", square11, {30, 30, 3, 0}, {false, 1, {}}},
      {"CapacityMinFails", square11, {30, 30, 3, kMin}, {false, 1, {}}},
      {"CapacityMaxFits", square11, {30, 30, 3, kMax}, {true, 1, {{40, {5, 5, 15, 15}, 3, 0.3f}}}},
      // Two such squares: 81 points of room hold the first only, which stays complete.
      {"CapacityRunsOutAtSecond",
       twoSquares11,
       {30, 40, 3, 81},
       {false, 2, {{40, {5, 25, 15, 35}, 4, 0.4f, TracedBoxOutline(5, 25, 15, 35)}}}},
      {"CapacityHoldsBoth",
       twoSquares11,
       {30, 40, 3, 82},
       {true, 2, {{40, {5, 25, 15, 35}, 4, 0.4f}, {40, {5, 5, 15, 15}, 3, 0.3f}}}},

      // Visit order is the search's order (the region found last in raster order comes first),
      // not size order: medium (bottom), large (middle), small (top).
      {"MergedOrderIsSearchOrder",
       InputSet()
           .Add(Box(2, 2, 4, 4), 1, 0.1f, 0)
           .Add(Box(2, 10, 21, 29), 2, 0.2f, 0)
           .Add(Box(2, 35, 11, 44), 3, 0.3f, 0),
       {30, 50, 3, kRoomy},
       {true,
        3,
        {{36, {2, 35, 11, 44}, 3, 0.3f},
         {76, {2, 10, 21, 29}, 2, 0.2f},
         {8, {2, 2, 4, 4}, 1, 0.1f}}}},

      // The traced outline point by point, as TracedBoxOutline lists it.
      {"SmallSquareTracedOutline",
       InputSet().Add(Box(2, 3, 5, 6), 1, 0.5f, 0),
       {10, 10, 3, 100},
       {true,
        1,
        {{12,
          {2, 3, 5, 6},
          1,
          0.5f,
          {{2, 3},
           {2, 4},
           {2, 5},
           {2, 6},
           {3, 6},
           {4, 6},
           {5, 6},
           {5, 5},
           {5, 4},
           {5, 3},
           {4, 3},
           {3, 3}}}}}},

      // Nothing to merge.
      {"NoContours", InputSet(), {40, 40, 5, kRoomy}, {true, 0, {}}},
  };
}

class ContourMergeTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ContourMergeTable, WritesExpectedContours) {
  const MergeCase& c = GetParam();
  const MergeOutput out =
      RunMerge(c.input, c.call.width, c.call.height, c.call.kernelSize, c.call.capacity);
  EXPECT_EQ(out.result, c.outcome.result);
  EXPECT_EQ(out.mergedCount, c.outcome.mergedCount);
  ExpectWritten(out, c.outcome.written);
}

INSTANTIATE_TEST_SUITE_P(PostProcessContourMerge, ContourMergeTable,
                         ::testing::ValuesIn(MergeCases()),
                         [](const ::testing::TestParamInfo<MergeCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// Null arrays and counts of zero.

TEST(PostProcessContourMerge, ZeroContoursAcceptNullArrays) {
  int32_t mergedCount = kGuard;
  EXPECT_TRUE(PostProcessContourMerge(0, nullptr, nullptr, nullptr, nullptr, nullptr, 40, 40, 5,
                                      &mergedCount, nullptr, nullptr, nullptr, nullptr, 100));
  EXPECT_EQ(mergedCount, 0);
}

TEST(PostProcessContourMerge, ZeroContoursStillNeedMergedCount) {
  EXPECT_FALSE(PostProcessContourMerge(0, nullptr, nullptr, nullptr, nullptr, nullptr, 40, 40, 5,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, 100));
}

TEST(PostProcessContourMerge, EmptyContoursAcceptNullPoints) {
  const std::vector<int32_t> pointCounts = {0};
  const std::vector<int32_t> labels = {1}, priorities = {0};
  const std::vector<float> scores = {0.5f};
  MergeOutput out(3, 16);
  EXPECT_TRUE(PostProcessContourMerge(1, nullptr, pointCounts.data(), labels.data(), scores.data(),
                                      priorities.data(), 40, 40, 5, &out.mergedCount,
                                      out.points.data(), out.pointCounts.data(), out.labels.data(),
                                      out.scores.data(), 16));
  EXPECT_EQ(out.mergedCount, 0);
  ExpectWritten(out, {});
}

TEST(PostProcessContourMerge, NullMergedPointsWithNoRoomIsACapacityFailure) {
  const InputSet input = LoneSquare();
  MergeOutput out(3, 0);
  EXPECT_FALSE(PostProcessContourMerge(
      input.Count(), input.points.data(), input.pointCounts.data(), input.labels.data(),
      input.scores.data(), input.priorities.data(), 40, 40, 5, &out.mergedCount, nullptr,
      out.pointCounts.data(), out.labels.data(), out.scores.data(), 2));
  EXPECT_EQ(out.mergedCount, 1);
  ExpectWritten(out, {});
}

// ---------------------------------------------------------------------------------------------
// Failures raised during the pass: false, mergedCount unwritten, nothing else written.

struct FailureCase {
  std::string name;
  int32_t contourCount;  // passed as given; the arrays hold the lone square
  int32_t pointCount;    // pointCounts[0]
  int32_t width;
  int32_t height;
  int32_t kernelSize;
  int nullArgument;  // 0: none, else the position (1 to 15) of the argument passed as null
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class ContourMergeFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ContourMergeFailures, ReturnFalseAndWriteNothing) {
  const FailureCase& c = GetParam();
  InputSet input = LoneSquare();
  input.pointCounts[0] = c.pointCount;
  MergeOutput out(3, 100);
  auto pick = [&](int position, auto* pointer) {
    return position == c.nullArgument ? nullptr : pointer;
  };
  const bool result = PostProcessContourMerge(
      c.contourCount, pick(2, input.points.data()), pick(3, input.pointCounts.data()),
      pick(4, input.labels.data()), pick(5, input.scores.data()), pick(6, input.priorities.data()),
      c.width, c.height, c.kernelSize, pick(10, &out.mergedCount), pick(11, out.points.data()),
      pick(12, out.pointCounts.data()), pick(13, out.labels.data()), pick(14, out.scores.data()),
      100);
  EXPECT_FALSE(result);
  EXPECT_EQ(out.mergedCount, kGuard);
  ExpectWritten(out, {});
}

INSTANTIATE_TEST_SUITE_P(
    PostProcessContourMerge, ContourMergeFailures,
    ::testing::Values(
        FailureCase{"NegativeContourCount", -1, 4, 40, 40, 5, 0},
        FailureCase{"MinContourCount", std::numeric_limits<int32_t>::min(), 4, 40, 40, 5, 0},
        FailureCase{"NegativePointCount", 1, -4, 40, 40, 5, 0},
        FailureCase{"KernelSizeZero", 1, 4, 40, 40, 0, 0},
        FailureCase{"KernelSizeNegative", 1, 4, 40, 40, -3, 0},
        FailureCase{"KernelSizeMin", 1, 4, 40, 40, std::numeric_limits<int32_t>::min(), 0},
        FailureCase{"NegativeWidth", 1, 4, -40, 40, 5, 0},
        FailureCase{"ZeroWidth", 1, 4, 0, 40, 5, 0}, FailureCase{"ZeroHeight", 1, 4, 40, 0, 5, 0},
        FailureCase{"NegativeHeight", 1, 4, 40, -40, 5, 0},
        FailureCase{"NullPoints", 1, 4, 40, 40, 5, 2},
        FailureCase{"NullPointCounts", 1, 4, 40, 40, 5, 3},
        FailureCase{"NullLabels", 1, 4, 40, 40, 5, 4},
        FailureCase{"NullScores", 1, 4, 40, 40, 5, 5},
        FailureCase{"NullPriorities", 1, 4, 40, 40, 5, 6},
        FailureCase{"NullMergedCount", 1, 4, 40, 40, 5, 10},
        FailureCase{"NullMergedPoints", 1, 4, 40, 40, 5, 11},
        FailureCase{"NullMergedPointCounts", 1, 4, 40, 40, 5, 12},
        FailureCase{"NullMergedLabels", 1, 4, 40, 40, 5, 13},
        FailureCase{"NullMergedScores", 1, 4, 40, 40, 5, 14}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
