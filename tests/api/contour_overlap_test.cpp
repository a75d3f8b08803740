// The two overlap exports through the C interface: the shortest-distance and overlap report, and
// organ completion / lesion pruning.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorbel.h"

namespace {

using Points = std::vector<int32_t>;  // x, y pairs

// A flat contour set built contour by contour.
struct ContourSet {
  // The contours lie back to back with no separator, so a contour's first point is found by adding
  // up the counts before it.
  Points points;
  std::vector<int32_t> counts;

  // Halves the coordinate count because a point takes two ints: a rectangle adds 8 ints and a
  // count of 4. Returns the set itself so that calls can be chained. The order of the calls is the
  // contour order, which matters where merging or packing depends on it.
  ContourSet& Add(const Points& contour) {
    points.insert(points.end(), contour.begin(), contour.end());
    counts.push_back(static_cast<int32_t>(contour.size() / 2));
    return *this;
  }
  int32_t Count() const { return static_cast<int32_t>(counts.size()); }
};

// The corners of the axis-aligned rectangle from (left, top) to (right, bottom), inclusive.
Points Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Order: top-left, top-right, bottom-right, bottom-left. It is used for inputs, where the filled
  // area counts. A rectangle from 0 to 3 holds 4 columns, because both bounds are part of it.
  return {left, top, right, top, right, bottom, left, bottom};
}

// The four corners of a filled rectangle as contour tracing gives them.
Points TracedRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Starts at the top-left like Rectangle but goes down the left side first. The results are
  // compared point by point, so expected outlines need this order; Rectangle with the same corners
  // would not match.
  return {left, top, left, bottom, right, bottom, right, top};
}

// A negative guard cannot be mistaken for a count, distance or coordinate that these cases expect,
// so a slot that still holds it was not written.
constexpr int32_t kUnset = -777;
constexpr float kUnsetFloat = -777.0f;

// Fills in the order iou, iosCompared, iosTarget, shortestDistance, deltaX, deltaY; the expected
// records below are written in the same order.
ContourPairMeasure UnsetMeasure() {
  return {kUnsetFloat, kUnsetFloat, kUnsetFloat, kUnsetFloat, kUnset, kUnset};
}

// Compares the floats exactly, without a tolerance. Expected ratios are therefore written as float
// divisions such as 4.0f / 28.0f and not as rounded decimals. The checks do not stop at the first
// mismatch, so one run shows each field that differs.
void ExpectMeasure(const ContourPairMeasure& actual, const ContourPairMeasure& expected) {
  EXPECT_EQ(actual.iou, expected.iou);
  EXPECT_EQ(actual.iosCompared, expected.iosCompared);
  EXPECT_EQ(actual.iosTarget, expected.iosTarget);
  EXPECT_EQ(actual.shortestDistance, expected.shortestDistance);
  EXPECT_EQ(actual.deltaX, expected.deltaX);
  EXPECT_EQ(actual.deltaY, expected.deltaY);
}

// Passes for an empty vector, so callers must supply at least one slot for the check to mean
// something.
void ExpectUnset(const std::vector<ContourPairMeasure>& measures) {
  for (const ContourPairMeasure& measure : measures) {
    ExpectMeasure(measure, UnsetMeasure());
  }
}

// The record for a whole set without contours: no pixel overlaps, so the ratios are 0, and no
// distance can be measured, so the distance and both deltas hold the largest float and int32_t
// values.
const ContourPairMeasure kEmptyRegion{0.0f, 0.0f, 0.0f, 3.4028235e38f, 2147483647, 2147483647};

// --- PostProcessContourShortestDistanceAndIouIos ---------------------------------------------

struct Report {
  bool ok = false;
  std::vector<ContourPairMeasure> measures;
};

// Runs the report with room for `capacity` records, all preset to UnsetMeasure().
Report RunReport(const ContourSet& set, const Points& target, uint8_t wholeSet, size_t capacity,
                 int32_t width = 30, int32_t height = 10) {
  // The capacity must cover what the call writes: one record in whole-set mode, otherwise one per
  // contour. Asking for more leaves preset records at the end that reveal a write too far. The
  // default canvas of 30 x 10 holds the shapes of the cases that use it.
  Report report;
  report.measures.assign(capacity, UnsetMeasure());
  report.ok = PostProcessContourShortestDistanceAndIouIos(
      set.Count(), set.points.data(), set.counts.data(), target.data(),
      static_cast<int32_t>(target.size() / 2), width, height, wholeSet, report.measures.data());
  return report;
}

TEST(ShortestDistanceReport, PerContourRecordsFollowTheRunningPointIndex) {
  // Point counts 4, 5 and 6: contour 2 is read from points 9 to 14 and matches the target.
  ContourSet set;
  // Contours 1 and 2 carry extra points on their own edges, which change the counts but not the
  // filled shapes. The uneven counts make a wrong start index visible: contour 1 begins at point 4
  // and contour 2 at 4 + 5 = 9.
  set.Add(Rectangle(0, 0, 3, 3))
      .Add({10, 0, 13, 0, 13, 3, 10, 3, 10, 2})
      .Add({20, 0, 23, 0, 23, 3, 21, 3, 20, 3, 20, 2});
  const Report report = RunReport(set, Rectangle(20, 0, 23, 3), 0, 4);
  ASSERT_TRUE(report.ok);
  // The gap runs from the contour's last column to the target's first: 20 - 3 = 17, and 20 - 13 =
  // 7 for the next contour. The rows coincide, so deltaY is 0 and the distance equals deltaX.
  ExpectMeasure(report.measures[0], {0.0f, 0.0f, 0.0f, 17.0f, 17, 0});
  ExpectMeasure(report.measures[1], {0.0f, 0.0f, 0.0f, 7.0f, 7, 0});
  ExpectMeasure(report.measures[2], {1.0f, 1.0f, 1.0f, 0.0f, 0, 0});
  ExpectMeasure(report.measures[3], UnsetMeasure());
}

// Each square covers 4 x 4 = 16 pixels, bounds included, so the union is 16 + 16 - 4 = 28. The
// intersection over union is 4/28 and each intersection over one shape's own area is 4/16. Sharing
// pixels also makes the distance 0.
TEST(ShortestDistanceReport, ContoursSharingBoundaryPixelsOverlap) {
  // Both squares hold column 3: 4 shared pixels of 28 covered.
  const Report report =
      RunReport(ContourSet().Add(Rectangle(3, 0, 6, 3)), Rectangle(0, 0, 3, 3), 0, 1);
  ASSERT_TRUE(report.ok);
  ExpectMeasure(report.measures[0], {4.0f / 28.0f, 4.0f / 16.0f, 4.0f / 16.0f, 0.0f, 0, 0});
}

TEST(ShortestDistanceReport, WholeSetCountsOverlappingContoursOnce) {
  // Two 16-pixel squares overlapping in 8 pixels cover 24; the target is the first square.
  ContourSet set;
  set.Add(Rectangle(0, 0, 3, 3)).Add(Rectangle(2, 0, 5, 3));
  // The mode flag counts as set for a nonzero value, not just for 1, hence 0x80. Adding the two
  // areas would give 32 instead of the 24 pixels covered, and both 16/24 ratios would turn into
  // 16/32. The second slot must stay preset, since this mode writes a single record.
  const Report report = RunReport(set, Rectangle(0, 0, 3, 3), 0x80, 2);
  ASSERT_TRUE(report.ok);
  ExpectMeasure(report.measures[0], {16.0f / 24.0f, 16.0f / 24.0f, 1.0f, 0.0f, 0, 0});
  ExpectMeasure(report.measures[1], UnsetMeasure());
}

struct ReportCase {
  const char* name;
  // Passed to the call in place of the real set size, so a row can claim zero or a negative number
  // of contours while the arrays still hold one. It must not exceed 1.
  int32_t setCount;
  uint8_t wholeSet;
  Points target;
  int32_t width;
  bool ok;
  // Needs an entry for both slots even when nothing is written, because the test indexes it by
  // slot.
  std::vector<ContourPairMeasure> expected;  // the two output slots after the call
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class ShortestDistanceReportCounts : public testing::TestWithParam<ReportCase> {};

// The set holds one square; setCount decides how much of it the call reads.
TEST_P(ShortestDistanceReportCounts, WritesExactlyTheExpectedRecords) {
  const ReportCase& c = GetParam();
  ContourSet set;
  set.Add(Rectangle(2, 2, 5, 5));
  // Two slots for at most one expected record, so the second one shows a write past the end.
  std::vector<ContourPairMeasure> measures(2, UnsetMeasure());
  const bool ok = PostProcessContourShortestDistanceAndIouIos(
      c.setCount, set.points.data(), set.counts.data(), c.target.data(),
      static_cast<int32_t>(c.target.size() / 2), c.width, 10, c.wholeSet, measures.data());
  EXPECT_EQ(ok, c.ok);
  for (size_t i = 0; i < measures.size(); ++i) {
    ExpectMeasure(measures[i], c.expected[i]);
  }
}

// The same square that the test puts into the set, so a failing or unwritten row cannot be put
// down to a lack of overlap.
const Points kTarget = Rectangle(2, 2, 5, 5);

// A negative contour count depends on the mode: the whole set treats it like no contours and
// reports the empty region, while per-contour mode fails. A target without pixels in the image is
// a success that writes nothing, whether it lies at columns 40 to 45 of a 30-column image or the
// image has width 0. A negative width is a failure.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShortestDistanceReportCounts,
    testing::Values(
        ReportCase{"WholeSetOfNoContours", 0, 1, kTarget, 30, true, {kEmptyRegion, UnsetMeasure()}},
        ReportCase{
            "WholeSetOfNegativeCount", -1, 1, kTarget, 30, true, {kEmptyRegion, UnsetMeasure()}},
        ReportCase{
            "PerContourOfNoContours", 0, 0, kTarget, 30, true, {UnsetMeasure(), UnsetMeasure()}},
        ReportCase{"PerContourOfNegativeCount",
                   -1,
                   0,
                   kTarget,
                   30,
                   false,
                   {UnsetMeasure(), UnsetMeasure()}},
        ReportCase{"TargetOutsideTheImage",
                   1,
                   0,
                   Rectangle(40, 2, 45, 5),
                   30,
                   true,
                   {UnsetMeasure(), UnsetMeasure()}},
        ReportCase{"ZeroWidthImageHasAnEmptyTarget",
                   1,
                   1,
                   kTarget,
                   0,
                   true,
                   {UnsetMeasure(), UnsetMeasure()}},
        ReportCase{"NegativeWidth", 1, 0, kTarget, -1, false, {UnsetMeasure(), UnsetMeasure()}}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST(ShortestDistanceReport, NegativeTargetPointCountFails) {
  const Points target = Rectangle(2, 2, 5, 5);
  std::vector<ContourPairMeasure> measures(1, UnsetMeasure());
  // Whole-set mode over no contours succeeds with a valid target, even with null set arrays, so
  // the count of -4 is what makes this call fail.
  EXPECT_FALSE(PostProcessContourShortestDistanceAndIouIos(0, nullptr, nullptr, target.data(), -4,
                                                           30, 10, 1, measures.data()));
  ExpectUnset(measures);
}

TEST(ShortestDistanceReport, FailureAfterSomeContoursLeavesMeasuresUntouched) {
  // Contour 0 measures fine; contour 1's negative count fails the call in both modes.
  ContourSet set;
  set.Add(Rectangle(2, 2, 5, 5)).Add(Rectangle(10, 2, 13, 5));
  // Only the count changes; the points stay and Count() is still 2, so the call gets past contour
  // 0 before it meets the bad value. Slot 0 must nevertheless stay preset, which means that no
  // record may reach the caller before the whole set has been processed.
  set.counts[1] = -4;
  for (const uint8_t wholeSet : {uint8_t{0}, uint8_t{1}}) {
    const Report report = RunReport(set, Rectangle(2, 2, 5, 5), wholeSet, 2);
    EXPECT_FALSE(report.ok);
    ExpectUnset(report.measures);
  }
}

TEST(ShortestDistanceReport, NullArraysTheCallNeedsFail) {
  const ContourSet set = ContourSet().Add(Rectangle(2, 2, 5, 5));
  const Points target = Rectangle(2, 2, 5, 5);
  std::vector<ContourPairMeasure> measures(1, UnsetMeasure());
  const int32_t* points = set.points.data();
  const int32_t* counts = set.counts.data();
  // The failing calls each leave out one array that the mode needs and keep the other arguments
  // usable, so a missing check shows up as its own failure.
  EXPECT_FALSE(PostProcessContourShortestDistanceAndIouIos(1, points, counts, target.data(), 4, 30,
                                                           10, 0, nullptr));
  // Null set arrays are fine for zero contours, but whole-set mode still has one record to write,
  // so the output array is required. Per-contour mode has none to write, and the last call of this
  // test succeeds without it.
  EXPECT_FALSE(PostProcessContourShortestDistanceAndIouIos(0, nullptr, nullptr, target.data(), 4,
                                                           30, 10, 1, nullptr));
  EXPECT_FALSE(PostProcessContourShortestDistanceAndIouIos(1, nullptr, counts, target.data(), 4, 30,
                                                           10, 0, measures.data()));
  EXPECT_FALSE(PostProcessContourShortestDistanceAndIouIos(1, points, nullptr, target.data(), 4, 30,
                                                           10, 0, measures.data()));
  EXPECT_FALSE(PostProcessContourShortestDistanceAndIouIos(1, points, counts, nullptr, 4, 30, 10, 0,
                                                           measures.data()));
  ExpectUnset(measures);
  // Nothing to read or write: per-contour mode over no contours needs no arrays for the set.
  EXPECT_TRUE(PostProcessContourShortestDistanceAndIouIos(0, nullptr, nullptr, target.data(), 4, 30,
                                                          10, 0, nullptr));
}

// --- PostProcessCompleteOrganOrPruneLesionContour --------------------------------------------

struct OrganResult {
  bool ok = false;
  Points points;  // the output buffer, preset to kUnset
  // Counts points, not ints, and stays kUnset when the call does not write it.
  int32_t pointCount = kUnset;

  // The clamp turns an unwritten count of -777 into an empty result; without it the end iterator
  // would lie before the beginning.
  Points Written() const {
    return Points(points.begin(), points.begin() + 2 * std::max(pointCount, 0));
  }
};

OrganResult RunCompletion(const Points& organ, const ContourSet& set, int32_t width = 16,
                          int32_t height = 16, uint8_t completeOrgan = 1) {
  OrganResult result;
  // The call takes no capacity, so the buffer has to be large enough beforehand: 64 ints hold 32
  // points, and the longest outline expected here has 7.
  result.points.assign(64, kUnset);
  // The last two arguments are the pruning outputs. Completion does not need them, so they are
  // null.
  result.ok = PostProcessCompleteOrganOrPruneLesionContour(
      organ.data(), static_cast<int32_t>(organ.size() / 2), set.points.data(), set.counts.data(),
      set.Count(), width, height, completeOrgan, result.points.data(), &result.pointCount, nullptr,
      nullptr);
  return result;
}

struct CompletionCase {
  const char* name;
  Points organ;
  ContourSet set;
  // Set per case because a height of 8 cuts off the base of the U shapes and leaves two separate
  // prongs.
  int32_t height;
  Points expected;
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
  *os << c.name;
}

class OrganCompletion : public testing::TestWithParam<CompletionCase> {};

TEST_P(OrganCompletion, WritesTheLongestOuterOutline) {
  const OrganResult result = RunCompletion(GetParam().organ, GetParam().set, 16, GetParam().height);
  // Stops here on failure, as the outline and its length mean nothing then.
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.Written(), GetParam().expected);
  // Checks the int right after the last written coordinate: a 4-point outline fills indices 0 to
  // 7, so index 8 must still be preset.
  EXPECT_EQ(result.points[result.Written().size()], kUnset);
}

const Points kOrgan = Rectangle(0, 0, 4, 4);
const Points kPieceA = Rectangle(4, 0, 8, 4);     // shares column 4 with the organ
const Points kPieceB = Rectangle(8, 0, 12, 4);    // shares column 8 with A only
const Points kApart = Rectangle(10, 10, 12, 12);  // touches nothing

// A U whose base lies below an 8-row image: two separate prongs remain inside it.
const Points kTwoEqualProngs = {0, 0, 2, 0, 2, 10, 8, 10, 8, 0, 10, 0, 10, 20, 0, 20};
// The same with a step in the narrow left prong, which gives it more outline points.
const Points kSteppedProng = {0, 0, 1, 0, 1, 3, 3, 3, 3, 10, 6, 10, 6, 0, 10, 0, 10, 20, 0, 20};

// Pieces are tried once, in set order, against the organ as grown so far. A then B: columns 0-4
// grow to 0-8, which now shares column 8 with B, giving 0-12. B then A: B does not meet columns
// 0-4 and is not tried again after A, so the result ends at column 8. In the stepped prong, the
// outline goes diagonally from (2, 3) to (1, 2) at the inner corner, which adds points: 7 against
// the right prong's 4, though it has 26 pixels and the right one 40.
INSTANTIATE_TEST_SUITE_P(
    Sets, OrganCompletion,
    testing::Values(CompletionCase{"NoContoursGivesTheTracedOrgan",
                                   {2, 3, 7, 3, 7, 6, 2, 6},
                                   ContourSet(),
                                   16,
                                   TracedRectangle(2, 3, 7, 6)},
                    CompletionCase{"PieceApartLeavesTheOrgan", kOrgan, ContourSet().Add(kApart), 16,
                                   TracedRectangle(0, 0, 4, 4)},
                    CompletionCase{"AThenBMergesBoth", kOrgan,
                                   ContourSet().Add(kPieceA).Add(kPieceB), 16,
                                   TracedRectangle(0, 0, 12, 4)},
                    CompletionCase{"BThenAMergesOnlyA", kOrgan,
                                   ContourSet().Add(kPieceB).Add(kPieceA), 16,
                                   TracedRectangle(0, 0, 8, 4)},
                    // Four bars grow the left bar into a frame: only its outer boundary is written.
                    CompletionCase{"MergedRingGivesItsOuterBoundary", Rectangle(0, 0, 2, 10),
                                   ContourSet()
                                       .Add(Rectangle(0, 0, 10, 2))
                                       .Add(Rectangle(8, 0, 10, 10))
                                       .Add(Rectangle(0, 8, 10, 10)),
                                   16, TracedRectangle(0, 0, 10, 10)},
                    // Both prongs trace to 4 points; extraction reports the right one first.
                    CompletionCase{"EqualPointCountsKeepTheEarliest", kTwoEqualProngs, ContourSet(),
                                   8, TracedRectangle(8, 0, 10, 7)},
                    // The right prong is larger and reported first, but the left one has 7 points.
                    CompletionCase{"MostPointsWinsOverArea",
                                   kSteppedProng,
                                   ContourSet(),
                                   8,
                                   {0, 0, 0, 7, 3, 7, 3, 3, 2, 3, 1, 2, 1, 0}}),
    [](const testing::TestParamInfo<CompletionCase>& info) {
      // GoogleTest builds the test name from this string, so row names must be unique and made of
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

TEST(OrganCompletion, NegativeContourCountGivesTheTracedOrgan) {
  OrganResult result;
  // Room for 8 points; the traced square needs 4.
  result.points.assign(16, kUnset);
  // A count of -3 acts as no contours here, so the null set arrays are accepted and the organ is
  // traced unchanged. The mode value 2 shows that a nonzero flag other than 1 also selects
  // completion.
  ASSERT_TRUE(PostProcessCompleteOrganOrPruneLesionContour(kOrgan.data(), 4, nullptr, nullptr, -3,
                                                           16, 16, 2, result.points.data(),
                                                           &result.pointCount, nullptr, nullptr));
  EXPECT_EQ(result.Written(), TracedRectangle(0, 0, 4, 4));
}

struct Pruning {
  bool ok = false;
  Points points;                // preset to kUnset
  // One count per lesion, in input order; adding up the counts locates a lesion's points in the
  // packed buffer.
  std::vector<int32_t> counts;  // preset to kUnset
};

Pruning RunPruning(const Points& organ, const ContourSet& lesions, int32_t width = 16,
                   int32_t height = 16) {
  Pruning result;
  result.points.assign(64, kUnset);
  // One entry more than there are lesions, so a count written past the last lesion shows. It also
  // leaves one guard to check when there are no lesions.
  result.counts.assign(lesions.counts.size() + 1, kUnset);
  // Mode 0 selects pruning, which does not need the two organ outputs, so they are null.
  result.ok = PostProcessCompleteOrganOrPruneLesionContour(
      organ.data(), static_cast<int32_t>(organ.size() / 2), lesions.points.data(),
      lesions.counts.data(), lesions.Count(), width, height, 0, nullptr, nullptr,
      result.points.data(), result.counts.data());
  return result;
}

TEST(LesionPruning, ClipsEachLesionToTheOrganAndPacksThePoints) {
  // The organ is a U: prongs at columns 0-3 and 7-10 over rows 0-5, the base below.
  const Points organ = {0, 0, 3, 0, 3, 6, 7, 6, 7, 0, 10, 0, 10, 10, 0, 10};
  // The lesions are clipped against the organ one by one. The last two overlap at columns 8 to 10,
  // yet both keep their full clipped shape, so an earlier lesion takes nothing away from a later
  // one.
  ContourSet lesions;
  lesions
      .Add(Rectangle(1, 7, 4, 9))    // inside the base: its own outline
      .Add(Rectangle(12, 0, 14, 3))  // outside: 0 and no points
      .Add(Rectangle(0, 1, 10, 2))   // across both prongs: the piece reported first
      .Add(Rectangle(8, 8, 13, 9))   // partly outside: clipped at column 10
      .Add(Rectangle(6, 7, 12, 9));  // overlaps the previous lesion: clipped alone
  const Pruning result = RunPruning(organ, lesions);
  ASSERT_TRUE(result.ok);
  // The lesion outside the organ keeps its place with a count of 0, so the index of a count still
  // matches the index of its lesion.
  EXPECT_EQ(result.counts, (std::vector<int32_t>{4, 0, 4, 4, 4, kUnset}));
  Points expected;
  // Four outlines for five lesions: the empty one leaves no gap, and the third lesion's points
  // directly follow the first's. That makes 4 x 4 points, or 32 ints, so index 32 is the first
  // that must stay preset.
  for (const Points& outline : {TracedRectangle(1, 7, 4, 9), TracedRectangle(7, 1, 10, 2),
                                TracedRectangle(8, 8, 10, 9), TracedRectangle(6, 7, 10, 9)}) {
    expected.insert(expected.end(), outline.begin(), outline.end());
  }
  EXPECT_EQ(Points(result.points.begin(), result.points.begin() + 32), expected);
  EXPECT_EQ(result.points[32], kUnset);
}

// No lesions is a success, not a failure, and even the spare count entry keeps its guard.
TEST(LesionPruning, NoLesionsWritesNothing) {
  const Pruning result = RunPruning(kOrgan, ContourSet());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.counts, std::vector<int32_t>{kUnset});
  EXPECT_EQ(result.points, Points(64, kUnset));
}

// Rows of the failure table and argument checks: every one returns false and writes nothing.
struct OrganFailureCase {
  const char* name;
  Points organ;
  // Given apart from the organ's points so that a row can pass a negative count; the other rows
  // pass the true 4.
  int32_t organPointCount;
  int32_t secondCount;  // point count given to set contour 1
  int32_t width;
};

void PrintTo(const OrganFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class OrganOrLesionFailure : public testing::TestWithParam<OrganFailureCase> {};

TEST_P(OrganOrLesionFailure, ReturnsFalseAndWritesNothing) {
  const OrganFailureCase& c = GetParam();
  ContourSet set;
  // The first contour lies inside kOrgan, so pruning has an outline for it before it reaches the
  // second count. Finding the buffers untouched afterwards shows that results are not handed out
  // piece by piece.
  set.Add(Rectangle(1, 1, 3, 3)).Add(Rectangle(5, 5, 7, 7));
  set.counts[1] = c.secondCount;
  // Both modes run on the same inputs, since these failures do not depend on the mode.
  for (const uint8_t completeOrgan : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(completeOrgan ? "completion" : "pruning");
    Points out(64, kUnset);
    int32_t outCount = kUnset;
    std::vector<int32_t> outCounts(2, kUnset);
    // The same buffer serves as the organ and the lesion output, so a stray write of points from
    // either mode is caught by one comparison.
    EXPECT_FALSE(PostProcessCompleteOrganOrPruneLesionContour(
        c.organ.data(), c.organPointCount, set.points.data(), set.counts.data(), set.Count(),
        c.width, 16, completeOrgan, out.data(), &outCount, out.data(), outCounts.data()));
    EXPECT_EQ(out, Points(64, kUnset));
    EXPECT_EQ(outCount, kUnset);
    EXPECT_EQ(outCounts, std::vector<int32_t>(2, kUnset));
  }
}

// An organ without pixels in the image is a failure here, both when it starts at column 20 of 16
// and when the width is 0. The distance report differs: it returns true for a target like that and
// leaves its records alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, OrganOrLesionFailure,
    testing::Values(OrganFailureCase{"OrganOutsideTheImage", Rectangle(20, 0, 24, 4), 4, 4, 16},
                    OrganFailureCase{"ZeroWidthImage", kOrgan, 4, 4, 0},
                    OrganFailureCase{"NegativeWidth", kOrgan, 4, 4, -16},
                    OrganFailureCase{"NegativeOrganPointCount", kOrgan, -4, 4, 16},
                    OrganFailureCase{"NegativeSetPointCountAfterAWrittenLesion", kOrgan, 4, -4,
                                     16}),
    [](const testing::TestParamInfo<OrganFailureCase>& info) {
      return std::string(info.param.name);
    });

TEST(OrganOrLesionFailure, NullArraysTheChosenModeNeedsFail) {
  const ContourSet set = ContourSet().Add(Rectangle(1, 1, 3, 3));
  Points out(64, kUnset);
  int32_t outCount = kUnset;
  int32_t lesionCount = kUnset;
  const int32_t* points = set.points.data();
  const int32_t* counts = set.counts.data();
  // Fixes the point count, the set size of 1 and the 16 x 16 canvas, so the calls below differ
  // only in the mode and in which pointers are null.
  auto call = [&](const int32_t* organ, const int32_t* setPoints, const int32_t* setCounts,
                  uint8_t completeOrgan, int32_t* organOut, int32_t* organOutCount,
                  int32_t* lesionOut, int32_t* lesionOutCounts) {
    return PostProcessCompleteOrganOrPruneLesionContour(organ, 4, setPoints, setCounts, 1, 16, 16,
                                                        completeOrgan, organOut, organOutCount,
                                                        lesionOut, lesionOutCounts);
  };
  // Completion needs the organ, both set arrays and both organ outputs; one of them is null in
  // each of these five calls. The null lesion outputs are not what fails, as RunCompletion passes
  // them too.
  EXPECT_FALSE(call(nullptr, points, counts, 1, out.data(), &outCount, nullptr, nullptr));
  EXPECT_FALSE(call(kOrgan.data(), nullptr, counts, 1, out.data(), &outCount, nullptr, nullptr));
  EXPECT_FALSE(call(kOrgan.data(), points, nullptr, 1, out.data(), &outCount, nullptr, nullptr));
  EXPECT_FALSE(call(kOrgan.data(), points, counts, 1, nullptr, &outCount, nullptr, nullptr));
  EXPECT_FALSE(call(kOrgan.data(), points, counts, 1, out.data(), nullptr, nullptr, nullptr));
  // Pruning needs both lesion outputs and, with a lesion to read, the set's points. The organ
  // outputs are null as in RunPruning, which that mode accepts.
  EXPECT_FALSE(call(kOrgan.data(), points, counts, 0, nullptr, nullptr, nullptr, &lesionCount));
  EXPECT_FALSE(call(kOrgan.data(), points, counts, 0, nullptr, nullptr, out.data(), nullptr));
  EXPECT_FALSE(call(kOrgan.data(), nullptr, counts, 0, nullptr, nullptr, out.data(), &lesionCount));
  // Checked once after the calls: the buffers are shared and not reset in between, so a write by
  // an earlier call would still be seen.
  EXPECT_EQ(out, Points(64, kUnset));
  EXPECT_EQ(outCount, kUnset);
  EXPECT_EQ(lesionCount, kUnset);
}

}  // namespace
