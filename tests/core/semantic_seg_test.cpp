// The map-to-image mapping of the semantic-segmentation pass.
#include <gtest/gtest.h>

#include <cstdint>

#include "semantic_seg/semantic_seg.hpp"

namespace quorbel::semantic_seg {
namespace {

MaskGeometry XMapping(int32_t maskRoiLeft, int32_t maskRoiWidth, int32_t roiLeft,
                      int32_t roiWidth) {
  MaskGeometry g{};
  g.roiLeft = roiLeft;
  g.roiWidth = roiWidth;
  g.maskRoiLeft = maskRoiLeft;
  g.maskRoiWidth = maskRoiWidth;
  g.roiHeight = 1;
  g.maskRoiHeight = 1;
  return g;
}

TEST(RegionMapping, ScalesClampsOffsetsAndTruncates) {
  struct Case {
    MaskGeometry geometry;
    int32_t x, expected;
  };
  const MaskGeometry letterbox = XMapping(10, 100, 50, 200);
  const Case cases[] = {
      {letterbox, 5, 50},                // clamped at 0 before the offset
      {letterbox, 10, 50},               // the content's first column
      {letterbox, 60, 150},              // scaled by 2
      {letterbox, 110, 250},             // lands on roiLeft + roiWidth, not one less
      {letterbox, 200, 250},             // clamped at roiWidth
      {XMapping(0, 10, 0, 129), 1, 12},  // 12.9 truncates to 12
      {XMapping(0, 10, 0, 10), 7, 7},    // identity
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegionMapping(c.geometry).Map({c.x, 0}).x, c.expected) << c.x;
  }
}

TEST(RegionMapping, DegenerateGeometriesSaturateInsteadOfOverflowing) {
  // A zero-width map region makes the scale infinite; huge offsets leave the int32 range.
  EXPECT_EQ(RegionMapping(XMapping(0, 0, 0, 100)).Map({5, 0}).x, 100);
  EXPECT_EQ(TruncateToInt32(3e9f), INT32_MAX);
  EXPECT_EQ(TruncateToInt32(-3e9f), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(-12.9f), -12);
  EXPECT_EQ(TruncateToInt32(0.0f / 0.0f), 0);
}

TEST(AreaWithinBounds, BothBoundsInclusive) {
  EXPECT_TRUE(AreaWithinBounds(100, 100, 100));
  EXPECT_FALSE(AreaWithinBounds(99, 100, -1));
  EXPECT_FALSE(AreaWithinBounds(1, -1, 0));
  EXPECT_TRUE(AreaWithinBounds(1, -1, -1));
}

}  // namespace
}  // namespace quorbel::semantic_seg
