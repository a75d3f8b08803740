// Filling into a window of a canvas: the window gets exactly the canvas's pixels when its sides
// lie on the canvas edge or beyond every point, and a fill never leaves its points' bounds.
#include "contour_exchange/polygon_window_fill.hpp"

#include <climits>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "contour_exchange/contour_mask.hpp"

namespace quorbel {
namespace {

// Random polygons on and around a canvas: simple and self-intersecting, 1 to 12 points, some
// vertices far off the canvas (up to the ends of the int32 range in x).
Contour RandomPolygon(std::mt19937& rng, int width, int height) {
  auto between = [&](int64_t low, int64_t high) {
    return static_cast<int>(low +
                            static_cast<int64_t>(rng() % static_cast<uint64_t>(high - low + 1)));
  };
  const int n = between(1, 12);
  const int reach = between(0, 3) == 0 ? 200 : 20;
  Contour polygon;
  for (int k = 0; k < n; ++k) {
    cv::Point p(between(-reach, width + reach), between(-reach, height + reach));
    if (between(0, 15) == 0) {
      p.x = between(0, 1) == 0 ? between(INT_MIN, INT_MIN + 50) : between(INT_MAX - 50, INT_MAX);
    }
    if (between(0, 15) == 0) {
      p.y = between(-5000, 5000);
    }
    polygon.push_back(p);
  }
  return polygon;
}

TEST(FillPolygonInWindow, GivesTheCanvasPixelsInWindowsAroundTheContour) {
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    const int width = 1 + static_cast<int>(rng() % 90), height = 1 + static_cast<int>(rng() % 90);
    const Contour polygon = RandomPolygon(rng, width, height);
    cv::Mat canvas = cv::Mat::zeros(height, width, CV_8UC1);
    FillPolygon(canvas, polygon, cv::Scalar(255));
    const PointBounds bounds = BoundsOfContour(polygon);
    const cv::Rect tight = CanvasWindow(bounds, 0, canvas.size());
    // Nothing is filled outside the points' bounds.
    ASSERT_EQ(cv::countNonZero(canvas), tight.empty() ? 0 : cv::countNonZero(canvas(tight)))
        << "case " << i;
    for (const int margin : {0, 1, 7, 14}) {
      const cv::Rect window = CanvasWindow(bounds, margin, canvas.size());
      if (window.empty()) {
        continue;
      }
      cv::Mat part = cv::Mat::zeros(window.size(), CV_8UC1);
      FillPolygonInWindow(part, window.tl(), polygon, cv::Scalar(255));
      ASSERT_EQ(cv::countNonZero(part != canvas(window)), 0)
          << "case " << i << ", margin " << margin;
    }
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

}  // namespace
}  // namespace quorbel
