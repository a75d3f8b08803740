// PostProcessContourWrap through the C interface, on a 100 x 100 canvas unless said otherwise.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorbel.h"
#include "support/failing_allocations.hpp"

namespace {

using Points = std::vector<std::array<int32_t, 2>>;

constexpr int32_t kUntouchedState = 7;
constexpr int32_t kSentinel = -1;
constexpr size_t kBufferPoints = 32;  // room for every replacing outline of these cases

Points Square(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

const Points kOuterSquare = Square(10, 10, 60, 60);
const Points kInnerSquare = Square(20, 20, 30, 30);
const Points kOuterSquareTraced = {{10, 10}, {10, 60}, {60, 60}, {60, 10}};
const Points kNarrowU = {{20, 20}, {45, 20}, {45, 60}, {55, 60},
                         {55, 20}, {80, 20}, {80, 80}, {20, 80}};
const Points kWideU = {{20, 20}, {35, 20}, {35, 60}, {65, 60},
                       {65, 20}, {80, 20}, {80, 80}, {20, 80}};
const Points kInOpening = Square(48, 30, 52, 40);
const Points kL = {{10, 10}, {40, 10}, {40, 40}, {80, 40}, {80, 80}, {10, 80}};
// The 8-connected outline cuts the notch's inner corner (40, 40) diagonally.
const Points kLTraced = {{10, 10}, {10, 80}, {80, 80}, {80, 40}, {41, 40}, {40, 39}, {40, 10}};

// Entries with wrapState 7 and a points buffer of kBufferPoints points: the contour, then
// sentinels, so every write shows. An empty contour gets a null points pointer.
class WrapEntries {
 public:
  explicit WrapEntries(const std::vector<Points>& contours) {
    buffers_.reserve(contours.size());
    for (const Points& contour : contours) {
      std::vector<int32_t>& buffer = buffers_.emplace_back(2 * kBufferPoints, kSentinel);
      for (size_t p = 0; p < contour.size(); ++p) {
        buffer[2 * p] = contour[p][0];
        buffer[2 * p + 1] = contour[p][1];
      }
      int32_t* points = contour.empty() ? nullptr : buffer.data();
      entries_.push_back({kUntouchedState, static_cast<int32_t>(contour.size()), points});
    }
  }

  ContourWrapEntry* data() { return entries_.data(); }
  int32_t count() const { return static_cast<int32_t>(entries_.size()); }
  const ContourWrapEntry& operator[](size_t i) const { return entries_[i]; }
  const std::vector<int32_t>& Buffer(size_t i) const { return buffers_[i]; }

  // The first `count` points of entry i's buffer.
  Points BufferHead(size_t i, size_t count) const {
    Points head(count);
    for (size_t p = 0; p < count; ++p) {
      head[p] = {buffers_[i][2 * p], buffers_[i][2 * p + 1]};
    }
    return head;
  }

  bool Call(int32_t height = 100, int32_t width = 100) {
    return PostProcessContourWrap(entries_.data(), count(), height, width);
  }

  // The companion, with every buffer's room stated; `needed` receives what it reports.
  bool CallWithCapacity(std::vector<int32_t>& needed, int32_t height = 100, int32_t width = 100) {
    const std::vector<int32_t> capacities(entries_.size(), kBufferPoints);
    needed.assign(entries_.size(), kSentinel);
    return PostProcessContourWrapWithCapacity(entries_.data(), count(), height, width,
                                              capacities.data(), needed.data());
  }

 private:
  std::vector<std::vector<int32_t>> buffers_;
  std::vector<ContourWrapEntry> entries_;
};

// Every field and buffer byte as it was built.
void ExpectUntouched(const WrapEntries& entries, const std::vector<Points>& contours) {
  const WrapEntries original(contours);
  for (size_t i = 0; i < contours.size(); ++i) {
    EXPECT_EQ(entries[i].wrapState, kUntouchedState) << "entry " << i;
    EXPECT_EQ(entries[i].pointCount, original[i].pointCount) << "entry " << i;
    EXPECT_EQ(entries.Buffer(i), original.Buffer(i)) << "entry " << i;
  }
}

struct EntryOutcome {
  int32_t wrapState;
  int32_t pointCount;
  Points bufferHead;  // what the buffer starts with on return
};

struct WrapCase {
  std::string name;
  std::vector<Points> contours;
  std::vector<EntryOutcome> outcomes;
  int32_t height = 100;
  int32_t width = 100;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << c.name;
}

class WrapWritesTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapWritesTest, WritesEveryEntryAsExpected) {
  const WrapCase& c = GetParam();
  WrapEntries entries(c.contours);
  ASSERT_TRUE(entries.Call(c.height, c.width));
  for (size_t i = 0; i < c.outcomes.size(); ++i) {
    const EntryOutcome& expected = c.outcomes[i];
    EXPECT_EQ(entries[i].wrapState, expected.wrapState) << "entry " << i;
    EXPECT_EQ(entries[i].pointCount, expected.pointCount) << "entry " << i;
    EXPECT_EQ(entries.BufferHead(i, expected.bufferHead.size()), expected.bufferHead)
        << "entry " << i;
  }
}

const Points kNotchTriangleOnEdge = {{40, 25}, {30, 20}, {30, 30}};
// Its corners lie in the wide U's arms, so it passes the point test, but it spans the opening.
const Points kBridge = Square(25, 30, 75, 40);
const Points kInArm = Square(25, 65, 30, 70);
const Points kWideUTraced = {{20, 20}, {20, 80}, {80, 80}, {80, 20}, {65, 20},
                             {65, 59}, {64, 60}, {36, 60}, {35, 59}, {35, 20}};
const Points kBridgedUTraced = {{20, 20}, {20, 80}, {80, 80}, {80, 20}, {65, 20},
                                {65, 29}, {64, 30}, {36, 30}, {35, 29}, {35, 20}};

INSTANTIATE_TEST_SUITE_P(
    Wraps, WrapWritesTest,
    testing::Values(
        WrapCase{"SmallSquareInsideLarge",
                 {kOuterSquare, kInnerSquare},
                 {{2, 4, kOuterSquareTraced}, {1, 0, kInnerSquare}}},
        WrapCase{"SmallSquareFirst",
                 {kInnerSquare, kOuterSquare},
                 {{1, 0, kInnerSquare}, {2, 4, kOuterSquareTraced}}},
        WrapCase{"ClosingFillsNarrowOpening",
                 {kNarrowU, kInOpening},
                 {{2, 4, {{20, 20}, {20, 80}, {80, 80}, {80, 20}}}, {1, 0, kInOpening}}},
        WrapCase{"NestedSquaresEachWrapTheNext",
                 {Square(10, 10, 90, 90), Square(30, 30, 70, 70), Square(45, 45, 55, 55)},
                 {{2, 4, {{10, 10}, {10, 90}, {90, 90}, {90, 10}}},
                  {2, 4, {{30, 30}, {30, 70}, {70, 70}, {70, 30}}},
                  {1, 0, Square(45, 45, 55, 55)}}},
        // Y wraps Z first, then X absorbs Y: Y's buffer keeps its replacing outline.
        WrapCase{"ReplacedThenAbsorbedKeepsOutline",
                 {Square(30, 30, 70, 70), Square(10, 10, 90, 90), Square(45, 45, 55, 55)},
                 {{1, 0, {{30, 30}, {30, 70}, {70, 70}, {70, 30}}},
                  {2, 4, {{10, 10}, {10, 90}, {90, 90}, {90, 10}}},
                  {1, 0, Square(45, 45, 55, 55)}}},
        WrapCase{"VertexOnClosedOutlineIsInside",
                 {kL, kNotchTriangleOnEdge},
                 {{2, 7, kLTraced}, {1, 0, kNotchTriangleOnEdge}}},
        // The replacing outline is that of the union: the bridge cuts the opening short.
        WrapCase{
            "OutlineOfClosedUnion", {kWideU, kBridge}, {{2, 10, kBridgedUTraced}, {1, 0, kBridge}}},
        // Each absorption starts again from the U as it came in: the last one sets the outline.
        WrapCase{"LastAbsorptionSetsOutline",
                 {kWideU, kBridge, kInArm},
                 {{2, 10, kWideUTraced}, {1, 0, kBridge}, {1, 0, kInArm}}},
        WrapCase{"LastAbsorptionSetsOutlineOtherOrder",
                 {kWideU, kInArm, kBridge},
                 {{2, 10, kBridgedUTraced}, {1, 0, kInArm}, {1, 0, kBridge}}},
        // The empty entry (null points, never read) has the rectangle (0, 0, 0, 0), strictly inside
        // the rectangle of a contour spanning x = 0 and y = 0, and the closing is clipped to the
        // canvas.
        WrapCase{"EmptyEntryAbsorbedBySquareAroundOrigin",
                 {Square(-10, -10, 10, 10), {}},
                 {{2, 4, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, {1, 0, {}}}},
        // The outer contour is cut at the canvas's left edge, so its closed outline's left side
        // lies on column 0, where the inner contour's points lie too: on the outline, so inside.
        WrapCase{"InnerOnTheCanvasEdgeOfACutOuterContour",
                 {Square(-10, 20, 50, 60), Square(0, 30, 10, 40)},
                 {{2, 4, {{0, 20}, {0, 60}, {50, 60}, {50, 20}}}, {1, 0, Square(0, 30, 10, 40)}}},
        // On a canvas of one pixel the closed outline is that one point: the point test gives its
        // own point -0.0, which is not negative.
        WrapCase{"OnePointOutlineHoldsItsOwnPoint",
                 {Square(-5, -5, 5, 5), {{0, 0}}},
                 {{2, 1, {{0, 0}}}, {1, 0, {{0, 0}}}},
                 1,
                 1}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

struct NoWrapCase {
  std::string name;
  std::vector<Points> contours;
};

void PrintTo(const NoWrapCase& c, std::ostream* os) {
  *os << c.name;
}

class NoWrapTest : public testing::TestWithParam<NoWrapCase> {};

TEST_P(NoWrapTest, ReturnsTrueAndWritesNothing) {
  const NoWrapCase& c = GetParam();
  WrapEntries entries(c.contours);
  ASSERT_TRUE(entries.Call());
  ExpectUntouched(entries, c.contours);
}

INSTANTIATE_TEST_SUITE_P(
    NothingWrapped, NoWrapTest,
    testing::Values(NoWrapCase{"RectanglesShareAnEdge", {kOuterSquare, Square(10, 20, 30, 30)}},
                    NoWrapCase{"WideOpeningStaysOpen", {kWideU, Square(48, 30, 52, 40)}},
                    NoWrapCase{"SquareInNotchOfL", {kL, Square(60, 20, 70, 30)}},
                    NoWrapCase{"VertexOnePixelPastClosedOutline",
                               {kL, {{41, 25}, {30, 20}, {30, 30}}}},
                    NoWrapCase{"SingleContour", {kOuterSquare}},
                    // The outer square's closed region does not meet the canvas.
                    NoWrapCase{"OuterContourOffCanvas",
                               {Square(200, 200, 250, 250), Square(210, 210, 220, 220)}},
                    NoWrapCase{"EmptyEntryWrapsNothing", {{}, kInnerSquare}}),
    [](const testing::TestParamInfo<NoWrapCase>& info) { return info.param.name; });

TEST(ContourWrapFailures, CountsReadNothingOrFail) {
  WrapEntries entries({kOuterSquare, kInnerSquare});
  EXPECT_FALSE(PostProcessContourWrap(entries.data(), -1, 100, 100));
  EXPECT_FALSE(PostProcessContourWrap(entries.data(), INT32_MIN, 100, 100));
  EXPECT_TRUE(PostProcessContourWrap(entries.data(), 0, 100, 100));
  EXPECT_TRUE(PostProcessContourWrap(nullptr, 0, 100, 100));
  EXPECT_FALSE(PostProcessContourWrap(nullptr, 2, 100, 100));
  ExpectUntouched(entries, {kOuterSquare, kInnerSquare});
}

TEST(ContourWrapFailures, BadEntryFailsBeforeAnyWrite) {
  // Entries 0 and 1 would wrap; the bad last entry is found while the copies are made.
  WrapEntries negative({kOuterSquare, kInnerSquare, kInnerSquare});
  ContourWrapEntry* entries = negative.data();
  entries[2].pointCount = -1;
  EXPECT_FALSE(negative.Call());
  EXPECT_EQ(entries[0].wrapState, kUntouchedState);
  EXPECT_EQ(entries[1].wrapState, kUntouchedState);
  EXPECT_EQ(entries[1].pointCount, 4);

  WrapEntries missing({kOuterSquare, kInnerSquare, kInnerSquare});
  missing.data()[2].points = nullptr;
  EXPECT_FALSE(missing.Call());
  EXPECT_EQ(missing[0].wrapState, kUntouchedState);
  EXPECT_EQ(missing[1].pointCount, 4);
}

TEST(ContourWrapFailures, CanvasWithoutPixelsWritesNothing) {
  for (const auto& [height, width] : {std::pair{0, 100}, {100, 0}, {-5, 100}, {100, INT32_MIN}}) {
    WrapEntries entries({kOuterSquare, kInnerSquare});
    EXPECT_FALSE(entries.Call(height, width)) << height << " x " << width;
    ExpectUntouched(entries, {kOuterSquare, kInnerSquare});
  }
}

// An outer contour whose points lie 2^31 - 1 or more apart on one axis, around the canvas's rows
// (or columns) 10 to 90, with a square inside: folded the same at every span, in both exports,
// up to the int32 limits. Spans that int widths cannot hold sit beside ones just within them.
TEST(ContourWrapSpans, FoldsTheSameAtEverySpanUpToTheInt32Limits) {
  const std::pair<int32_t, int32_t> spans[] = {
      {5, INT32_MAX},           // INT32_MAX - 4 columns
      {-1, INT32_MAX},          // INT32_MAX + 2
      {INT32_MIN + 97, 95},     // INT32_MAX
      {INT32_MIN + 96, 95},     // INT32_MAX + 1
      {-(1 << 30), 1 << 30},    // 2^31 + 1
      {INT32_MIN, 1 << 30},     // 2^31 + 2^30 + 1
      {-(1 << 30), INT32_MAX},  // 2^31 + 2^30
      {INT32_MIN, INT32_MAX},   // 2^32
  };
  const Points inner = Square(40, 40, 60, 60);
  for (const bool alongRows : {true, false}) {
    for (const auto& [low, high] : spans) {
      const Points outer = alongRows ? Square(low, 10, high, 90) : Square(10, low, 90, high);
      const Points traced = alongRows ? Points{{0, 10}, {0, 90}, {99, 90}, {99, 10}}
                                      : Points{{10, 0}, {10, 99}, {90, 99}, {90, 0}};
      for (const bool companion : {false, true}) {
        SCOPED_TRACE(testing::Message() << (alongRows ? "x " : "y ") << low << " to " << high
                                        << (companion ? ", companion" : ""));
        WrapEntries entries({outer, inner});
        std::vector<int32_t> needed;
        ASSERT_TRUE(companion ? entries.CallWithCapacity(needed) : entries.Call());
        EXPECT_EQ(entries[0].wrapState, 2);
        EXPECT_EQ(entries[0].pointCount, 4);
        EXPECT_EQ(entries.BufferHead(0, 4), traced);
        EXPECT_EQ(entries[1].wrapState, 1);
        EXPECT_EQ(entries[1].pointCount, 0);
        if (companion) {
          EXPECT_EQ(needed, (std::vector<int32_t>{4, 0}));
        }
      }
    }
  }
}

// A pass that fails after a pair has wrapped: entry 2 covers a canvas of 2^31 - 1 x 2^31 - 1,
// whose closing cannot be allocated, after entry 0 has absorbed entry 1. The results reached are
// written only when their writes pass the overlap check a call that succeeds passes: entry 3's
// points are the last two of entry 0's buffer, which entry 0's outline would overwrite, so nothing
// is written; in a buffer of its own, entries 0 and 1 are written.
TEST(ContourWrapFailures, AFailedPassWritesOnlyWhatPassesTheOverlapCheck) {
  if (!quorbel::test_support::kAllocationsFailByThrowing) {
    GTEST_SKIP() << "a failed allocation stops the process here";
  }
  const int32_t far = INT32_MAX - 1;
  for (const bool companion : {false, true}) {
    for (const bool overlapping : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << (companion ? "companion, " : "") << (overlapping ? "overlapping" : "apart"));
      const std::vector<Points> contours = {
          kOuterSquare, kInnerSquare, Square(0, 0, far, far), {{60, 60}, {10, 60}}};
      WrapEntries entries(contours);
      if (overlapping) {
        entries.data()[3].points = entries.data()[0].points + 4;
      }
      std::vector<int32_t> needed;
      EXPECT_FALSE(companion ? entries.CallWithCapacity(needed, INT32_MAX, INT32_MAX)
                             : entries.Call(INT32_MAX, INT32_MAX));
      if (companion) {
        EXPECT_EQ(needed, std::vector<int32_t>(4, kSentinel));
      }
      if (overlapping) {
        ExpectUntouched(entries, contours);
        continue;
      }
      EXPECT_EQ(entries[0].wrapState, 2);
      EXPECT_EQ(entries[0].pointCount, 4);
      EXPECT_EQ(entries.BufferHead(0, 4), kOuterSquareTraced);
      EXPECT_EQ(entries[1].wrapState, 1);
      EXPECT_EQ(entries[1].pointCount, 0);
      EXPECT_EQ(entries[2].wrapState, kUntouchedState);
      EXPECT_EQ(entries[3].wrapState, kUntouchedState);
    }
  }
}

}  // namespace
