// Filling a contour over its bounding rectangle only: the same pixels as a fill of the whole
// canvas, which leaves everything outside that rectangle untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/contour_mask.hpp"
#include "contour_exchange/polygon_window_fill.hpp"

namespace quorbel {
namespace {

TEST(PolygonFillBounds, ClipsTheBoundingRectangleToTheCanvas) {
  const cv::Size canvas(20, 10);
  struct Row {
    Contour contour;
    cv::Rect expected;
  };
  const std::vector<Row> rows = {
      {{}, cv::Rect()},
      {{{3, 4}}, cv::Rect(3, 4, 1, 1)},
      {{{3, 4}, {7, 2}, {5, 9}}, cv::Rect(3, 2, 5, 8)},
      {{{-5, -5}, {25, 15}}, cv::Rect(0, 0, 20, 10)},
      {{{-5, 3}, {-1, 8}}, cv::Rect()},   // wholly left of the canvas
      {{{2, 10}, {30, 40}}, cv::Rect()},  // wholly below it
      {{{19, 9}, {INT_MAX, INT_MAX}}, cv::Rect(19, 9, 1, 1)},
      {{{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}}, cv::Rect(0, 0, 20, 10)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PolygonFillBounds(row.contour, canvas), row.expected);
  }
  EXPECT_TRUE(PolygonFillBounds({{1, 1}}, cv::Size(0, 5)).empty());
}

Contour RandomPolygon(std::mt19937& rng, cv::Size canvas, int32_t reach) {
  auto between = [&](int32_t low, int32_t high) {
    return static_cast<int32_t>(low + static_cast<int64_t>(rng() % (uint64_t(high - low) + 1)));
  };
  Contour contour(static_cast<size_t>(between(1, 9)));
  for (cv::Point& p : contour) {
    const bool far = between(0, 2) == 0;
    p.x = far ? between(-reach, canvas.width + reach) : between(-2, canvas.width + 1);
    p.y = far ? between(-reach, canvas.height + reach) : between(-2, canvas.height + 1);
  }
  return contour;
}

// Random polygons, many with vertices far off the canvas so that their edges are clipped at all
// four sides: filled over their clipped bounding rectangle, or over a larger rectangle inside the
// canvas, they give the pixels that a fill of the whole canvas gives.
TEST(FillPolygonInWindow, DrawsThePixelsOfAWholeCanvasFill) {
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    const cv::Size canvas(static_cast<int>(1 + rng() % 40), static_cast<int>(1 + rng() % 40));
    const int32_t reach = i % 10 == 0 ? 5000 : 60;
    const Contour contour = RandomPolygon(rng, canvas, reach);
    cv::Mat whole = cv::Mat::zeros(canvas, CV_8UC1);
    FillPolygon(whole, contour, cv::Scalar(255, 0, 0, 0));

    const cv::Rect bounds = PolygonFillBounds(contour, canvas);
    cv::Mat outside = whole.clone();
    if (!bounds.empty()) {
      outside(bounds).setTo(0);
    }
    ASSERT_EQ(cv::countNonZero(outside), 0) << "case " << i;
    if (bounds.empty()) {
      continue;
    }

    // A larger region: the bounds grown by a random margin on each side, kept on the canvas.
    const int left = std::max(0, bounds.x - static_cast<int>(rng() % 4));
    const int top = std::max(0, bounds.y - static_cast<int>(rng() % 4));
    const int right = std::min(canvas.width, bounds.br().x + static_cast<int>(rng() % 4));
    const int bottom = std::min(canvas.height, bounds.br().y + static_cast<int>(rng() % 4));
    for (const cv::Rect& region : {bounds, cv::Rect(left, top, right - left, bottom - top)}) {
      cv::Mat part = cv::Mat::zeros(region.size(), CV_8UC1);
      FillPolygonInWindow(part, region.tl(), contour, cv::Scalar(255, 0, 0, 0));
      ASSERT_EQ(cv::countNonZero(part != whole(region)), 0) << "case " << i;
    }
  }
}

TEST(FillPolygonInWindow, EmptyContourDrawsNothing) {
  cv::Mat region = cv::Mat::zeros(4, 4, CV_8UC1);
  FillPolygonInWindow(region, cv::Point(2, 2), Contour(), cv::Scalar(1));
  EXPECT_EQ(cv::countNonZero(region), 0);
}

TEST(ScratchMask, GivesAZeroImageOfEachSizeOverOneBuffer) {
  ScratchMask scratch;
  cv::Mat first = scratch.Zeroed(cv::Size(6, 5));
  first.setTo(7);
  const cv::Mat smaller = scratch.Zeroed(cv::Size(3, 2));
  EXPECT_EQ(smaller.data, first.data) << "a smaller mask reuses the buffer";
  EXPECT_TRUE(smaller.isContinuous());
  EXPECT_EQ(smaller.size(), cv::Size(3, 2));
  EXPECT_EQ(cv::countNonZero(smaller), 0);
  const cv::Mat larger = scratch.Zeroed(cv::Size(9, 9));
  EXPECT_EQ(larger.size(), cv::Size(9, 9));
  EXPECT_EQ(cv::countNonZero(larger), 0);
}

}  // namespace
}  // namespace quorbel
