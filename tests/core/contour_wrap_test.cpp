// The contour wrap's internal operations where they hold more than the export shows.
#include "contour_wrap/contour_wrap.hpp"

#include <climits>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace quorbel::contour_wrap {
namespace {

TEST(RectStrictlyEncloses, NeedsOnePixelToSpareOnEverySide) {
  const cv::Rect outer(10, 10, 51, 51);  // columns and rows 10 to 60
  EXPECT_TRUE(RectStrictlyEncloses(outer, cv::Rect(11, 11, 49, 49)));
  EXPECT_FALSE(RectStrictlyEncloses(outer, cv::Rect(10, 11, 49, 49)));
  EXPECT_FALSE(RectStrictlyEncloses(outer, cv::Rect(11, 10, 49, 49)));
  EXPECT_FALSE(RectStrictlyEncloses(outer, cv::Rect(11, 11, 50, 49)));
  EXPECT_FALSE(RectStrictlyEncloses(outer, cv::Rect(11, 11, 49, 50)));
  EXPECT_FALSE(RectStrictlyEncloses(outer, outer));
}

TEST(RectStrictlyEncloses, FarEdgesBeyondInt32CompareCorrectly) {
  // x + width exceeds INT32_MAX for both rectangles; in 32 bits the sums would wrap.
  const cv::Rect outer(INT32_MAX - 100, INT32_MAX - 100, 200, 200);
  EXPECT_TRUE(RectStrictlyEncloses(outer, cv::Rect(INT32_MAX - 50, INT32_MAX - 50, 60, 60)));
  EXPECT_FALSE(RectStrictlyEncloses(outer, cv::Rect(INT32_MAX - 50, INT32_MAX - 50, 160, 60)));
}

TEST(RectStrictlyEncloses, EmptyContourHasEmptyRectangle) {
  const cv::Rect empty = cv::boundingRect(Contour{});
  EXPECT_EQ(empty, cv::Rect(0, 0, 0, 0));
  EXPECT_TRUE(RectStrictlyEncloses(cv::Rect(-1, -1, 3, 3), empty));
  EXPECT_FALSE(RectStrictlyEncloses(empty, cv::Rect(0, 0, 0, 0)));
}

TEST(AllPointsInsideContour, EdgeCountsAsInside) {
  const Contour square{{10, 10}, {10, 60}, {60, 60}, {60, 10}};
  EXPECT_TRUE(AllPointsInsideContour(square, {}));
  EXPECT_TRUE(AllPointsInsideContour(square, {{10, 10}, {35, 60}, {30, 30}}));
  EXPECT_FALSE(AllPointsInsideContour(square, {{30, 30}, {61, 30}}));
  // A one-point outline gives -0.0 at its own point, which is not negative.
  EXPECT_TRUE(AllPointsInsideContour(Contour{{5, 5}}, {{5, 5}}));
  EXPECT_FALSE(AllPointsInsideContour(Contour{{5, 5}}, {{5, 6}}));
}

// The wrap rejects a point outside the rectangle of the closed outline's vertices without the
// full test; that relies on cv::pointPolygonTest giving every such point a negative distance.
TEST(AllPointsInsideContour, PointsOutsideTheOutlinesRectangleAreOutside) {
  std::mt19937 rng(5);
  auto between = [&](int64_t low, int64_t high) {
    return static_cast<int>(low +
                            static_cast<int64_t>(rng() % static_cast<uint64_t>(high - low + 1)));
  };
  for (int i = 0; i < 2000; ++i) {
    // Outlines lie on a canvas: small non-negative coordinates, sometimes collinear or repeated.
    Contour outline;
    const int n = between(1, 12);
    for (int k = 0; k < n; ++k) {
      outline.push_back(between(0, 3) == 0 && k > 0 ? outline.back() + cv::Point(between(0, 2), 0)
                                                    : cv::Point(between(0, 200), between(0, 200)));
    }
    const cv::Rect box = cv::boundingRect(outline);
    for (int t = 0; t < 20; ++t) {
      const int far = between(0, 1) == 0 ? 3 : INT32_MAX / 2;
      cv::Point point(between(box.x - far, box.br().x + far),
                      between(box.y - far, box.br().y + far));
      switch (between(0, 3)) {
        case 0:
          point.x = box.x - between(1, far);
          break;
        case 1:
          point.x = box.br().x - 1 + between(1, far);
          break;
        case 2:
          point.y = box.y - between(1, far);
          break;
        default:
          point.y = box.br().y - 1 + between(1, far);
      }
      const cv::Point2f at(static_cast<float>(point.x), static_cast<float>(point.y));
      ASSERT_LT(cv::pointPolygonTest(outline, at, true), 0) << "case " << i << ", " << point;
      EXPECT_FALSE(AllPointsInsideContour(outline, {point}));
    }
  }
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
  EXPECT_NE(closed.data, canvas.data);
}

TEST(TraceClosedOutline, TracesClosedRegionOrNothing) {
  EXPECT_FALSE(TraceClosedOutline({{200, 200}, {250, 200}, {250, 250}}, 100, 100).has_value());
  // A single pixel survives its own closing as a one-point outline...
  const std::optional<Contour> pixel = TraceClosedOutline({{50, 40}}, 100, 100);
  ASSERT_TRUE(pixel.has_value());
  EXPECT_EQ(*pixel, Contour({{50, 40}}));
  // ...but within 7 pixels of the canvas edge the erosion sees foreground beyond the edge, so
  // the closing joins the region to the edge.
  const std::optional<Contour> nearEdge = TraceClosedOutline({{3, 4}}, 100, 100);
  ASSERT_TRUE(nearEdge.has_value());
  EXPECT_EQ(*nearEdge, Contour({{0, 0}, {0, 4}, {3, 4}, {3, 0}}));
}

}  // namespace
}  // namespace quorbel::contour_wrap
