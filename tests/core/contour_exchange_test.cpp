// The flat contour layout, the guard and the caller-range check, called directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/caller_ranges.hpp"
#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"

namespace quorbel {
namespace {

TEST(FlatContourSetView, ReadsContoursAtTheirRunningIndex) {
  const std::vector<int32_t> counts = {1, 0, 2};
  const std::vector<int32_t> points = {1, 2, 3, 4, 5, 6};
  const ContourList contours = FlatContourSetView{3, counts.data(), points.data()}.ReadAll();
  ASSERT_EQ(contours.size(), 3u);
  EXPECT_EQ(contours[0], (Contour{{1, 2}}));
  EXPECT_TRUE(contours[1].empty());
  EXPECT_EQ(contours[2], (Contour{{3, 4}, {5, 6}}));
}

TEST(FlatContourSetView, RejectsNegativeCountsAndIndexOverflow) {
  const std::vector<int32_t> huge = {INT32_MAX, 1};
  EXPECT_THROW((FlatContourSetView{-1, nullptr, nullptr}.ReadAll()), std::length_error);
  EXPECT_THROW(AdvancePointIndex(huge[0], huge[1]), std::length_error);
  EXPECT_THROW(AdvancePointIndex(0, -1), std::length_error);
  EXPECT_THROW(ReadContour(huge.data(), 0, -1), std::length_error);
}

TEST(FlatContourWriter, PacksContoursWithoutGaps) {
  std::vector<int32_t> counts(3, -1);
  std::vector<int32_t> points(8, -1);
  FlatContourWriter writer(counts.data(), points.data());
  writer.Write(0, Contour{{1, 2}});
  writer.Write(1, Contour{{3, 4}, {5, 6}});
  EXPECT_EQ(writer.PointsWritten(), 3);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, -1}));
  EXPECT_EQ(points, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, -1, -1}));
}

TEST(RunGuarded, TurnsEveryExceptionIntoFalse) {
  EXPECT_TRUE(RunGuarded([] { return true; }));
  EXPECT_FALSE(RunGuarded([]() -> bool { throw std::bad_alloc(); }));
  EXPECT_FALSE(RunGuarded([]() -> bool { throw 42; }));
  EXPECT_FALSE(RunGuarded([]() -> bool {
    RequireArray(nullptr, 1, "array");
    return true;
  }));
  EXPECT_TRUE(RunGuarded([] {
    RequireArray(nullptr, 0, "array");
    return true;
  }));
}

}  // namespace
}  // namespace quorbel

namespace quorbel {
namespace {

// Overlap is decided byte by byte: touching ranges are apart, ranges of one owner never clash,
// and a range ending at the top of the address space still counts.
TEST(CallerRanges, OverlapTable) {
  const uintptr_t top = UINTPTR_MAX - 15;
  const struct {
    CallerRange a, b;
    bool overlap;
  } rows[] = {
      {{100, 8}, {108, 8}, false},        // touching
      {{100, 8}, {107, 8}, true},         // one byte shared
      {{100, 8}, {104, 2}, true},         // inside
      {{104, 2}, {100, 8}, true},         // around
      {{100, 0}, {100, 8}, false},        // empty
      {{100, 8, 3}, {102, 8, 3}, false},  // one owner
      {{100, 8, 3}, {102, 8, 4}, true},   // two owners
      {{top, 15}, {top + 14, 1}, true},   // at the top
      {{top, 14}, {top + 14, 1}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(RangesOverlap(row.a, row.b), row.overlap) << row.a.begin << " " << row.b.begin;
  }
  // Element counts past the address space stop at its top instead of wrapping.
  const auto* high = reinterpret_cast<const int32_t*>(top);
  EXPECT_EQ(RangeOf(high, INT64_MAX).bytes, UINTPTR_MAX - top);
}

}  // namespace
}  // namespace quorbel
