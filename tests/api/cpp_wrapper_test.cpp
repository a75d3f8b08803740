// The C++ wrapper quorbel.hpp against direct calls of the C interface on generous buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorbel.hpp"
#include "support/guarded_array.hpp"

namespace {

using quorbel::ContourSet;
using quorbel::test_support::GuardedArray;

constexpr size_t kRoomyPoints = 1 << 16;  // more than any output of these cases

// Coordinates are flat x, y pairs, y growing downwards, and the corners are themselves part of the
// square: Square(10, 10, 19, 29) spans 10 columns and 20 rows.
std::vector<int32_t> Square(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {left, top, right, top, right, bottom, left, bottom};
}

// The points of all contours lie end to end in one array, so a contour's start is found only by
// adding up the counts before it. Each count is in points, half the number of coordinates.
ContourSet SetOf(const std::vector<std::vector<int32_t>>& contours) {
  ContourSet set;
  for (const std::vector<int32_t>& contour : contours) {
    set.pointCounts.push_back(static_cast<int32_t>(contour.size() / 2));
    set.points.insert(set.points.end(), contour.begin(), contour.end());
  }
  return set;
}

// A side x side map, zero but for the given rectangles [left, right] x [top, bottom] of `p`.
struct Blob {
  int left, top, right, bottom;
  float p;
};
// Blobs are written in order, so a later one replaces an earlier one where they overlap. Nothing
// clips them: each rectangle must lie inside the map.
std::vector<float> MapOf(int side, const std::vector<Blob>& blobs) {
  std::vector<float> map(static_cast<size_t>(side) * side, 0.0f);
  for (const Blob& b : blobs) {
    for (int y = b.top; y <= b.bottom; ++y) {
      // std::fill stops before its end pointer, so the + 1 takes in the right column. On a 12-wide
      // map, the blob {1, 5, 10, 5} fills indices 61 to 70, ten values.
      std::fill(&map[y * side + b.left], &map[y * side + b.right + 1], b.p);
    }
  }
  return map;
}

// The values are positional and must follow the order in which MaskGeometry declares its fields.
// The same side serves both axes; Scaled(16, 100) makes one map cell 6.25 image pixels wide.
MaskGeometry Scaled(int mapSide, int imageSide) {
  return {mapSide,   mapSide,   imageSide, imageSide, 0,       0,
          imageSide, imageSide, 0,         0,         mapSide, mapSide};
}

// The C call on roomy buffers, trimmed to what it wrote.
quorbel::ScoredContours SegmentDirectly(const std::vector<float>& map, const MaskGeometry& g,
                                        const ContourAreaFilter& filter) {
  // A negative maxContours becomes 0 here, since the cast alone would turn it into a huge buffer
  // size.
  const size_t maxContours = static_cast<size_t>(std::max(filter.maxContours, 0));
  // The extra element keeps the vectors non-empty when maxContours is 0, so data() still points at
  // a real element.
  std::vector<int32_t> pointCounts(maxContours + 1), points(2 * kRoomyPoints);
  std::vector<float> scores(maxContours + 1);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // be used in a function that returns a result.
  EXPECT_TRUE(PostProcessOneMaskForSemanticSeg(map.data(), &g, 0.5f, &filter, pointCounts.data(),
                                               points.data(), scores.data()));
  // The contours written are counted up to the first zero count. The vectors start out zeroed, so
  // a slot the call leaves alone ends the count too; when every slot is filled, the maxContours
  // bound ends it.
  size_t written = 0, total = 0;
  while (written < maxContours && pointCounts[written] != 0) {
    total += static_cast<size_t>(pointCounts[written++]);
  }
  pointCounts.resize(written);
  scores.resize(written);
  points.resize(2 * total);
  return {{pointCounts, points}, scores};
}

// Vector equality compares lengths as well as values, which is why the direct results are trimmed
// first. Scores must match exactly, without a tolerance.
void ExpectSame(const quorbel::ScoredContours& actual, const quorbel::ScoredContours& expected) {
  EXPECT_EQ(actual.contours.pointCounts, expected.contours.pointCounts);
  EXPECT_EQ(actual.contours.points, expected.contours.points);
  EXPECT_EQ(actual.scores, expected.scores);
}

struct SegmentationCase {
  std::string name;
  std::vector<float> map;
  MaskGeometry geometry;
  ContourAreaFilter filter;
};

// The last value of each filter is maxContours. The map and its geometry are built from the same
// side in each case, as the wrapper rejects a map with fewer values than its geometry asks for.
std::vector<SegmentationCase> SegmentationCases() {
  return {
      {"two blobs",
       MapOf(32, {{4, 4, 11, 11, 0.9f}, {20, 20, 25, 25, 0.6f}}),
       Scaled(32, 32),
       {-1, -1, -1, -1, 4}},
      {"a one-pixel line", MapOf(12, {{1, 5, 10, 5, 0.9f}}), Scaled(12, 12), {-1, -1, -1, -1, 1}},
      {"scaled onto a larger image",
       MapOf(16, {{2, 2, 5, 9, 0.8f}, {9, 9, 13, 13, 0.7f}}),
       Scaled(16, 100),
       {-1, -1, -1, -1, 3}},
      {"more regions than maxContours",
       MapOf(16, {{1, 1, 2, 2, 0.8f}, {6, 6, 9, 9, 0.7f}}),
       Scaled(16, 16),
       {-1, -1, -1, -1, 1}},
      {"nothing found", MapOf(8, {}), Scaled(8, 8), {-1, -1, -1, -1, 2}},
      {"maxContours 0", MapOf(8, {{2, 2, 4, 4, 0.9f}}), Scaled(8, 8), {-1, -1, -1, -1, 0}},
  };
}

TEST(CppWrapper, LibraryVersionIsTheHeaders) {
  // The left side comes from the linked library, the right side from the header this test was
  // compiled with, so a mismatched pair of the two fails here.
  EXPECT_EQ(quorbel::LibraryVersion(), static_cast<unsigned>(QUORBEL_VERSION_NUMBER));
}

// Runs both overloads, the one that returns a new result and the one that fills a result passed
// in, against the same direct call.
TEST(CppWrapperSemanticSeg, GivesTheCCallsResultWhateverRoomTheResultHeld) {
  for (const SegmentationCase& c : SegmentationCases()) {
    SCOPED_TRACE(c.name);
    const quorbel::ScoredContours expected = SegmentDirectly(c.map, c.geometry, c.filter);
    ExpectSame(quorbel::PostProcessOneMaskForSemanticSeg(c.map, c.geometry, 0.5f, c.filter),
               expected);
    // Only the capacity of points differs between the two rounds: 2 coordinates, too few for an
    // outline, then 131072, more than enough. Its size is 0 both times.
    for (const size_t heldPoints : {size_t{1}, kRoomyPoints}) {
      quorbel::ScoredContours reused;
      reused.contours.points.reserve(2 * heldPoints);
      // Six stale entries are more than the largest maxContours of the cases, 4, so leftovers show
      // as a wrong length even when every slot gets a result.
      reused.contours.pointCounts = {5, 5, 5, 5, 5, 5};
      reused.scores = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
      quorbel::PostProcessOneMaskForSemanticSeg(c.map, c.geometry, 0.5f, c.filter, reused);
      ExpectSame(reused, expected);
    }
  }
}

TEST(CppWrapperSemanticSeg, WithCapacityTellsShortRoomFromFailure) {
  // The blob is ten pixels on one row. Its outline goes out and back, passing the two ends once
  // and the eight pixels between them twice: 2 + 16 = 18.
  const std::vector<float> map = MapOf(12, {{1, 5, 10, 5, 0.9f}});  // an 18-point outline
  const MaskGeometry geometry = Scaled(12, 12);
  const ContourAreaFilter filter{-1, -1, -1, -1, 2};
  // One point short of the 18 needed, so the array ends exactly where the stated room does.
  GuardedArray<int32_t> pointCounts(2), points(2 * 17);
  GuardedArray<float> scores(2);
  // The room is given in points, while the view passed on is measured in coordinates, two for each
  // point.
  const auto call = [&](size_t room) {
    return quorbel::PostProcessOneMaskForSemanticSegWithCapacity(
        map, geometry, 0.5f, filter, {pointCounts.Data(), 2}, {points.Data(), 2 * room},
        {scores.Data(), 2});
  };
  // Short room is reported in the returned value and not by an exception, so a caller can read
  // pointsNeeded and call again with that much.
  const quorbel::PointRoom shortRoom = call(17);
  EXPECT_FALSE(shortRoom.fitted);
  EXPECT_EQ(shortRoom.pointsNeeded, 18);
  // A call that does not fit must leave the counts and scores alone as well as the points,
  // although those two had room enough.
  EXPECT_TRUE(pointCounts.Untouched() && points.Untouched() && scores.Untouched());

  // Exactly the room the first call asked for. The counts and scores arrays are used again, which
  // works because the first call left them untouched.
  GuardedArray<int32_t> exact(2 * 18);
  const quorbel::PointRoom fitted = quorbel::PostProcessOneMaskForSemanticSegWithCapacity(
      map, geometry, 0.5f, filter, {pointCounts.Data(), 2}, {exact.Data(), 2 * 18},
      {scores.Data(), 2});
  EXPECT_TRUE(fitted.fitted);
  EXPECT_EQ(fitted.pointsNeeded, 18);
  const quorbel::ScoredContours expected = SegmentDirectly(map, geometry, filter);
  EXPECT_EQ(std::vector<int32_t>(exact.Data(), exact.Data() + 2 * 18), expected.contours.points);
  // Index 36 is the array's full length, so this looks only at what lies past its end.
  EXPECT_TRUE(exact.UntouchedFrom(2 * 18));

  MaskGeometry refused = geometry;
  refused.maskHeight = -1;  // the library refuses the size: a failure, not short room
  EXPECT_THROW(quorbel::PostProcessOneMaskForSemanticSeg(map, refused, 0.5f, filter),
               quorbel::Error);
}

// The merge on a 64 x 40 canvas: two 10 x 20 squares five columns apart.
const ContourSet kTwoSquares = SetOf({Square(10, 10, 19, 29), Square(25, 10, 34, 29)});
// One value for each square in kTwoSquares. Labels and scores differ, so the output shows which
// input a value came from; the priorities are equal.
const std::vector<int32_t> kLabels{4, 9};
const std::vector<float> kScores{0.25f, 0.75f};
const std::vector<int32_t> kPriorities{0, 0};
// kOne and kZero go with sets of a single contour. kOddLength holds three coordinates, which
// cannot be split into x, y pairs.
const std::vector<int32_t> kOne{1}, kZero{0}, kOddLength{1, 2, 3};
const std::vector<float> kHalf{0.5f};

// The labels, scores and priorities are the two-element constants above, so the set may hold at
// most two contours. Outputs get one slot for each input contour, because a merge that yields more
// groups than inputs is a failure.
quorbel::MergedContours MergeDirectly(const ContourSet& set, int32_t kernelSize) {
  const size_t n = set.pointCounts.size();
  quorbel::MergedContours merged{{std::vector<int32_t>(n), std::vector<int32_t>(2 * kRoomyPoints)},
                                 std::vector<int32_t>(n),
                                 std::vector<float>(n)};
  // Starts at a value no successful merge gives. If the call left it so, the resize below would
  // throw std::length_error instead of passing off an empty result as real.
  int32_t mergedCount = -1;
  EXPECT_TRUE(PostProcessContourMerge(
      static_cast<int32_t>(n), set.points.data(), set.pointCounts.data(), kLabels.data(),
      kScores.data(), kPriorities.data(), 64, 40, kernelSize, &mergedCount,
      merged.contours.points.data(), merged.contours.pointCounts.data(), merged.labels.data(),
      merged.scores.data(), static_cast<int32_t>(kRoomyPoints)));
  // Only the first mergedCount counts belong to the result. Their sum is in points, hence the
  // factor 2 when the coordinates are trimmed.
  size_t total = 0;
  for (int32_t g = 0; g < mergedCount; ++g) {
    total += static_cast<size_t>(merged.contours.pointCounts[g]);
  }
  merged.contours.pointCounts.resize(static_cast<size_t>(mergedCount));
  merged.labels.resize(static_cast<size_t>(mergedCount));
  merged.scores.resize(static_cast<size_t>(mergedCount));
  merged.contours.points.resize(2 * total);
  return merged;
}

TEST(CppWrapperMerge, GrowsItsRoomUntilEveryContourIsWritten) {
  // The inputs hold 8 points; the merged outlines list every boundary pixel, so the first room
  // (10 points) runs out and is doubled several times.
  for (const int32_t kernelSize : {7, 5, 1}) {
    // The sizes lie above, at and below the five-column gap between the squares.
    SCOPED_TRACE(kernelSize);
    const quorbel::MergedContours merged = quorbel::PostProcessContourMerge(
        kTwoSquares, kLabels, kScores, kPriorities, 64, 40, kernelSize);
    const quorbel::MergedContours expected = MergeDirectly(kTwoSquares, kernelSize);
    // Checks the premise of the test: more than 20 points means that neither the first room of 10
    // nor its first doubling is enough. One 10 x 20 square alone has 2 * (10 + 20) - 4 = 56
    // boundary pixels.
    EXPECT_GT(expected.contours.points.size() / 2, 20u);
    EXPECT_EQ(merged.contours.pointCounts, expected.contours.pointCounts);
    EXPECT_EQ(merged.contours.points, expected.contours.points);
    EXPECT_EQ(merged.labels, expected.labels);
    EXPECT_EQ(merged.scores, expected.scores);
  }
  // A set without contours is valid input: the result is empty and nothing is thrown.
  const quorbel::MergedContours none =
      quorbel::PostProcessContourMerge(ContourSet{}, {}, {}, {}, 64, 40, 3);
  EXPECT_TRUE(none.contours.pointCounts.empty() && none.contours.points.empty());
}

TEST(CppWrapperMerge, FailuresOtherThanCapacityThrow) {
  EXPECT_THROW(
      quorbel::PostProcessContourMerge(kTwoSquares, kLabels, kScores, kPriorities, 64, 40, 0),
      quorbel::Error);
  // An arch whose top bar lies above the canvas leaves two regions of one contour: M > N.
  const ContourSet arch = SetOf({{5, -10, 55, -10, 55, 15, 45, 15, 45, -5, 15, -5, 15, 15, 5, 15}});
  // More point room cannot cure this failure, so the wrapper has to throw here and not go on
  // doubling its buffer.
  EXPECT_THROW(quorbel::PostProcessContourMerge(arch, kOne, kHalf, kZero, 64, 40, 1),
               quorbel::Error);
}

TEST(CppWrapperDistance, GivesTheCCallsRecords) {
  // The first square lies wholly to the right of the target, whose last column is 29; the second
  // lies inside it. Both a separated and a contained pair are measured.
  const ContourSet set = SetOf({Square(50, 10, 59, 29), Square(12, 12, 20, 20)});
  const std::vector<int32_t> target = Square(10, 10, 29, 29);
  for (const bool wholeSet : {false, true}) {
    SCOPED_TRACE(wholeSet);
    // With wholeSet the call gives a single record for all contours together, otherwise one for
    // each contour.
    std::vector<ContourPairMeasure> expected(wholeSet ? 1 : 2);
    ASSERT_TRUE(PostProcessContourShortestDistanceAndIouIos(
        2, set.points.data(), set.pointCounts.data(), target.data(), 4, 100, 100, wholeSet,
        expected.data()));
    const std::vector<ContourPairMeasure> measures =
        quorbel::PostProcessContourShortestDistanceAndIouIos(set, target, 100, 100, wholeSet);
    ASSERT_EQ(measures.size(), expected.size());
    for (size_t i = 0; i < measures.size(); ++i) {
      // Comparing bytes covers the whole record without naming its fields, and a NaN matches the
      // same NaN, which == would reject.
      EXPECT_EQ(0, std::memcmp(&measures[i], &expected[i], sizeof(ContourPairMeasure)));
    }
  }
  // A target wholly outside the image: the call writes nothing, the wrapper returns no record.
  EXPECT_TRUE(quorbel::PostProcessContourShortestDistanceAndIouIos(set, Square(200, 200, 210, 210),
                                                                   100, 100, false)
                  .empty());
  // A negative image size is a failure and throws, unlike the target outside the image above,
  // which merely gives no records.
  EXPECT_THROW(quorbel::PostProcessContourShortestDistanceAndIouIos(set, target, -1, 100, false),
               quorbel::Error);
}

// The organ function on a 100 x 100 image: a 40 x 40 organ square.
const std::vector<int32_t> kOrgan = Square(20, 20, 59, 59);

// Each mode has its own pair of output pointers, and the pair of the other mode is passed as null.
// Completing the organ gives one contour; pruning has one count for each lesion.
ContourSet OrganOrLesionsDirectly(const ContourSet& set, bool completeOrgan) {
  const auto n = static_cast<int32_t>(set.pointCounts.size());
  ContourSet out{std::vector<int32_t>(completeOrgan ? 1 : n),
                 std::vector<int32_t>(2 * kRoomyPoints)};
  EXPECT_TRUE(PostProcessCompleteOrganOrPruneLesionContour(
      kOrgan.data(), 4, set.points.data(), set.pointCounts.data(), n, 100, 100, completeOrgan,
      completeOrgan ? out.points.data() : nullptr, completeOrgan ? out.pointCounts.data() : nullptr,
      completeOrgan ? nullptr : out.points.data(),
      completeOrgan ? nullptr : out.pointCounts.data()));
  // The counts are not trimmed, so in pruning mode position i still stands for lesion i. A count
  // of 0 adds nothing to the total.
  size_t total = 0;
  for (const int32_t count : out.pointCounts) {
    total += static_cast<size_t>(count);
  }
  out.points.resize(2 * total);
  return out;
}

TEST(CppWrapperOrganLesion, GivesTheChosenModesOutput) {
  // The first piece overlaps the organ in columns 50 to 59. The second begins at column 75, beyond
  // the organ, and touches only the first piece.
  const ContourSet pieces = SetOf({Square(50, 30, 79, 49), Square(75, 35, 89, 44)});
  // One lesion straddles the organ's lower right corner, one lies apart from it and one lies
  // wholly inside.
  const ContourSet lesions =
      SetOf({Square(50, 50, 69, 69), Square(80, 80, 90, 90), Square(30, 30, 39, 39)});
  for (const auto& [set, completeOrgan] :
       {std::pair{pieces, true}, std::pair{lesions, false}, std::pair{ContourSet{}, true}}) {
    SCOPED_TRACE(completeOrgan);
    const ContourSet expected = OrganOrLesionsDirectly(set, completeOrgan);
    const ContourSet out =
        quorbel::PostProcessCompleteOrganOrPruneLesionContour(kOrgan, set, 100, 100, completeOrgan);
    EXPECT_EQ(out.pointCounts, expected.pointCounts);
    EXPECT_EQ(out.points, expected.points);
  }
  // The organ outside the image: false, so an Error.
  EXPECT_THROW(quorbel::PostProcessCompleteOrganOrPruneLesionContour(Square(200, 200, 210, 210),
                                                                     lesions, 100, 100, false),
               quorbel::Error);
}

// The wrap on a 100 x 100 canvas; a staircase triangle's replacing outline has more points than
// the triangle.
const std::vector<int32_t> kOuter = Square(10, 10, 60, 60);
const std::vector<int32_t> kInner = Square(20, 20, 30, 30);
const std::vector<int32_t> kTriangle{10, 10, 90, 10, 10, 70};
const std::vector<int32_t> kInTriangle = Square(15, 15, 25, 25);
// Shares no pixel with kOuter, which ends at column and row 60, so this contour takes no part in a
// wrap.
const std::vector<int32_t> kApart = Square(70, 70, 90, 90);

// Gives the expected contours by calling the C function on buffers far larger than any replacing
// outline here, then cutting each one to the count reported.
std::vector<quorbel::WrapContour> WrapDirectly(const std::vector<std::vector<int32_t>>& contours) {
  std::vector<std::vector<int32_t>> buffers;
  std::vector<ContourWrapEntry> entries;
  for (const std::vector<int32_t>& contour : contours) {
    buffers.push_back(contour);
    // The resize may move the storage, so it has to come before the entries take their data
    // pointers in the next loop. The added coordinates are zero and lie beyond the entry's point
    // count.
    buffers.back().resize(2 * kRoomyPoints);
  }
  for (size_t i = 0; i < contours.size(); ++i) {
    // State 7 is neither of the values a wrap writes, 1 for an absorbed contour and 2 for a
    // replaced one, so an entry left alone is recognisable.
    entries.push_back({7, static_cast<int32_t>(contours[i].size() / 2), buffers[i].data()});
  }
  EXPECT_TRUE(
      PostProcessContourWrap(entries.data(), static_cast<int32_t>(entries.size()), 100, 100));
  std::vector<quorbel::WrapContour> wrapped;
  for (size_t i = 0; i < contours.size(); ++i) {
    // An absorbed contour reports 0 points, so its expected points are empty even though its
    // buffer still holds coordinates.
    buffers[i].resize(2 * static_cast<size_t>(entries[i].pointCount));
    wrapped.push_back({entries[i].wrapState, buffers[i]});
  }
  return wrapped;
}

TEST(CppWrapperWrap, GrowsABufferToTheReplacingOutline) {
  const std::vector<std::vector<std::vector<int32_t>>> cases{
      {kOuter, kInner, kApart},
      {kTriangle, kInTriangle},
      {kOuter, Square(15, 15, 50, 50),
       kInner},  // nested: the middle one is replaced, then absorbed
  };
  for (const std::vector<std::vector<int32_t>>& contours : cases) {
    const std::vector<quorbel::WrapContour> expected = WrapDirectly(contours);
    for (const bool roomy : {false, true}) {
      SCOPED_TRACE(roomy);
      std::vector<quorbel::WrapContour> wrapped;
      for (const std::vector<int32_t>& contour : contours) {
        wrapped.push_back({7, contour});
        if (roomy) {
          // Reserving changes the capacity but not the size, so the contour passed in is the same
          // in both rounds and only the need to grow differs.
          wrapped.back().points.reserve(2 * kRoomyPoints);
        }
      }
      quorbel::PostProcessContourWrap(wrapped, 100, 100);
      ASSERT_EQ(wrapped.size(), expected.size());
      for (size_t i = 0; i < wrapped.size(); ++i) {
        EXPECT_EQ(wrapped[i].wrapState, expected[i].wrapState) << i;
        EXPECT_EQ(wrapped[i].points, expected[i].points) << i;
      }
    }
  }
  // Checks the premise of the test: if the triangle's outline did not exceed its 6 input
  // coordinates, the round without extra room would never need a larger buffer.
  EXPECT_GT(WrapDirectly({kTriangle, kInTriangle})[0].points.size(), kTriangle.size());
}

// The zero canvas side makes the call fail. States and points must then be as they were passed in,
// although this pair would wrap on a valid canvas.
TEST(CppWrapperWrap, AFailureThrowsAndLeavesTheContours) {
  std::vector<quorbel::WrapContour> wrapped{{7, kOuter}, {7, kInner}};
  EXPECT_THROW(quorbel::PostProcessContourWrap(wrapped, 0, 100), quorbel::Error);
  EXPECT_EQ(wrapped[0].wrapState, 7);
  EXPECT_EQ(wrapped[0].points, kOuter);
  EXPECT_EQ(wrapped[1].points, kInner);
}

TEST(CppWrapperImageMask, GivesTheCCallsImage) {
  const ContourSet set = SetOf({Square(2, 2, 5, 5), Square(8, 1, 9, 9)});
  const ImageInfo info{12, 10, 0, 3};
  std::vector<uint8_t> expected(12 * 10 * 3), image(12 * 10 * 3);
  // Both images start from the same varied bytes, because the function draws into an existing
  // image; a pixel changed or cleared by mistake then shows. The values repeat after 256 of the
  // 360 bytes.
  for (size_t i = 0; i < image.size(); ++i) {
    expected[i] = image[i] = static_cast<uint8_t>(i);
  }
  ASSERT_TRUE(GenMaskOnImageAccordingToContours(expected.data(), &info, 2, set.pointCounts.data(),
                                                set.points.data(), 1));
  quorbel::GenMaskOnImageAccordingToContours(image, info, set, 1);
  EXPECT_EQ(image, expected);
  // The buffer of 360 bytes is longer than the 12 * 10 * 2 = 240 this description needs, so the
  // exception comes from the refused channel count and not from a short view.
  EXPECT_THROW(quorbel::GenMaskOnImageAccordingToContours(image, {12, 10, 0, 2}, set, 1),
               quorbel::Error);
}

// Views that are too short give std::invalid_argument, which keeps a caller's wrong sizes apart
// from a quorbel::Error for a call that failed.
TEST(CppWrapper, RefusesViewsShorterThanTheirCounts) {
  ContourSet shortSet = SetOf({Square(2, 2, 5, 5)});
  shortSet.pointCounts[0] = 5;  // one point more than the set holds
  std::vector<uint8_t> image(12 * 10);
  const std::vector<std::function<void()>> calls{
      [&] { quorbel::PostProcessContourMerge(shortSet, kOne, kHalf, kZero, 64, 40, 3); },
      [&] { quorbel::PostProcessContourShortestDistanceAndIouIos(shortSet, kOrgan, 64, 40, true); },
      [&] {
        // The 120 image bytes are exactly right for 12 x 10 with one channel, so the set's missing
        // point is the only fault in this call.
        quorbel::GenMaskOnImageAccordingToContours(image, {12, 10, 0, 1}, shortSet, 0);
      },
      [&] {
        // Here the set is empty and the image is what falls short: three channels need 360 bytes
        // and it has 120.
        quorbel::GenMaskOnImageAccordingToContours(image, {12, 10, 0, 3}, {}, 0);
      },
      [&] {
        // A 4 x 4 map needs 16 values, one more than given.
        quorbel::PostProcessOneMaskForSemanticSeg(std::vector<float>(15), Scaled(4, 4), 0.5f,
                                                  {-1, -1, -1, -1, 1});
      },
      [&] { quorbel::PostProcessCompleteOrganOrPruneLesionContour(kOddLength, {}, 9, 9, true); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_THROW(calls[i](), std::invalid_argument) << i;
  }
}

}  // namespace
