// The polygon fill every operation draws with, against cv::fillPoly, and on pictures.
#include "fills/polygon_fill.hpp"

#include <climits>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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

}  // namespace
}  // namespace quorbel
