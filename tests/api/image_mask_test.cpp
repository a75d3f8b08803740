// GenMaskOnImageAccordingToContours through the C interface.
#include <array>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorbel.h"

namespace {

using Points = std::vector<std::array<int32_t, 2>>;
using KeepMap = std::vector<std::string>;  // per row: '#' pixel kept, '.' pixel zeroed

// Right and bottom are corner pixels, not past-the-end positions, so Square(1, 1, 2, 2) stands for
// a 2 x 2 block. The corners must stay in this order round the outline.
Points Square(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// An image whose every byte is non-zero and differs from its neighbours, with its ImageInfo.
class TestImage {
 public:
  TestImage(int32_t width, int32_t height, int32_t channels)
      : info_{width, height, -12345, channels}, original_(ByteCount(width, height, channels)) {
    for (size_t i = 0; i < original_.size(); ++i) {
      // The values run from 1 to 251 and start again (i = 250 gives 251, i = 251 gives 1), so no
      // byte starts at 0 and a zeroed pixel can't pass for a kept one.
      original_[i] = static_cast<uint8_t>(1 + i % 251);
    }
    bytes_ = original_;
  }

  ImageInfo& info() { return info_; }
  bool Untouched() const { return bytes_ == original_; }

  void* data() { return bytes_.data(); }

  // Hands the arguments on unchanged, so tests can pass null arrays and negative counts that Call
  // can't build. The call works on bytes_ in place, and the checks then compare it with original_.
  bool CallRaw(int32_t contourCount, const int32_t* pointCounts, const int32_t* points,
               int32_t morphIterations) {
    return GenMaskOnImageAccordingToContours(bytes_.data(), &info_, contourCount, pointCounts,
                                             points, morphIterations);
  }

  // Flattens the contours into one count per contour and one run of x, y values: {{}, {{2, 1}}}
  // becomes counts {0, 1} and points {2, 1}.
  bool Call(const std::vector<Points>& contours, int32_t morphIterations) {
    std::vector<int32_t> pointCounts;
    std::vector<int32_t> points;
    for (const Points& contour : contours) {
      pointCounts.push_back(static_cast<int32_t>(contour.size()));
      for (const auto& [x, y] : contour) {
        points.push_back(x);
        points.push_back(y);
      }
    }
    return CallRaw(static_cast<int32_t>(contours.size()), pointCounts.data(), points.data(),
                   morphIterations);
  }

  // '#' where every channel kept its value, '.' where every channel is 0, '?' otherwise.
  KeepMap Kept() const {
    // Needs a positive width and height, because a negative one would turn into a huge unsigned
    // size here.
    KeepMap rows(static_cast<size_t>(info_.height), std::string(info_.width, '?'));
    for (int32_t y = 0; y < info_.height; ++y) {
      for (int32_t x = 0; x < info_.width; ++x) {
        // Rows are packed without padding: in a 4-wide, 3-channel image pixel (2, 1) starts at
        // byte (1 * 4 + 2) * 3 = 18.
        rows[y][x] = PixelState(static_cast<size_t>(y * info_.width + x) * info_.channels);
      }
    }
    return rows;
  }

 private:
  // Sizes that hold no pixels still get 16 bytes, so the data pointer isn't null and Untouched has
  // bytes to compare.
  static size_t ByteCount(int32_t width, int32_t height, int32_t channels) {
    return width > 0 && height > 0 && channels > 0 ? static_cast<size_t>(width) * height * channels
                                                   : 16;
  }

  // A pixel with only some channels zeroed, or with a changed non-zero value, ends as '?'. No
  // expected map contains that mark, so such a pixel fails the comparison.
  char PixelState(size_t first) const {
    bool kept = true;
    bool zeroed = true;
    for (int32_t c = 0; c < info_.channels; ++c) {
      kept = kept && bytes_[first + c] == original_[first + c];
      zeroed = zeroed && bytes_[first + c] == 0;
    }
    return kept ? '#' : zeroed ? '.' : '?';
  }

  ImageInfo info_;
  // Stays as the constructor filled it; only bytes_ is given to the call.
  std::vector<uint8_t> original_;
  std::vector<uint8_t> bytes_;
};

struct MaskCase {
  // Becomes part of the GoogleTest test name, so it must be unique and hold only letters, digits
  // and underscores.
  std::string name;
  int32_t channels;
  std::vector<Points> contours;
  // Positive grows the region, negative shrinks it, one pixel a step: 2 turns a single pixel into
  // a 5 x 5 square.
  int32_t morphIterations;
  // Needs at least one row, since the width is read from the first, and all rows must be equally
  // long.
  KeepMap kept;  // also gives the image size
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MaskCase.
void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << c.name;
}

class MaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, KeepsPixelsInsideRegionsAndZeroesTheRest) {
  const MaskCase& c = GetParam();
  TestImage image(static_cast<int32_t>(c.kept[0].size()), static_cast<int32_t>(c.kept.size()),
                  c.channels);
  ASSERT_TRUE(image.Call(c.contours, c.morphIterations));
  EXPECT_EQ(image.Kept(), c.kept);
}

const KeepMap kAllKept4x4 = {"####", "####", "####", "####"};
const KeepMap kNoneKept4x4 = {"....", "....", "....", "...."};
const KeepMap kCentreKept4x4 = {"....", ".##.", ".##.", "...."};
// Every pixel of this block touches the background, so one shrinking step removes it all, while
// one growing step reaches all four image edges.
const Points kCentre4x4 = Square(1, 1, 2, 2);
// Covers columns 0 to 2 of 6. Only column 2 borders the background, so one shrinking step leaves
// columns 0 and 1.
const Points kLeftHalf6x4Contour = Square(0, 0, 2, 3);

// Pixels beyond the image edge don't count as background when shrinking. A region that fills the
// image therefore survives even INT32_MIN steps, while one with any background left wears away.
// INT32_MIN also has no positive counterpart in int32_t.
INSTANTIATE_TEST_SUITE_P(
    Regions, MaskTest,
    testing::Values(
        MaskCase{"Block", 3, {kCentre4x4}, 0, kCentreKept4x4},
        MaskCase{"BlockGrownCoversImage", 3, {kCentre4x4}, 1, kAllKept4x4},
        MaskCase{"BlockShrunkAway", 3, {kCentre4x4}, -1, kNoneKept4x4},
        MaskCase{"FourChannels", 4, {kCentre4x4}, 0, kCentreKept4x4},
        MaskCase{"OneChannel", 1, {kCentre4x4}, 0, kCentreKept4x4},
        MaskCase{"GrowthIsSquare",
                 1,
                 {{{3, 3}}},
                 2,
                 {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}},
        MaskCase{"BorderContourDoesNotShrink",
                 3,
                 {Square(0, 0, 4, 3)},
                 -1,
                 {"#####", "#####", "#####", "#####"}},
        MaskCase{"EdgeDoesNotWearRegion",
                 1,
                 {kLeftHalf6x4Contour},
                 -1,
                 {"##....", "##....", "##....", "##...."}},
        MaskCase{"InnerContourCutsNoHole",
                 1,
                 {Square(1, 1, 4, 4), Square(2, 2, 3, 3)},
                 0,
                 {"......", ".####.", ".####.", ".####.", ".####.", "......"}},
        MaskCase{"OverlappingContoursJoin",
                 1,
                 {Square(0, 0, 2, 1), Square(1, 1, 3, 2)},
                 0,
                 {"###.", "####", ".###", "...."}},
        MaskCase{"TwoPointsKeepSegment",
                 1,
                 {{{0, 0}, {3, 3}}},
                 0,
                 {"#....", ".#...", "..#..", "...#.", "....."}},
        MaskCase{"OnePointKeepsPixel", 1, {{{2, 1}}}, 0, {"....", "..#.", "....", "...."}},
        MaskCase{"ContourOutsideKeepsNothing", 3, {Square(10, 10, 20, 20)}, 0, kNoneKept4x4},
        MaskCase{"ContourPartlyOutsideIsClipped",
                 1,
                 {Square(-2, -2, 1, 1)},
                 0,
                 {"##..", "##..", "....", "...."}},
        MaskCase{"NoContoursKeepNothing", 3, {}, 0, kNoneKept4x4},
        MaskCase{"NoContoursGrownKeepNothing", 3, {}, 5, kNoneKept4x4},
        MaskCase{
            "EmptyContourDrawsNothing", 1, {{}, {{2, 1}}}, 0, {"....", "..#.", "....", "...."}},
        MaskCase{"MostStepsGrowPixelOverImage", 3, {{{2, 1}}}, INT32_MAX, kAllKept4x4},
        MaskCase{"MostNegativeStepsKeepFullImage", 3, {Square(0, 0, 3, 3)}, INT32_MIN, kAllKept4x4},
        MaskCase{"MostNegativeStepsEmptyPartialRegion",
                 1,
                 {kLeftHalf6x4Contour},
                 INT32_MIN,
                 {"......", "......", "......", "......"}},
        MaskCase{"ManyStepsEmptyPartialRegion",
                 1,
                 {kLeftHalf6x4Contour},
                 -1000000,
                 {"......", "......", "......", "......"}}),
    [](const testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

// The flat contour set of the failure cases: the square (1, 1)-(2, 2), then a bad count.
const int32_t kPointCounts[] = {4, -1};
// Holds only the four points of the first count. With a contour count of 1 the set is valid, so a
// refusal must come from the argument under test.
const int32_t kPoints[] = {1, 1, 2, 1, 2, 2, 1, 2};

TEST(ImageMask, NegativeContourCountKeepsNothing) {
  TestImage image(4, 4, 3);
  // A count below zero acts like no contours: the null arrays are accepted, the growing step has
  // nothing to grow, and the call succeeds with every pixel zeroed.
  ASSERT_TRUE(image.CallRaw(-3, nullptr, nullptr, 1));
  EXPECT_EQ(image.Kept(), kNoneKept4x4);
}

TEST(ImageMaskFailures, RefusedChannelCountsLeaveImageUntouched) {
  for (const int32_t channels : {0, 2, 5, -1, INT32_MIN}) {
    TestImage image(4, 4, channels);
    EXPECT_FALSE(image.CallRaw(1, kPointCounts, kPoints, 0)) << channels;
    EXPECT_TRUE(image.Untouched()) << channels;
  }
}

TEST(ImageMaskFailures, BadArgumentsLeaveImageUntouched) {
  TestImage image(4, 4, 3);
  // Called directly because CallRaw always passes the image's own buffer and info.
  EXPECT_FALSE(
      GenMaskOnImageAccordingToContours(image.data(), nullptr, 1, kPointCounts, kPoints, 0));
  EXPECT_FALSE(
      GenMaskOnImageAccordingToContours(nullptr, &image.info(), 1, kPointCounts, kPoints, 0));
  // Null arrays are refused here because a contour count of 1 needs them.
  EXPECT_FALSE(image.CallRaw(1, nullptr, kPoints, 0));
  EXPECT_FALSE(image.CallRaw(1, kPointCounts, nullptr, 0));
  // The first contour is already in the region mask when the second one's count is refused.
  EXPECT_FALSE(image.CallRaw(2, kPointCounts, kPoints, 0));
  // One check serves all five calls, as none of them may change a byte.
  EXPECT_TRUE(image.Untouched());
}

TEST(ImageMaskFailures, ImageWithoutPixelsIsRefused) {
  // The pair {-2, -3} has a positive product, so a test of width times height alone would let it
  // through; INT32_MIN times 4 doesn't fit in 32 bits.
  for (const auto& [width, height] : {std::pair{0, 4}, {4, 0}, {-2, -3}, {INT32_MIN, 4}}) {
    TestImage image(width, height, 3);
    EXPECT_FALSE(image.CallRaw(1, kPointCounts, kPoints, 0)) << width << " x " << height;
    EXPECT_TRUE(image.Untouched()) << width << " x " << height;
  }
}

}  // namespace
