// The polygon fill, the flat contour layout and the guard, called directly.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "contour_exchange/caller_ranges.hpp"
#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"
#include "raster/polygon_fill.hpp"

namespace quorbel {
namespace {

// Rows of a mask as strings of digits, for exact comparisons that read like pictures.
std::vector<std::string> Picture(const cv::Mat& mask) {
  std::vector<std::string> rows;
  for (int y = 0; y < mask.rows; ++y) {
    std::string row;
    for (int x = 0; x < mask.cols; ++x) {
      row += static_cast<char>('0' + mask.at<uint8_t>(y, x));
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(FlatContourSetView, ReadsContoursAtTheirRunningIndex) {
  const std::vector<int32_t> counts = {1, 0, 2};
  const std::vector<int32_t> points = {1, 2, 3, 4, 5, 6};
  const ContourList contours = FlatContourSetView{3, counts.data(), points.data()}.ReadAll();
  ASSERT_EQ(contours.size(), 3u);
  EXPECT_EQ(contours[0], (Contour{{1, 2}}));
  EXPECT_TRUE(contours[1].empty());
  EXPECT_EQ(contours[2], (Contour{{3, 4}, {5, 6}}));
}

TEST(FlatContourSetView, RejectsNegativeCountsAndIndexOverflow) {
  const std::vector<int32_t> huge = {INT32_MAX, 1};
  EXPECT_THROW((FlatContourSetView{-1, nullptr, nullptr}.ReadAll()), std::length_error);
  EXPECT_THROW(AdvancePointIndex(huge[0], huge[1]), std::length_error);
  EXPECT_THROW(AdvancePointIndex(0, -1), std::length_error);
  EXPECT_THROW(ReadContour(huge.data(), 0, -1), std::length_error);
}

TEST(FlatContourWriter, PacksContoursWithoutGaps) {
  std::vector<int32_t> counts(3, -1);
  std::vector<int32_t> points(8, -1);
  FlatContourWriter writer(counts.data(), points.data());
  writer.Write(0, Contour{{1, 2}});
  writer.Write(1, Contour{{3, 4}, {5, 6}});
  EXPECT_EQ(writer.PointsWritten(), 3);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, -1}));
  EXPECT_EQ(points, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, -1, -1}));
}

// The row-by-row fill against cv::fillPoly itself, on polygons that cv::fillPoly still draws
// quickly: self-intersecting, degenerate, with horizontal edges, far to the sides, or reaching a
// million rows above the canvas.
TEST(FillPolygonRowsOnCanvas, GivesTheSamePixelsAsFillPoly) {
  std::mt19937 rng(11);
  auto between = [&](int64_t low, int64_t high) {
    return static_cast<int32_t>(low + static_cast<int64_t>(rng() % uint64_t(high - low + 1)));
  };
  for (int i = 0; i < 1000; ++i) {
    const int width = between(1, 40), height = between(1, 40);
    const int reach = i % 4 == 0 ? 1 << 20 : i % 4 == 1 ? 100000 : 12;
    Contour contour(between(1, 9));
    for (cv::Point& p : contour) {
      p = {between(-reach, width + reach), between(-reach, height + reach)};
      if (i % 7 == 0) {
        p.y = contour.front().y;  // horizontal edges
      }
    }
    const int type = i % 5 == 0 ? CV_32FC1 : CV_8UC1;
    const cv::Point offset =
        i % 3 == 0 ? cv::Point(between(-20, 20), between(-20, 20)) : cv::Point();
    cv::Mat expected = cv::Mat::zeros(height, width, type), actual = expected.clone();
    const cv::Point* polygon = contour.data();
    const int count = static_cast<int>(contour.size());
    cv::fillPoly(expected, &polygon, &count, 1, cv::Scalar(7), cv::LINE_8, 0, offset);
    FillPolygonRowsOnCanvas(actual, contour, cv::Scalar(7), offset);
    ASSERT_EQ(cv::norm(expected, actual, cv::NORM_INF), 0.0) << "polygon " << i;
  }
}

struct PictureCase {
  std::string name;
  Contour contour;
  cv::Size canvas;
  cv::Point offset;
  std::vector<std::string> picture;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
  *out << c.name;
}

class FillPolygonPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(FillPolygonPictures, FillsExactlyThesePixels) {
  const PictureCase& c = GetParam();
  cv::Mat canvas = cv::Mat::zeros(c.canvas, CV_8UC1);
  FillPolygon(canvas, c.contour, cv::Scalar(1), c.offset);
  EXPECT_EQ(Picture(canvas), c.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillPolygonPictures,
    ::testing::Values(
        // The edges are drawn as lines, so their pixels are filled too.
        PictureCase{"TriangleWithItsEdges",
                    {{0, 0}, {4, 0}, {0, 4}},
                    {5, 5},
                    {},
                    {"11111", "11110", "11100", "11000", "10000"}},
        PictureCase{"ClippedAtTheCanvasEdge",
                    {{-5, -5}, {1, -5}, {1, 1}, {-5, 1}},
                    {3, 3},
                    {},
                    {"110", "110", "000"}},
        // Drawn into a window whose top-left pixel lies at (2, 1) of the canvas.
        PictureCase{"OffsetByTheWindowOrigin",
                    {{3, 1}, {4, 1}, {4, 3}, {3, 3}},
                    {4, 3},
                    {-2, -1},
                    {"0110", "0110", "0110"}},
        PictureCase{"NoPointsDrawNothing", {}, {2, 1}, {}, {"00"}},
        // From far above the canvas down into it: the pixels cv::fillPoly gives (in about twelve
        // seconds, stepping through two billion rows above the canvas).
        PictureCase{"VertexNearInt32MinFillsOnlyTheCanvasRows",
                    {{2, INT32_MIN}, {3, 4}, {1, 4}},
                    {5, 5},
                    {},
                    {"00100", "00100", "01100", "01110", "01110"}}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

TEST(RunGuarded, TurnsEveryExceptionIntoFalse) {
  EXPECT_TRUE(RunGuarded([] { return true; }));
  EXPECT_FALSE(RunGuarded([]() -> bool { throw std::bad_alloc(); }));
  EXPECT_FALSE(RunGuarded([]() -> bool { throw 42; }));
  EXPECT_FALSE(RunGuarded([]() -> bool {
    RequireArray(nullptr, 1, "array");
    return true;
  }));
  EXPECT_TRUE(RunGuarded([] {
    RequireArray(nullptr, 0, "array");
    return true;
  }));
}

}  // namespace
}  // namespace quorbel

namespace quorbel {
namespace {

// Overlap is decided byte by byte: touching ranges are apart, ranges of one owner never clash,
// and a range ending at the top of the address space still counts.
TEST(CallerRanges, OverlapTable) {
  const uintptr_t top = UINTPTR_MAX - 15;
  const struct {
    CallerRange a, b;
    bool overlap;
  } rows[] = {
      {{100, 8}, {108, 8}, false},        // touching
      {{100, 8}, {107, 8}, true},         // one byte shared
      {{100, 8}, {104, 2}, true},         // inside
      {{104, 2}, {100, 8}, true},         // around
      {{100, 0}, {100, 8}, false},        // empty
      {{100, 8, 3}, {102, 8, 3}, false},  // one owner
      {{100, 8, 3}, {102, 8, 4}, true},   // two owners
      {{top, 15}, {top + 14, 1}, true},   // at the top
      {{top, 14}, {top + 14, 1}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(RangesOverlap(row.a, row.b), row.overlap) << row.a.begin << " " << row.b.begin;
  }
  // Element counts past the address space stop at its top instead of wrapping.
  const auto* high = reinterpret_cast<const int32_t*>(top);
  EXPECT_EQ(RangeOf(high, INT64_MAX).bytes, UINTPTR_MAX - top);
}

}  // namespace
}  // namespace quorbel
