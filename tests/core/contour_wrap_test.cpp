// The contour wrap's internal operations where they hold more than the export shows.
#include "contour_wrap/contour_wrap.hpp"

#include <climits>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace quorbel::contour_wrap {
namespace {

TEST(RectStrictlyEncloses, NeedsOnePixelToSpareOnEverySide) {
  const BoundingRect outer{10, 10, 51, 51};  // columns and rows 10 to 60
  EXPECT_TRUE(RectStrictlyEncloses(outer, {11, 11, 49, 49}));
  EXPECT_FALSE(RectStrictlyEncloses(outer, {10, 11, 49, 49}));
  EXPECT_FALSE(RectStrictlyEncloses(outer, {11, 10, 49, 49}));
  EXPECT_FALSE(RectStrictlyEncloses(outer, {11, 11, 50, 49}));
  EXPECT_FALSE(RectStrictlyEncloses(outer, {11, 11, 49, 50}));
  EXPECT_FALSE(RectStrictlyEncloses(outer, outer));
}

TEST(RectStrictlyEncloses, FarEdgesBeyondInt32CompareCorrectly) {
  // x + width exceeds INT32_MAX for both rectangles; in 32 bits the sums would wrap.
  const BoundingRect outer{INT32_MAX - 100, INT32_MAX - 100, 200, 200};
  EXPECT_TRUE(RectStrictlyEncloses(outer, {INT32_MAX - 50, INT32_MAX - 50, 60, 60}));
  EXPECT_FALSE(RectStrictlyEncloses(outer, {INT32_MAX - 50, INT32_MAX - 50, 160, 60}));
}

TEST(RectStrictlyEncloses, EmptyContourHasEmptyRectangle) {
  EXPECT_EQ(cv::boundingRect(Contour{}), cv::Rect(0, 0, 0, 0));
  const BoundingRect empty = BoundingRectOf(BoundsOfContour(Contour{}));
  EXPECT_EQ(empty, BoundingRect{});
  EXPECT_TRUE(RectStrictlyEncloses({-1, -1, 3, 3}, empty));
  EXPECT_FALSE(RectStrictlyEncloses(empty, BoundingRect{}));
}

// cv::boundingRect's rectangle wherever its int width and height hold, and the true one beyond.
TEST(BoundingRectOf, IsCvBoundingRectWithoutItsOverflow) {
  const Contour narrow = {{-5, 7}, {INT32_MAX - 6, -3}, {0, 9}};  // INT32_MAX columns
  const cv::Rect opencv = cv::boundingRect(narrow);
  EXPECT_EQ(BoundingRectOf(BoundsOfContour(narrow)),
            (BoundingRect{opencv.x, opencv.y, opencv.width, opencv.height}));
  const Contour widest = {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}};
  EXPECT_EQ(BoundingRectOf(BoundsOfContour(widest)),
            (BoundingRect{INT32_MIN, INT32_MIN, int64_t{1} << 32, int64_t{1} << 32}));
}

// Records what WrapContours reports, per entry: 0 untouched, 1 absorbed, 2 wrapping.
class RecordingSink final : public WrapResultSink {
 public:
  explicit RecordingSink(size_t count) : states(count, 0), outlines(count) {}
  void MarkAbsorbed(int32_t index) override { states[static_cast<size_t>(index)] = 1; }
  void MarkWrapping(int32_t index) override { states[static_cast<size_t>(index)] = 2; }
  void ReplacePoints(int32_t index, const Contour& outline) override {
    outlines[static_cast<size_t>(index)] = outline;
  }

  std::vector<int> states;
  ContourList outlines;
};

// The closed outline of a contour the way the straightforward pass makes it: filled on a whole
// canvas, closed with the 15 x 15 square, first outer contour.
std::optional<Contour> ClosedOutlineOnCanvas(const Contour& contour, cv::Size canvas) {
  cv::Mat filled = cv::Mat::zeros(canvas, CV_8UC1);
  const cv::Point* points = contour.data();
  const int count = static_cast<int>(contour.size());
  cv::fillPoly(filled, &points, &count, 1, cv::Scalar(255), cv::LINE_8, 0);
  cv::morphologyEx(filled, filled, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15)), cv::Point(-1, -1),
                   1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  ContourList outlines;
  cv::findContours(filled, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  if (outlines.empty()) {
    return std::nullopt;
  }
  return outlines.front();
}

// The wrap rejects an inner point outside the rectangle of the closed outline's vertices without
// the full cv::pointPolygonTest; points on that rectangle and inside it still get the full test.
// Outer contours reach past the canvas edges, where their closed outlines are cut, so inner
// points on the canvas edge can lie on the outline's rectangle and inside the outer contour's.
TEST(WrapContours, AbsorbsAPointExactlyWhenPointPolygonTestPutsItInside) {
  std::mt19937 rng(5);
  auto between = [&](int64_t low, int64_t high) {
    return static_cast<int32_t>(low + static_cast<int64_t>(rng() % uint64_t(high - low + 1)));
  };
  int absorbedOnTheRectangle = 0;
  for (int i = 0; i < 600; ++i) {
    const cv::Size canvas(between(20, 60), between(20, 60));
    Contour outer(static_cast<size_t>(between(3, 8)));
    for (cv::Point& p : outer) {
      p = {between(-20, canvas.width + 20), between(-20, canvas.height + 20)};
    }
    const std::optional<Contour> closed = ClosedOutlineOnCanvas(outer, canvas);
    if (!closed) {
      continue;
    }
    const cv::Rect box = cv::boundingRect(*closed);
    const BoundingRect outerRect = BoundingRectOf(BoundsOfContour(outer));
    for (int t = 0; t < 10; ++t) {
      // On a side of the outline's rectangle, just outside it, or anywhere near it.
      cv::Point point(between(box.x - 2, box.br().x + 1), between(box.y - 2, box.br().y + 1));
      const int32_t offBy = between(0, 1);
      switch (between(0, 4)) {
        case 0:
          point.x = box.x - offBy;
          break;
        case 1:
          point.x = box.br().x - 1 + offBy;
          break;
        case 2:
          point.y = box.y - offBy;
          break;
        case 3:
          point.y = box.br().y - 1 + offBy;
          break;
        default:
          break;
      }
      const ContourList contours = {outer, {point}};
      if (!RectStrictlyEncloses(outerRect, {point.x, point.y, 1, 1})) {
        continue;
      }
      RecordingSink sink(2);
      WrapContours(contours, canvas.height, canvas.width, sink);
      const cv::Point2f at(static_cast<float>(point.x), static_cast<float>(point.y));
      const bool inside = cv::pointPolygonTest(*closed, at, true) >= 0;
      ASSERT_EQ(sink.states[1], inside ? 1 : 0) << "case " << i << ", point " << point;
      ASSERT_EQ(sink.states[0], inside ? 2 : 0) << "case " << i << ", point " << point;
      const bool onTheRectangle = point.x == box.x || point.x == box.br().x - 1 ||
                                  point.y == box.y || point.y == box.br().y - 1;
      absorbedOnTheRectangle += inside && onTheRectangle ? 1 : 0;
    }
  }
  // The cases reach the rectangle's sides from inside, where a wrong comparison would reject.
  EXPECT_GT(absorbedOnTheRectangle, 100);
}

// Every point of the rectangle around a polygon and a little beyond it, against
// cv::pointPolygonTest with the distance: traced outlines, long enough that runs of their edges
// miss a point's row, and random polygons that cross themselves, turn back along a row or column,
// repeat vertices, or have one or two vertices.
TEST(OutlinePointTest, AgreesWithPointPolygonTestWithTheDistance) {
  std::mt19937 rng(9);
  auto between = [&](int low, int high) {
    return low + static_cast<int>(rng() % static_cast<uint32_t>(high - low + 1));
  };
  std::vector<Contour> polygons;
  for (int i = 0; i < 30; ++i) {
    Contour star;
    const int corners = between(3, 40);
    for (int k = 0; k < corners; ++k) {
      const double angle = 6.283185307179586 * k / corners;
      const double r = between(4, 30);
      star.emplace_back(40 + static_cast<int>(r * std::cos(angle)),
                        40 + static_cast<int>(r * std::sin(angle)));
    }
    const std::optional<Contour> outline = ClosedOutlineOnCanvas(star, cv::Size(80, 80));
    if (outline) {
      polygons.push_back(*outline);
    }
  }
  for (int i = 0; i < 300; ++i) {
    Contour polygon(static_cast<size_t>(between(1, 40)));
    for (cv::Point& p : polygon) {
      p = {between(0, 30), between(0, 30)};
    }
    if (i % 4 == 1) {
      for (size_t k = 1; k < polygon.size(); k += 2) {
        polygon[k].y = polygon[k - 1].y;  // steps along rows
      }
    } else if (i % 4 == 2) {
      for (size_t k = 1; k < polygon.size(); k += 3) {
        polygon[k] = polygon[k - 1];  // repeated vertices
      }
    }
    polygons.push_back(polygon);
  }
  int inside = 0, onEdge = 0, outside = 0;
  for (const Contour& polygon : polygons) {
    const OutlinePointTest test(polygon);
    const cv::Rect box = cv::boundingRect(polygon);
    for (int y = box.y - 2; y <= box.br().y + 1; ++y) {
      for (int x = box.x - 2; x <= box.br().x + 1; ++x) {
        const double expected = cv::pointPolygonTest(polygon, cv::Point2f(x, y), true);
        ASSERT_EQ(test.InsideOrOn({x, y}), expected >= 0)
            << cv::Point(x, y) << " in " << cv::Mat(polygon).t();
        inside += expected > 0 ? 1 : 0;
        onEdge += expected == 0 ? 1 : 0;
        outside += expected < 0 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(inside, 10000);
  EXPECT_GT(onEdge, 5000);
  EXPECT_GT(outside, 10000);
}

TEST(OutlinePointTest, BeyondTwoToTheTwentyFourAgreesToo) {
  // Past 2^24 floats hold every other integer only: the test rounds the vertices and the point.
  constexpr int kFar = 1 << 24;
  const Contour polygon = {{kFar + 1, 0}, {kFar + 9, 1}, {kFar + 5, 10}, {kFar + 3, 7}};
  const OutlinePointTest test(polygon);
  int inside = 0;
  for (int y = -1; y <= 11; ++y) {
    for (int x = kFar - 3; x <= kFar + 12; ++x) {
      const bool expected = cv::pointPolygonTest(polygon, cv::Point2f(x, y), true) >= 0;
      ASSERT_EQ(test.InsideOrOn({x, y}), expected) << cv::Point(x, y);
      inside += expected ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 20);
}

TEST(FillAndCloseContours, FillsCanvasInPlaceAndClosesIntoNewImage) {
  // Two squares 9 columns apart fuse under the closing; the canvas keeps only the fill.
  cv::Mat canvas = cv::Mat::zeros(40, 60, CV_8UC1);
  const cv::Mat closed = FillAndCloseContours(
      canvas, {{{10, 10}, {20, 10}, {20, 20}, {10, 20}}, {{30, 10}, {40, 10}, {40, 20}, {30, 20}}});
  EXPECT_EQ(cv::countNonZero(canvas), 2 * 11 * 11);
  EXPECT_EQ(canvas.at<uint8_t>(15, 25), 0);
  EXPECT_EQ(cv::countNonZero(closed), 31 * 11);
  EXPECT_EQ(closed.at<uint8_t>(15, 25), 255);
}

TEST(ClosedOutlineTracer, TracesTheClosedRegionOrNothing) {
  const auto traceOuter = [](const Contour& contour) {
    ClosedOutlineTracer tracer(100, 100);
    return tracer.TraceOuter(contour, BoundsOfContour(contour));
  };
  EXPECT_FALSE(traceOuter({{200, 200}, {250, 200}, {250, 250}}).has_value());
  // A single pixel survives its own closing as a one-point outline...
  const std::optional<Contour> pixel = traceOuter({{50, 40}});
  ASSERT_TRUE(pixel.has_value());
  EXPECT_EQ(*pixel, Contour({{50, 40}}));
  // ...but within 7 pixels of the canvas edge the erosion sees foreground beyond the edge, so
  // the closing joins the region to the edge.
  const std::optional<Contour> nearEdge = traceOuter({{3, 4}});
  ASSERT_TRUE(nearEdge.has_value());
  EXPECT_EQ(*nearEdge, Contour({{0, 0}, {0, 4}, {3, 4}, {3, 0}}));
}

}  // namespace
}  // namespace quorbel::contour_wrap
