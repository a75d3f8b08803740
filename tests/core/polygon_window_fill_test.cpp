// Filling a polygon into a window of a canvas: the window gets exactly the canvas's pixels when it
// holds the points' rectangle clipped to the canvas, since a fill never leaves that rectangle.
// cv::fillPoly on the whole canvas is the oracle. Also the scratch fill that the windows of a
// sequence of regions share.
#include "windows/canvas_window.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "fills/polygon_fill.hpp"
#include "semantic_seg/scratch_fill.hpp"
#include "semantic_seg/zeroed_bytes.hpp"
#include "support/row_extents.hpp"

namespace quorbel {
namespace {

// The polygon filled with 255 into a zero canvas of `size` by cv::fillPoly itself.
cv::Mat FillPolyOnCanvas(const Contour& polygon, cv::Size size) {
  cv::Mat canvas = cv::Mat::zeros(size, CV_8UC1);
  if (!polygon.empty()) {
    const cv::Point* points = polygon.data();
    const int count = static_cast<int>(polygon.size());
    cv::fillPoly(canvas, &points, &count, 1, cv::Scalar(255), cv::LINE_8, 0);
  }
  return canvas;
}

// The claims the windowed fill rests on, for one polygon: the whole-canvas fill has no pixel
// outside PolygonFillBounds, and FillPolygon into each window (one that holds those bounds and
// lies within the canvas), moved by the window's origin, gives the whole-canvas pixels there.
void ExpectWindowFillsMatch(const Contour& polygon, cv::Size canvasSize,
                            const std::vector<cv::Rect>& windows) {
  const cv::Mat whole = FillPolyOnCanvas(polygon, canvasSize);
  const cv::Rect bounds = PolygonFillBounds(polygon, canvasSize);
  ASSERT_EQ(cv::countNonZero(whole), bounds.empty() ? 0 : cv::countNonZero(whole(bounds)))
      << "fill outside its bounds";
  for (const cv::Rect& window : windows) {
    if (window.empty()) {
      continue;
    }
    cv::Mat part = cv::Mat::zeros(window.size(), CV_8UC1);
    FillPolygon(part, polygon, cv::Scalar(255), -window.tl());
    ASSERT_EQ(cv::countNonZero(part != whole(window)), 0) << "window " << window;
  }
}

struct BoundsCase {
  std::string name;
  Contour contour;
  cv::Size canvas;
  cv::Rect bounds;
};

void PrintTo(const BoundsCase& c, std::ostream* out) {
  *out << c.name;
}

class PolygonFillBoundsCases : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(PolygonFillBoundsCases, IsThePointsRectangleClippedToTheCanvas) {
  const BoundsCase& c = GetParam();
  EXPECT_EQ(PolygonFillBounds(c.contour, c.canvas), c.bounds);
  ExpectWindowFillsMatch(c.contour, c.canvas, {c.bounds, cv::Rect(cv::Point(0, 0), c.canvas)});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonFillBoundsCases,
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
        BoundsCase{"WhollyLeft", {{-5, 3}, {-1, 8}}, {10, 10}, {}},
        BoundsCase{"WhollyBelow", {{2, 10}, {30, 40}}, {10, 10}, {}},
        BoundsCase{"Beside", {{12, 0}, {15, 3}, {12, 9}}, {10, 10}, {}},
        BoundsCase{"ExtremeX", {{INT_MIN, 2}, {INT_MAX, 5}, {4, 7}}, {10, 10}, {0, 2, 10, 6}},
        BoundsCase{"ExtremeBelow", {{1, 1}, {8, INT_MAX}, {3, INT_MAX}}, {10, 10}, {1, 1, 8, 9}},
        BoundsCase{"CornerToInt32Max", {{9, 9}, {INT_MAX, INT_MAX}}, {10, 10}, {9, 9, 1, 1}},
        BoundsCase{"SinglePixelCanvas", {{-3, -1}, {2, 0}, {0, 4}}, {1, 1}, {0, 0, 1, 1}},
        BoundsCase{"EmptyCanvas", {{0, 0}, {3, 0}, {0, 3}}, {0, 5}, {}}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) { return info.param.name; });

// Random polygons on and around a canvas: simple, self-intersecting and degenerate ones of 1 to
// 12 points, some with horizontal edges, many reaching past the canvas on some sides (so that long
// slanted edges are clipped at its edges), some with a vertex far to the side (up to the ends of
// the int32 range) or far below, or a few thousand rows above.
Contour RandomPolygon(std::mt19937& rng, cv::Size canvas) {
  auto between = [&](int64_t low, int64_t high) {
    return static_cast<int32_t>(low + static_cast<int64_t>(rng() % uint64_t(high - low + 1)));
  };
  const int32_t reach = between(0, 3) == 0 ? 200 : 20;
  Contour polygon(static_cast<size_t>(between(1, 12)));
  for (size_t k = 0; k < polygon.size(); ++k) {
    cv::Point& p = polygon[k];
    if (between(0, 2) == 0) {
      p = {between(-2, canvas.width + 1), between(-2, canvas.height + 1)};
    } else {
      p = {between(-reach, canvas.width + reach), between(-reach, canvas.height + reach)};
    }
    switch (between(0, 19)) {
      case 0:
        p.x = between(0, 1) == 0 ? between(INT_MIN, INT_MIN + 50) : between(INT_MAX - 50, INT_MAX);
        break;
      case 1:
        p.y = between(-5000, 100000);
        break;
      case 2:
        p.y = k > 0 ? polygon[k - 1].y : p.y;  // a horizontal edge
        break;
      default:
        break;
    }
  }
  return polygon;
}

TEST(PolygonWindowFill, GivesTheWholeCanvasPixelsOnRandomPolygons) {
  std::mt19937 rng(11);
  for (int i = 0; i < 4000; ++i) {
    const cv::Size canvas(1 + static_cast<int>(rng() % 90), 1 + static_cast<int>(rng() % 90));
    const Contour polygon = RandomPolygon(rng, canvas);
    const PointBounds bounds = BoundsOfContour(polygon);
    // The tight window, windows grown by margins, and the tight window joined with a random part
    // of the canvas.
    std::vector<cv::Rect> windows;
    for (const int32_t margin : {0, 1, 7, 14}) {
      windows.push_back(CanvasWindow(bounds, margin, canvas));
    }
    const int left = static_cast<int>(rng() % canvas.width);
    const int top = static_cast<int>(rng() % canvas.height);
    const cv::Rect part(left, top, 1 + static_cast<int>(rng() % (canvas.width - left)),
                        1 + static_cast<int>(rng() % (canvas.height - top)));
    if (!windows.front().empty()) {
      windows.push_back(windows.front() | part);
    }
    SCOPED_TRACE("case " + std::to_string(i));
    ExpectWindowFillsMatch(polygon, canvas, windows);
    if (HasFatalFailure()) {
      return;
    }
  }
}

// One scratch fill for a sequence of polygons of varying sizes, as the semantic segmentation uses
// it: each fill gives StraightRunFill's pixels in a window that was all zero, the rows' tight
// extents and the count, whatever the fills before it left.
TEST(ScratchFill, GivesPolygonFillsPixelsInAWindowClearedOfTheLastFill) {
  std::mt19937 rng(29);
  ScratchFill scratch;
  StraightRunFill fill;
  int filled = 0;
  for (int i = 0; i < 3000 && filled < 1500; ++i) {
    const cv::Size canvas(1 + static_cast<int>(rng() % 120), 1 + static_cast<int>(rng() % 120));
    const Contour polygon = RandomPolygon(rng, canvas);
    const PointBounds bounds = BoundsOfContour(polygon);
    if (bounds.right - bounds.left > 400 || bounds.bottom - bounds.top > 400) {
      continue;  // a window holds every point
    }
    const int margin = static_cast<int>(rng() % 3);
    const cv::Point origin(static_cast<int>(bounds.left) - margin,
                           static_cast<int>(bounds.top) - margin);
    const cv::Size size(static_cast<int>(bounds.right - bounds.left) + 1 + 2 * margin,
                        static_cast<int>(bounds.bottom - bounds.top) + 1 + 2 * margin);
    const uint8_t value = i % 2 == 0 ? 1 : 255;
    cv::Mat expected = cv::Mat::zeros(size, CV_8UC1);
    fill.Fill(expected, polygon, value, -origin);

    const cv::Mat& window = scratch.Fill(polygon, origin, size, value);
    ASSERT_EQ(window.size(), size) << "case " << i;
    ASSERT_EQ(cv::countNonZero(window != expected), 0) << "case " << i;
    ASSERT_EQ(scratch.Extents(), test_support::TightExtents(expected)) << "case " << i;
    ASSERT_EQ(scratch.CountPixels(), cv::countNonZero(expected)) << "case " << i;
    ++filled;
  }
  EXPECT_EQ(filled, 1500);
}

// A polygon whose edges all run along rows or columns: 1 to 8 random corners, each joined to the
// next by a horizontal then a vertical edge, with rows drawn from a few so that some are shared
// and the bands between them are tall. Self-crossing, doubling back and zero-length edges occur.
Contour RandomUprightPolygon(std::mt19937& rng) {
  const int rows[] = {0, 1, 2, 90, 91, 300, 301};
  Contour corners(1 + rng() % 8);
  for (cv::Point& corner : corners) {
    corner = {static_cast<int>(rng() % 12), rows[rng() % 7]};
  }
  Contour polygon;
  for (size_t k = 0; k < corners.size(); ++k) {
    polygon.push_back(corners[k]);
    polygon.emplace_back(corners[(k + 1) % corners.size()].x, corners[k].y);
  }
  return polygon;
}

// Both forms of the scratch fill, forced in turn on the same scratch, give StraightRunFill's
// pixels, the rows' tight extents and the count: on upright polygons in windows with and without
// margins (the bands' form) and on slanted ones (which it declines).
TEST(ScratchFill, BothFormsGiveTheSameWindowExtentsAndCount) {
  std::mt19937 rng(31);
  ScratchFill scratch;
  StraightRunFill fill;
  for (int i = 0; i < 600; ++i) {
    const Contour polygon =
        i % 3 == 2 ? RandomPolygon(rng, cv::Size(12, 302)) : RandomUprightPolygon(rng);
    const PointBounds bounds = BoundsOfContour(polygon);
    if (bounds.left < 0 || bounds.top < 0 || bounds.right >= 12 || bounds.bottom >= 302) {
      continue;  // a window holds every point
    }
    const int margin = i % 2;
    const cv::Point origin(static_cast<int>(bounds.left) - margin,
                           static_cast<int>(bounds.top) - margin);
    const cv::Size size(static_cast<int>(bounds.right - bounds.left) + 1 + 2 * margin,
                        static_cast<int>(bounds.bottom - bounds.top) + 1 + 2 * margin);
    cv::Mat expected = cv::Mat::zeros(size, CV_8UC1);
    fill.Fill(expected, polygon, 255, -origin);
    for (const Form form : {Form::kFast, Form::kPlain}) {
      const cv::Mat& window = scratch.Fill(polygon, origin, size, 255, form);
      ASSERT_EQ(cv::countNonZero(window != expected), 0) << "case " << i;
      ASSERT_EQ(scratch.Extents(), test_support::TightExtents(expected)) << "case " << i;
      ASSERT_EQ(scratch.CountPixels(), cv::countNonZero(expected)) << "case " << i;
    }
  }
}

TEST(ScratchFill, FillsInBandsOnlyUprightPolygonsOfFewPointsForTheirRows) {
  struct Case {
    Contour merged;
    int32_t rows;
    Form form, runs;
  };
  const Contour column = {{1, 1}, {1, 500}};
  const Contour upright = {{0, 0}, {4, 0}, {4, 9}, {2, 9}, {2, 20}, {0, 20}};
  const Contour slanted = {{0, 0}, {4, 0}, {3, 500}};
  const Case cases[] = {
      {column, 502, Form::kChosen, Form::kFast},  {column, 8, Form::kChosen, Form::kPlain},
      {column, 8, Form::kFast, Form::kFast},      {column, 502, Form::kPlain, Form::kPlain},
      {upright, 24, Form::kChosen, Form::kPlain}, {upright, 25, Form::kFast, Form::kFast},
      {upright, 25, Form::kChosen, Form::kFast},  {slanted, 502, Form::kFast, Form::kPlain},
      {{}, 502, Form::kFast, Form::kPlain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScratchFillForm(c.merged, c.rows, c.form), c.runs)
        << c.merged.size() << " points, " << c.rows << " rows";
  }
}

TEST(CanvasWindow, GrowsTheBoundsAndClipsThemToTheCanvas) {
  struct Case {
    PointBounds bounds;
    int32_t margin;
    cv::Rect window;
  };
  const cv::Size canvas(100, 50);
  const Case cases[] = {
      {{10, 20, 30, 40}, 0, {10, 20, 21, 21}},
      {{10, 20, 30, 40}, 14, {0, 6, 45, 44}},
      {{-5, -5, 120, 60}, 1, {0, 0, 100, 50}},
      {{99, 49, 99, 49}, 3, {96, 46, 4, 4}},
      {{101, 10, 140, 20}, 1, {}},  // one column short of the canvas
      {{101, 10, 140, 20}, 2, {99, 8, 1, 15}},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 14, {0, 0, 100, 50}},
      {{}, 5, {}},  // no points
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanvasWindow(c.bounds, c.margin, canvas), c.window)
        << c.bounds.left << " " << c.bounds.top << " " << c.bounds.right << " " << c.bounds.bottom;
  }
  EXPECT_EQ(CanvasWindow({0, 0, 10, 10}, 0, cv::Size(0, 5)), cv::Rect());
}

TEST(PointBounds, HoldsContoursSpanningTheWholeInt32Range) {
  const PointBounds bounds = BoundsOfContour({{INT32_MIN, 5}, {INT32_MAX, -3}, {0, INT32_MAX}});
  EXPECT_EQ(bounds.left, INT32_MIN);
  EXPECT_EQ(bounds.right, INT32_MAX);
  EXPECT_EQ(bounds.top, -3);
  EXPECT_EQ(bounds.bottom, INT32_MAX);
  EXPECT_TRUE(BoundsOfContour({}).Empty());
}

TEST(ScratchMask, GivesAZeroImageOfEachSizeAlsoAfterUse) {
  ScratchMask scratch;
  cv::Mat first = scratch.Zeroed(cv::Size(6, 5));
  first.setTo(7);
  for (const cv::Size size : {cv::Size(3, 2), cv::Size(6, 5), cv::Size(9, 9)}) {
    const cv::Mat mask = scratch.Zeroed(size);
    EXPECT_TRUE(mask.isContinuous());
    EXPECT_EQ(mask.type(), CV_8UC1);
    EXPECT_EQ(mask.size(), size);
    EXPECT_EQ(cv::countNonZero(mask), 0) << size;
    scratch.Zeroed(size).setTo(9);
  }
}

// Buffers small and large (mapped where the system offers it) are all zero whatever the one before
// held; a preferred size the system refuses falls back to the size asked for, and a size it
// refuses too throws and leaves no buffer.
TEST(ZeroedBytes, IsAllZeroAtEachSizeAndFallsBackToTheSizeAskedFor) {
  const auto allZero = [](const ZeroedBytes& buffer) {
    return std::all_of(buffer.Data(), buffer.Data() + buffer.Size(),
                       [](uint8_t byte) { return byte == 0; });
  };
  constexpr size_t kRefused = SIZE_MAX / 2;
  struct Case {
    size_t bytes, preferred, atLeast;
  };
  const Case cases[] = {{100, 0, 100},          {100, 300, 300},
                        {5 << 20, 0, 5 << 20},  {5 << 20, 9 << 20, 9 << 20},
                        {3000, kRefused, 3000}, {6 << 20, kRefused, 6 << 20}};
  ZeroedBytes buffer;
  for (const bool hugePages : {false, true}) {
    for (const Case& c : cases) {
      buffer.Replace(c.bytes, c.preferred, hugePages);
      ASSERT_GE(buffer.Size(), c.atLeast) << c.bytes << " " << c.preferred << " " << hugePages;
      ASSERT_LT(buffer.Size(), c.atLeast + (size_t{2} << 20)) << c.bytes << " " << c.preferred;
      EXPECT_TRUE(allZero(buffer)) << c.bytes << " " << c.preferred << " " << hugePages;
      std::fill(buffer.Data(), buffer.Data() + buffer.Size(), uint8_t{7});
    }
  }
  for (const size_t refused : {kRefused, SIZE_MAX}) {
    EXPECT_THROW(buffer.Replace(refused, 0, true), std::bad_alloc);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
  }
}

}  // namespace
}  // namespace quorbel
