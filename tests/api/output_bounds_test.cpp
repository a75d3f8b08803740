// The header's worst-case output bounds, on the worst shapes at hand and on the degenerate
// geometries that once put points outside the ROI box: each output array is exactly as large as
// its bound says and ends at an inaccessible page, so any write past the bound faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "quorbel.h"
#include "support/guard_page.hpp"

namespace {

using quorbel::test_support::GuardPageArray;

// A probability map of 0.9 at the listed pixels and 0 elsewhere.
struct Map {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> values;

  Map(int32_t w, int32_t h)
      : width(w), height(h), values(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f) {}
  void Set(int32_t x, int32_t y) { values[static_cast<size_t>(y) * width + x] = 0.9f; }
};

MaskGeometry IdentityGeometry(const Map& map) {
  return {map.height, map.width, map.height, map.width, 0,          0,
          map.height, map.width, 0,          0,         map.height, map.width};
}

// A row along the top with a one-pixel tooth hanging from every other column.
Map Comb(int32_t width, int32_t height) {
  Map map(width, height);
  for (int32_t x = 0; x < width; ++x) {
    map.Set(x, 0);
    for (int32_t y = 1; x % 2 == 0 && y < height; ++y) {
      map.Set(x, y);
    }
  }
  return map;
}

// A one-pixel square spiral, walls two pixels apart, winding inwards from the outer ring.
Map Spiral(int32_t side) {
  Map map(side, side);
  int32_t left = 0, top = 0, right = side - 1, bottom = side - 1;
  int32_t x = 0, y = 0;
  map.Set(x, y);
  while (left <= right && top <= bottom) {
    for (; x < right; ++x)
      map.Set(x + 1, y);
    top += 2;
    if (top > bottom)
      break;
    for (; y < bottom; ++y)
      map.Set(x, y + 1);
    right -= 2;
    if (left > right)
      break;
    for (; x > left; --x)
      map.Set(x - 1, y);
    bottom -= 2;
    if (top > bottom)
      break;
    for (; y > top; --y)
      map.Set(x, y - 1);
    left += 2;
  }
  return map;
}

Map Diagonal(int32_t side) {
  Map map(side, side);
  for (int32_t i = 1; i < side - 1; ++i) {
    map.Set(i, i);
  }
  return map;
}

// Single pixels two apart in both directions: every one a region of its own.
Map Dots(int32_t side) {
  Map map(side, side);
  for (int32_t y = 0; y < side; y += 2) {
    for (int32_t x = 0; x < side; x += 2) {
      map.Set(x, y);
    }
  }
  return map;
}

Map Row(int32_t width, int32_t from, int32_t to) {
  Map map(width, 1);
  for (int32_t x = from; x <= to; ++x) {
    map.Set(x, 0);
  }
  return map;
}

struct SemanticSegCase {
  std::string name;
  Map map;
  MaskGeometry geometry;
  ContourAreaFilter filter;
  int64_t pointsWritten;
};

std::vector<SemanticSegCase> SemanticSegCases() {
  constexpr int32_t kFar = (1 << 30) + 64;
  std::vector<SemanticSegCase> cases;
  // maskRoiWidth 0: map column 0 becomes NaN and lands at x = 0, the rest at roiLeft + roiWidth,
  // so the 121-pixel row from 0 to 120 lies mostly outside the ROI's 21 columns.
  const Map row = Row(20, 0, 9);
  cases.push_back(
      {"NaN mapping", row, {1, 20, 1, 200, 0, 100, 1, 20, 0, 0, 1, 0}, {-1, -1, -1, -1, 1}, 240});
  // roiLeft 2^30 + 64 rounds to 2^30 in float32, and the far end to 2^30 + 128: the row of 129
  // pixels starts 64 columns before the ROI.
  const Map ten = Row(10, 0, 9);
  cases.push_back({"float rounding far right",
                   ten,
                   {1, 10, 1, kFar + 192, 0, kFar, 0, 100, 0, 0, 1, 10},
                   {-1, -1, -1, -1, 1},
                   256});
  const Map comb = Comb(32, 16);
  cases.push_back({"comb", comb, IdentityGeometry(comb), {-1, -1, -1, -1, 1}, 511});
  const Map spiral = Spiral(31);
  cases.push_back({"spiral", spiral, IdentityGeometry(spiral), {-1, -1, -1, -1, 1}, 990});
  const Map diagonal = Diagonal(32);
  cases.push_back({"diagonal line", diagonal, IdentityGeometry(diagonal), {-1, -1, -1, -1, 1}, 58});
  // With maxImageArea 1 the bound is one point a region: met exactly.
  const Map dots = Dots(16);
  cases.push_back({"dots", dots, IdentityGeometry(dots), {-1, -1, -1, 1, 64}, 64});
  // Every region squeezed onto the same pixels: the bound is per contour.
  cases.push_back({"dots on one spot",
                   dots,
                   {16, 16, 4, 4, 1, 1, 1, 1, 0, 0, 16, 16},
                   {-1, -1, -1, -1, 64},
                   64});
  return cases;
}

TEST(OutputBoundsTest, SemanticSegPointsStayWithinTheBound) {
  for (const SemanticSegCase& c : SemanticSegCases()) {
    SCOPED_TRACE(c.name);
    const uint64_t bound = QuorbelSemanticSegPointsBound(&c.geometry, &c.filter);
    ASSERT_GE(bound, static_cast<uint64_t>(c.pointsWritten));
    GuardPageArray<int32_t> points(2 * bound);
    std::vector<int32_t> pointCounts(static_cast<size_t>(c.filter.maxContours), -1);
    std::vector<float> scores(pointCounts.size(), -1.0f);
    ASSERT_TRUE(PostProcessOneMaskForSemanticSeg(c.map.values.data(), &c.geometry, 0.5f, &c.filter,
                                                 pointCounts.data(), points.Data(), scores.data()));
    EXPECT_EQ(std::accumulate(pointCounts.begin(), pointCounts.end(), int64_t{0}), c.pointsWritten);
  }
}

// The degenerate geometries put more points out than the ROI box could hold: the old rule,
// (roiWidth + 1) x (roiHeight + 1) pixels at two points each, would have been overrun.
TEST(OutputBoundsTest, DegenerateGeometriesOutgrowTheRoiBox) {
  for (const SemanticSegCase& c : SemanticSegCases()) {
    if (c.name == "NaN mapping" || c.name == "float rounding far right") {
      const int64_t box = (int64_t{c.geometry.roiWidth} + 1) * (int64_t{c.geometry.roiHeight} + 1);
      EXPECT_GT(c.pointsWritten, 2 * box) << c.name;
    }
  }
}

// A zigzag one pixel thin: a step right, then a step down and right, so the outline turns at
// every pixel and CHAIN_APPROX_SIMPLE keeps them all. As a polygon it runs out along the pixels
// and back.
std::vector<int32_t> Zigzag(int32_t rows) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < rows; ++i) {
    out.insert(out.end(), {2 * i, i, 2 * i + 1, i});
  }
  for (int32_t i = rows - 1; i >= 0; --i) {
    out.insert(out.end(), {2 * i + 1, i, 2 * i, i});
  }
  return out;
}

// The bar along the top row and a one-pixel tooth down from every other column, as lines.
struct CombPieces {
  std::vector<int32_t> bar = {0, 0, 31, 0};
  std::vector<int32_t> points;
  std::vector<int32_t> counts;
  CombPieces() {
    for (int32_t x = 0; x < 32; x += 2) {
      points.insert(points.end(), {x, 0, x, 15});
      counts.push_back(2);
    }
  }
};

TEST(OutputBoundsTest, OrganOutlineStaysWithinTheBound) {
  const CombPieces comb;
  const std::vector<int32_t> stairs = Zigzag(15);
  const struct {
    std::string name;
    std::vector<int32_t> organ;
    const CombPieces* pieces;
    int32_t pointsWritten;
  } cases[] = {{"comb", comb.bar, &comb, 64}, {"zigzag", stairs, nullptr, 58}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t bound = QuorbelOrganOutPointsBound(32, 32);
    GuardPageArray<int32_t> points(2 * bound);
    int32_t written = -1;
    const int32_t setCount = c.pieces ? static_cast<int32_t>(c.pieces->counts.size()) : 0;
    ASSERT_TRUE(PostProcessCompleteOrganOrPruneLesionContour(
        c.organ.data(), static_cast<int32_t>(c.organ.size() / 2),
        c.pieces ? c.pieces->points.data() : nullptr, c.pieces ? c.pieces->counts.data() : nullptr,
        setCount, 32, 32, 1, points.Data(), &written, nullptr, nullptr));
    EXPECT_EQ(written, c.pointsWritten);
  }
}

TEST(OutputBoundsTest, LesionOutlinesStayWithinTheBound) {
  // Three copies of the zigzag, each clipped to an organ that covers the whole image.
  const std::vector<int32_t> organ = {0, 0, 31, 0, 31, 31, 0, 31};
  const std::vector<int32_t> stairs = Zigzag(15);
  std::vector<int32_t> lesions;
  for (int i = 0; i < 3; ++i) {
    lesions.insert(lesions.end(), stairs.begin(), stairs.end());
  }
  const auto stairPoints = static_cast<int32_t>(stairs.size() / 2);
  const int32_t counts[] = {stairPoints, stairPoints, stairPoints};
  const uint64_t bound = QuorbelLesionOutPointsBound(32, 32, 3);
  EXPECT_EQ(bound, 3u * (32 * 32 + 32 + 32 - 1));
  GuardPageArray<int32_t> points(2 * bound);
  std::vector<int32_t> written(3, -1);
  ASSERT_TRUE(PostProcessCompleteOrganOrPruneLesionContour(organ.data(), 4, lesions.data(), counts,
                                                           3, 32, 32, 0, nullptr, nullptr,
                                                           points.Data(), written.data()));
  EXPECT_EQ(written, (std::vector<int32_t>{58, 58, 58}));
}

TEST(OutputBoundsTest, WrapOutlineStaysWithinTheBound) {
  // A comb whose teeth stand 17 columns apart, wider than the closing bridges, around a square in
  // its spine.
  std::vector<int32_t> comb = {0, 0, 63, 0, 63, 63};
  for (int32_t x = 62; x > 0; x -= 18) {
    comb.insert(comb.end(), {x, 63, x, 20, x - 17, 20, x - 17, 63});
  }
  comb.insert(comb.end(), {0, 63});
  const uint64_t bound = QuorbelContourWrapPointsBound(64, 64);
  GuardPageArray<int32_t> outer(2 * bound);
  std::copy(comb.begin(), comb.end(), outer.Data());
  std::vector<int32_t> inner = {20, 5, 30, 5, 30, 10, 20, 10};
  ContourWrapEntry entries[] = {{0, static_cast<int32_t>(comb.size() / 2), outer.Data()},
                                {0, 4, inner.data()}};
  ASSERT_TRUE(PostProcessContourWrap(entries, 2, 64, 64));
  EXPECT_EQ(entries[0].wrapState, 2);
  EXPECT_EQ(entries[0].pointCount, 22);
}

}  // namespace
