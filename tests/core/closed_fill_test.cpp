// The closing of fills in a window of bits against cv::fillPoly and cv::morphologyEx on the whole
// canvas, and the test whether a fill lies within runs.
#include "contour_wrap/closed_fill.hpp"

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace quorbel {
namespace {

using Rng = std::mt19937;

int32_t Between(Rng& rng, int64_t low, int64_t high) {
  return static_cast<int32_t>(low + static_cast<int64_t>(rng() % uint64_t(high - low + 1)));
}

// Vertices near a canvas of `size`, some beyond its edges; now and then a single point, a line
// along a row or a column, or a vertex far to the left or right.
Contour RandomPolygon(Rng& rng, cv::Size size) {
  Contour points(static_cast<size_t>(Between(rng, 1, 9)));
  const int reach = Between(rng, 0, 12);
  for (cv::Point& p : points) {
    p = {Between(rng, -reach, size.width - 1 + reach),
         Between(rng, -reach, size.height - 1 + reach)};
  }
  switch (Between(rng, 0, 9)) {
    case 0:
      points.resize(1);
      break;
    case 1:
      for (cv::Point& p : points) {
        p.y = points.front().y;
      }
      break;
    case 2:
      for (cv::Point& p : points) {
        p.x = points.front().x;
      }
      break;
    case 3:
      points.front().x = rng() % 2 == 0 ? INT32_MIN : INT32_MAX;
      break;
    default:
      break;
  }
  return points;
}

cv::Mat ClosedOnCanvas(const std::vector<const Contour*>& polygons, cv::Size size, int radius) {
  cv::Mat canvas = cv::Mat::zeros(size, CV_8UC1);
  for (const Contour* polygon : polygons) {
    const cv::Point* points = polygon->data();
    const int count = static_cast<int>(polygon->size());
    cv::fillPoly(canvas, &points, &count, 1, cv::Scalar(255), cv::LINE_8, 0);
  }
  const cv::Mat square =
      cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
  cv::morphologyEx(canvas, canvas, cv::MORPH_CLOSE, square, cv::Point(-1, -1), 1,
                   cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  return canvas;
}

cv::Mat Painted(const RowRunImage& runs) {
  cv::Mat image = cv::Mat::zeros(runs.Height(), runs.Width(), CV_8UC1);
  PaintRuns(runs, image, cv::Point(0, 0), 255);
  return image;
}

// Canvases narrower and wider than a word of bits and a few words, radii that are and are not one
// less than a power of two, up to a square that spans the canvas; one polygon or two.
TEST(FillClosing, MatchesFillPolyThenMorphologyExClose) {
  Rng rng(17);
  for (int i = 0; i < 1500; ++i) {
    const int widths[] = {1, 63, 64, 65, 128, Between(rng, 2, 150)};
    const cv::Size size(widths[Between(rng, 0, 5)], Between(rng, 1, 90));
    const int radii[] = {
        0, 1, 2, 3, 4, 7, 8, Between(rng, 9, 40), std::max(size.width, size.height)};
    const int radius = radii[Between(rng, 0, 8)];
    const Contour first = RandomPolygon(rng, size), second = RandomPolygon(rng, size);
    std::vector<const Contour*> polygons = {&first};
    PointBounds bounds = BoundsOfContour(first);
    if (rng() % 3 == 0) {
      polygons.push_back(&second);
      bounds.Add(BoundsOfContour(second));
    }
    FillClosing closing(size, radius);
    const RowRunImage closed = polygons.size() == 1 ? closing.Close({&first}, bounds)
                                                    : closing.Close({&first, &second}, bounds);
    ASSERT_EQ(closed.Width(), size.width);
    ASSERT_EQ(closed.Height(), size.height);
    const cv::Mat expected = ClosedOnCanvas(polygons, size, radius);
    ASSERT_EQ(cv::countNonZero(Painted(closed) != expected), 0)
        << "case " << i << ", " << size << ", radius " << radius;
  }
}

TEST(FillClosing, ReusesItsBufferAcrossWindowsOfEverySize) {
  // One closing after another, larger and smaller, each as a fresh one gives it.
  FillClosing reused(cv::Size(100, 80), 7);
  const std::vector<Contour> polygons = {{{40, 30}, {60, 30}, {50, 50}},
                                         {{0, 0}, {99, 0}, {99, 79}, {0, 79}},
                                         {{10, 70}},
                                         {{200, 200}, {210, 200}, {205, 210}},
                                         {{20, 10}, {30, 10}, {30, 20}, {20, 20}}};
  for (const Contour& polygon : polygons) {
    FillClosing fresh(cv::Size(100, 80), 7);
    const PointBounds bounds = BoundsOfContour(polygon);
    EXPECT_EQ(cv::countNonZero(Painted(reused.Close({&polygon}, bounds)) !=
                               Painted(fresh.Close({&polygon}, bounds))),
              0);
  }
}

TEST(FillLiesWithin, EveryFilledPixelMustBeSet) {
  // The runs: the 11 x 11 square at (10, 10), on row 21 columns 10 to 15, and on row 30 columns
  // 5 to 9 and 12 to 14.
  RowRunImage runs(40, 40, 10, 21);
  const auto setRow = [&](int y, std::vector<ColumnRun> row) {
    const size_t first = runs.StartRow();
    for (const ColumnRun& run : row) {
      runs.Append(run);
    }
    runs.FinishRow(y, first);
  };
  for (int y = 10; y <= 20; ++y) {
    setRow(y, {{10, 21}});
  }
  setRow(21, {{10, 16}});
  setRow(30, {{5, 10}, {12, 15}});

  struct Case {
    Contour polygon;
    bool within;
  };
  const Case cases[] = {
      {{{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true},  // the whole square
      {{{12, 12}, {18, 15}, {12, 18}}, true},
      // Its rectangle reaches past row 21's run, its fill does not.
      {{{10, 10}, {20, 10}, {10, 21}}, true},
      {{{10, 10}, {20, 10}, {16, 21}}, false},
      {{{10, 10}, {21, 10}, {20, 20}}, false},  // one column past the right side
      {{{15, 9}, {20, 20}, {10, 20}}, false},   // its tip one row above
      {{{5, 30}, {9, 30}}, true},
      {{{12, 30}, {14, 30}}, true},
      {{{5, 30}, {14, 30}}, false},  // across the gap of the row's two runs
      {{{4, 30}}, false},
      {{{9, 30}}, true},
      {{{11, 30}}, false},
      {{{15, 30}}, false},
      {{{0, 35}}, false},                      // a row without runs
      {{{60, 60}, {70, 60}, {70, 70}}, true},  // nothing of it on the canvas
      {{}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillLiesWithin(c.polygon, runs), c.within) << cv::Mat(c.polygon).t();
  }
}

}  // namespace
}  // namespace quorbel
