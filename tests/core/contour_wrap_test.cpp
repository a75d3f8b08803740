// The contour wrap's internal operations where they hold more than the export shows.
#include "contour_wrap/contour_wrap.hpp"

#include <climits>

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
