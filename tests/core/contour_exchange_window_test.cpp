// Windowed fills and pixel counts, checked against the whole-canvas operations they stand in for.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/contour_mask.hpp"
#include "contour_exchange/mask_pixel_count.hpp"
#include "contour_exchange/polygon_window_fill.hpp"
#include "differential/differential_support.hpp"

namespace quorbel {
namespace {

// The extremes make the width of a point rectangle, kMax - kMin + 1, too large for 32 bits, so the
// cases using them catch bounds computed in int before clipping.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Reads the values as x, y pairs. Testing k + 1 < size, not k < size - 1, keeps an empty vector
// from wrapping the unsigned size; an odd value at the end is dropped.
Contour ToContour(const std::vector<int32_t>& flat) {
  Contour contour;
  for (size_t k = 0; k + 1 < flat.size(); k += 2) {
    contour.emplace_back(flat[k], flat[k + 1]);
  }
  return contour;
}

// The contour filled with 1 into a zero canvas of the given size, the whole-canvas way.
cv::Mat WholeCanvasFill(const Contour& contour, cv::Size canvasSize) {
  // The value 1 matches the windowed fills below, so the two can be compared byte for byte as well
  // as by count.
  cv::Mat canvas = cv::Mat::zeros(canvasSize, CV_8UC1);
  FillPolygon(canvas, contour, cv::Scalar(1, 0, 0, 0));
  return canvas;
}

// Size and type are compared first because the loop reads b with a's extents. Access through at()
// follows the row step, so a window into a larger image, whose rows are not contiguous, compares
// correctly. It reads one byte per pixel, which suits the CV_8UC1 masks passed here.
bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) {
    return false;
  }
  for (int y = 0; y < a.rows; ++y) {
    for (int x = 0; x < a.cols; ++x) {
      if (a.at<uint8_t>(y, x) != b.at<uint8_t>(y, x)) {
        return false;
      }
    }
  }
  return true;
}

// Checks the claims the windowed fill rests on for one contour: the whole-canvas fill has no
// pixel outside PolygonFillBounds, and a fill into that window, or into a larger window of the
// canvas, gives the whole-canvas pixels there.
void ExpectWindowFillMatches(const Contour& contour, cv::Size canvasSize, const cv::Rect& larger) {
  const cv::Mat whole = WholeCanvasFill(contour, canvasSize);
  const cv::Rect bounds = PolygonFillBounds(contour, canvasSize);
  // Intersecting with the canvas must change nothing, which proves the bounds lie inside it. This
  // has to be an ASSERT: whole(bounds) below throws for a rectangle that leaves the canvas.
  ASSERT_EQ(bounds & cv::Rect(cv::Point(0, 0), canvasSize), bounds);
  if (bounds.empty()) {
    EXPECT_EQ(cv::countNonZero(whole), 0);
    return;
  }
  // If the count within the bounds equals the count over the canvas, no set pixel can lie outside
  // them.
  EXPECT_EQ(cv::countNonZero(whole(bounds)), cv::countNonZero(whole)) << "fill outside its bounds";
  // The union of two rectangles inside the canvas stays inside it and still contains the bounds,
  // so both windows are valid to cut from the whole fill.
  for (const cv::Rect& window : {bounds, bounds | larger}) {
    cv::Mat windowFill = cv::Mat::zeros(window.size(), CV_8UC1);
    // The contour keeps its canvas coordinates; the window's top left corner tells the fill where
    // the window lies.
    FillPolygonInWindow(windowFill, window.tl(), contour, cv::Scalar(1, 0, 0, 0));
    EXPECT_TRUE(SameBytes(windowFill, whole(window))) << "window " << window;
  }
}

// The bounds are x, y, width and height, while contour points are inclusive pixels. A segment from
// (1, 8) to (6, 2) therefore spans 6 columns and 7 rows, not 5 and 6.
struct BoundsCase {
  std::string name;
  Contour contour;
  cv::Size canvas;
  cv::Rect bounds;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const BoundsCase& c, std::ostream* out) {
  *out << c.name;
}

class FillBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(FillBounds, IsThePointsRectangleClippedToTheCanvas) {
  const BoundsCase& c = GetParam();
  EXPECT_EQ(PolygonFillBounds(c.contour, c.canvas), c.bounds);
  // Passing the full canvas as the larger window makes the second fill cover the whole canvas.
  ExpectWindowFillMatches(c.contour, c.canvas, cv::Rect(cv::Point(0, 0), c.canvas));
}

// Worked example: PastRightAndBottom has x from 4 to 31 and y from 5 to 22. Clipped to the last
// pixel, 9, that leaves columns 4..9 and rows 5..9, so 6 by 5. A rectangle with nothing left after
// clipping is expected as the all-zero Rect.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillBounds,
    ::testing::Values(
        BoundsCase{"NoPoints", {}, {10, 10}, {}},
        BoundsCase{"OnePoint", {{3, 4}}, {10, 10}, {3, 4, 1, 1}},
        BoundsCase{"OnePointOff", {{10, 4}}, {10, 10}, {}},
        BoundsCase{"Segment", {{1, 8}, {6, 2}}, {10, 10}, {1, 2, 6, 7}},
        BoundsCase{"Inside", {{2, 3}, {7, 3}, {5, 8}}, {10, 10}, {2, 3, 6, 6}},
        BoundsCase{"PastLeftAndTop", {{-40, -3}, {6, 1}, {2, 9}}, {10, 10}, {0, 0, 7, 10}},
        BoundsCase{"PastRightAndBottom", {{4, 5}, {31, 7}, {6, 22}}, {10, 10}, {4, 5, 6, 5}},
        BoundsCase{
            "AroundTheCanvas", {{-5, -5}, {20, -5}, {20, 20}, {-5, 20}}, {10, 10}, {0, 0, 10, 10}},
        BoundsCase{"Beside", {{12, 0}, {15, 3}, {12, 9}}, {10, 10}, {}},
        BoundsCase{"ExtremeX", {{kMin, 2}, {kMax, 5}, {4, 7}}, {10, 10}, {0, 2, 10, 6}},
        BoundsCase{"ExtremeBelow", {{1, 1}, {8, kMax}, {3, kMax}}, {10, 10}, {1, 1, 8, 9}},
        BoundsCase{"SinglePixelCanvas", {{-3, -1}, {2, 0}, {0, 4}}, {1, 1}, {0, 0, 1, 1}},
        BoundsCase{"EmptyCanvas", {{0, 0}, {3, 0}, {0, 3}}, {0, 5}, {}}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) { return info.param.name; });

TEST(FillPolygonInWindow, GivesTheWholeCanvasPixelsOnGeneratedPolygons) {
  // Random, star-like, self-intersecting and degenerate polygons, many reaching off the canvas
  // on some sides, with long slanted edges clipped at the canvas edge.
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    // A fresh generator per seed lets a failing polygon be reproduced from the seed in the trace
    // alone.
    differential::Rng rng(seed);
    const cv::Size canvas(differential::RandomSide(rng), differential::RandomSide(rng));
    Contour contour = ToContour(differential::RandomContour(rng, canvas.width, canvas.height));
    // The empty check comes first because the index range below would otherwise end at -1.
    if (!contour.empty() && rng.Chance(20)) {
      // A vertex far away, on a side where the fill does not have to walk the rows between.
      cv::Point& far =
          contour[static_cast<size_t>(rng.Between(0, static_cast<int32_t>(contour.size()) - 1))];
      // One coordinate is kept and the other replaced, so the vertex goes far left, far right or
      // far below, but not far above.
      far = rng.Chance(50) ? cv::Point(rng.Chance(50) ? -100000 : 100000, far.y)
                           : cv::Point(far.x, 100000);
    }
    const int32_t left = rng.Between(0, canvas.width - 1), top = rng.Between(0, canvas.height - 1);
    const cv::Rect larger(left, top, rng.Between(1, canvas.width - left),
                          rng.Between(1, canvas.height - top));
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectWindowFillMatches(contour, canvas, larger);
    // An ASSERT in the helper leaves only the helper, so the loop has to stop itself at the first
    // failing seed.
    if (HasFailure()) {
      return;
    }
  }
}

TEST(MaskPixelCount, MatchesCountNonZeroAndOverlapMasksOnWindows) {
  // Values 0, 1, 2 and 255, so the saturated sum and "above 1" matter; windows are not
  // continuous in memory.
  differential::Rng rng(7);
  for (int round = 0; round < 200; ++round) {
    const cv::Size size(rng.Between(1, 70), rng.Between(1, 40));
    cv::Mat first(size, CV_8UC1), second(size, CV_8UC1);
    for (cv::Mat* mask : {&first, &second}) {
      const int density = rng.Between(0, 100);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          // If pixels are counted where the sum is above 1, a 2 over a 0 counts just like a 1 over
          // a 1, and 255 + 1 must saturate at 255 rather than wrap to 0.
          const uint8_t value = rng.Chance(90) ? 1 : (rng.Chance(50) ? 2 : 255);
          mask->at<uint8_t>(y, x) = rng.Chance(density) ? value : 0;
        }
      }
    }
    const int32_t left = rng.Between(0, size.width - 1), top = rng.Between(0, size.height - 1);
    const cv::Rect window(left, top, rng.Between(1, size.width - left),
                          rng.Between(1, size.height - top));
    // The full rectangle gives contiguous rows; a narrower window leaves gaps between them.
    for (const cv::Rect& part : {cv::Rect(cv::Point(0, 0), size), window}) {
      cv::Mat sum;
      const MaskOverlap overlap = OverlapMasks(first(part), second(part), sum);
      EXPECT_EQ(CountSetPixels(first(part)), cv::countNonZero(first(part)));
      EXPECT_EQ(CountOverlapPixels(first(part), second(part)), overlap.intersectionCount);
    }
  }
}

TEST(MaskPixelCount, RefusesOtherImages) {
  const cv::Mat mask = cv::Mat::zeros(4, 5, CV_8UC1);
  EXPECT_THROW(CountSetPixels(cv::Mat::zeros(4, 5, CV_16UC1)), std::invalid_argument);
  EXPECT_THROW(CountOverlapPixels(mask, cv::Mat::zeros(4, 5, CV_8UC3)), std::invalid_argument);
  // Both masks have 20 pixels, so comparing totals instead of rows and columns would miss this
  // mismatch.
  EXPECT_THROW(CountOverlapPixels(mask, cv::Mat::zeros(5, 4, CV_8UC1)), std::invalid_argument);
  // A default Mat has type CV_8UC1 and no pixels, so it counts as 0 and is not refused.
  EXPECT_EQ(CountSetPixels(cv::Mat()), 0);
}

}  // namespace
}  // namespace quorbel
