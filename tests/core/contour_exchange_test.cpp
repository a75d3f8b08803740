// The flat contour layout, the guard and the caller-range check, called directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/caller_ranges.hpp"
#include "contour_exchange/companion_room.hpp"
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

// The companions' tail: what each outcome runs and writes. Needs of {3, 5} against capacities
// {3, 5} fit; one point more in either does not; a need beyond INT32_MAX fits no capacity and
// cannot be reported, so it raises with nothing written.
TEST(CompanionRoom, RunsTheTailOnlyAsFarAsTheNeedsAllow) {
  const int32_t capacities[] = {3, 5};
  const struct {
    PointNeeds needs;
    bool raises, fits;
  } rows[] = {
      {{3, 5}, false, true},
      {{0, 0}, false, true},
      {{4, 5}, false, false},
      {{3, 6}, false, false},
      {{3, int64_t{INT32_MAX} + 1}, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.needs[0] << " " << row.needs[1]);
    std::vector<int32_t> reported = {-7, -7};
    const CompanionRoom room(capacities, reported.data(), 2);
    bool checked = false, wroteBack = false, checkedFits = false;
    const auto requireApart = [&](bool fits) {
      checked = true;
      checkedFits = fits;
    };
    const auto writeBack = [&] { wroteBack = true; };
    if (row.raises) {
      EXPECT_THROW(room.Finish(row.needs, requireApart, writeBack), std::length_error);
      EXPECT_EQ(reported, (std::vector<int32_t>{-7, -7}));
      EXPECT_FALSE(checked);
    } else {
      EXPECT_EQ(room.Finish(row.needs, requireApart, writeBack), row.fits);
      EXPECT_EQ(reported, (std::vector<int32_t>{static_cast<int32_t>(row.needs[0]),
                                                static_cast<int32_t>(row.needs[1])}));
      EXPECT_TRUE(checked);
      EXPECT_EQ(checkedFits, row.fits);
    }
    EXPECT_EQ(room.Fits(row.needs), row.fits && !row.raises);
    EXPECT_EQ(wroteBack, row.fits);
  }
}

// Made before the pass, the room refuses what the call cannot use.
TEST(CompanionRoom, RefusesNullArraysAndNegativeCapacities) {
  int32_t needed = 0;
  const int32_t capacities[] = {4, -1};
  EXPECT_THROW(CompanionRoom(capacities, nullptr, 1), NullArgumentError);
  EXPECT_THROW(CompanionRoom(nullptr, &needed, 1), NullArgumentError);
  EXPECT_THROW(CompanionRoom(capacities, &needed, 2), std::invalid_argument);
  EXPECT_NO_THROW(CompanionRoom(nullptr, nullptr, 0));
}

}  // namespace
}  // namespace quorbel

namespace quorbel {
namespace {

// Overlap is decided byte by byte: touching ranges are apart, ranges of one owner never clash,
// inputs may overlap each other, and a range ending at the top of the address space still counts.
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
      {{100, 8}, {100, 8}, true},         // the same range
      {{100, 0}, {100, 8}, false},        // empty
      {{100, 8, 3}, {102, 8, 3}, false},  // one owner
      {{100, 8, 3}, {102, 8, 4}, true},   // two owners
      {{top, 15}, {top + 14, 1}, true},   // at the top
      {{top, 14}, {top + 14, 1}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.a.begin << " " << row.b.begin);
    EXPECT_EQ(OutputsSeparate({row.a}, {row.b}), !row.overlap);
    EXPECT_EQ(OutputsSeparate({}, {row.a, row.b}), !row.overlap);
    EXPECT_EQ(OutputsSeparate({}, {row.b, row.a}), !row.overlap);
    EXPECT_TRUE(OutputsSeparate({row.a, row.b}, {}));  // inputs only
  }
  // Element counts past the address space stop at its top instead of wrapping.
  const auto* high = reinterpret_cast<const int32_t*>(top);
  EXPECT_EQ(RangeOf(high, INT64_MAX).bytes, UINTPTR_MAX - top);
}

// Clashes between ranges that are not neighbours in address order are found too: a long range
// reaching past shorter ones, behind ranges of its own owner.
TEST(CallerRanges, SweepFindsClashesPastNeighbours) {
  const CallerRange longOutput{100, 100, 1}, ownInput{120, 8, 1}, ownOutput{140, 8, 1};
  const CallerRange otherInput{180, 8}, beyond{200, 8};
  EXPECT_TRUE(OutputsSeparate({ownInput, beyond}, {longOutput, ownOutput}));
  EXPECT_FALSE(OutputsSeparate({ownInput, otherInput}, {longOutput, ownOutput}));
  EXPECT_FALSE(OutputsSeparate({ownInput}, {beyond, ownOutput, longOutput, {150, 4, 2}}));
  // An input overlapping only inputs and the owner's own output is fine.
  EXPECT_TRUE(OutputsSeparate({{90, 40}, ownInput}, {{140, 8, 1}}));
  EXPECT_FALSE(OutputsSeparate({{90, 60}, ownInput}, {{140, 8, 1}}));
}

// The sweep agrees with comparing every pair, on random sets of short ranges with few owners.
TEST(CallerRanges, SweepAgreesWithEveryPair) {
  std::mt19937 random(7);
  const auto draw = [&](int most) {
    return static_cast<int>(random() % static_cast<unsigned>(most));
  };
  const auto clash = [](const CallerRange& a, const CallerRange& b) {
    const bool oneOwner = a.owner >= 0 && a.owner == b.owner;
    const bool empty = a.bytes == 0 || b.bytes == 0;
    return !oneOwner && !empty && a.begin < b.begin + b.bytes && b.begin < a.begin + a.bytes;
  };
  int separate = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<CallerRange> inputs, outputs;
    for (auto* ranges : {&inputs, &outputs}) {
      for (int n = draw(5); n > 0; --n) {
        ranges->push_back(
            {static_cast<uintptr_t>(draw(64)), static_cast<uint64_t>(draw(12)), draw(3) - 1});
      }
    }
    bool expected = true;
    for (size_t i = 0; i < outputs.size(); ++i) {
      for (const CallerRange& input : inputs) {
        expected = expected && !clash(outputs[i], input);
      }
      for (size_t j = i + 1; j < outputs.size(); ++j) {
        expected = expected && !clash(outputs[i], outputs[j]);
      }
    }
    ASSERT_EQ(OutputsSeparate(inputs, outputs), expected) << "round " << round;
    separate += expected ? 1 : 0;
  }
  EXPECT_GT(separate, 2000);  // both answers are well represented
  EXPECT_LT(separate, 18000);
}

}  // namespace
}  // namespace quorbel
