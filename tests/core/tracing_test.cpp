// The outer-border tracer against the linked OpenCV's cv::findContours (RETR_EXTERNAL), contour
// for contour and point for point. These comparisons are also what catches an OpenCV whose
// contours differ from the 4.6 behaviour the tracer replicates.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "support/row_extents.hpp"
#include "tracing/outer_borders.hpp"

namespace quorbel::tracing {
namespace {

int MethodOf(ContourPoints points) {
  return points == ContourPoints::kEvery ? cv::CHAIN_APPROX_NONE : cv::CHAIN_APPROX_SIMPLE;
}

ContourList OpenCvBorders(const cv::Mat& image, cv::Point offset, ContourPoints points) {
  ContourList contours;
  cv::findContours(image.clone(), contours, cv::RETR_EXTERNAL, MethodOf(points), offset);
  return contours;
}

std::string Describe(const cv::Mat& mask) {
  std::string text;
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      text += mask.at<uint8_t>(y, x) != 0 ? '#' : '.';
    }
    text += '\n';
  }
  return text;
}

// A window of a larger buffer whose frame is foreground, so that reading past the window's
// edges or assuming a continuous window shows.
class FramedWindow {
 public:
  explicit FramedWindow(const cv::Mat& mask, uint8_t foreground = 1)
      : buffer_(mask.rows + 2, mask.cols + 5, CV_8UC1, cv::Scalar(9)) {
    cv::Mat inside = buffer_(cv::Rect(2, 1, mask.cols, mask.rows));
    inside.setTo(0);
    inside.setTo(foreground, mask);
    window_ =
        ByteWindow{inside.data, static_cast<ptrdiff_t>(buffer_.step[0]), mask.cols, mask.rows};
  }
  const ByteWindow& Window() const { return window_; }

 private:
  cv::Mat buffer_;
  ByteWindow window_;
};

void ExpectSameAsOpenCv(OuterBorderTracer& tracer, const cv::Mat& mask, cv::Point offset,
                        uint8_t foreground = 1) {
  const FramedWindow framed(mask, foreground);
  for (const ContourPoints points : {ContourPoints::kEvery, ContourPoints::kStraightRunEnds}) {
    const ContourList expected = OpenCvBorders(mask, offset, points);
    ContourList traced;
    tracer.FindAll(framed.Window(), offset, points, traced);
    ASSERT_EQ(traced, expected) << Describe(mask) << "end points only: "
                                << (points == ContourPoints::kStraightRunEnds);
    Contour first{cv::Point(-7, -7)};
    ASSERT_EQ(tracer.FindFirst(framed.Window(), offset, points, first), !expected.empty());
    ASSERT_EQ(first, expected.empty() ? Contour{} : expected.front()) << Describe(mask);
    // The scan within the rows' extents, tight ones and wider ones, finds the same contour.
    std::mt19937 engine(static_cast<uint32_t>(mask.rows * 977 + mask.cols * 31 + offset.x));
    const auto between = [&](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(engine);
    };
    for (const std::vector<RowExtent>& extents :
         {test_support::TightExtents(mask), test_support::LooseExtents(mask, between)}) {
      Contour inExtents{cv::Point(-7, -7)};
      ASSERT_EQ(tracer.FindFirstInExtents(framed.Window(), extents, offset, points, inExtents),
                !expected.empty());
      ASSERT_EQ(inExtents, first) << Describe(mask);
    }
  }
}

cv::Mat MaskOf(const std::vector<std::string>& rows) {
  cv::Mat mask(static_cast<int>(rows.size()), static_cast<int>(rows.front().size()), CV_8UC1);
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      mask.at<uint8_t>(y, x) = rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#';
    }
  }
  return mask;
}

TEST(OuterBorderTracer, MatchesOpenCvOnEvery4x4Mask) {
  OuterBorderTracer tracer;  // one tracer for all, as the library reuses it
  cv::Mat mask(4, 4, CV_8UC1);
  for (uint32_t bits = 0; bits < (1u << 16); ++bits) {
    for (int i = 0; i < 16; ++i) {
      mask.at<uint8_t>(i / 4, i % 4) = static_cast<uint8_t>((bits >> i) & 1u);
    }
    ExpectSameAsOpenCv(tracer, mask, cv::Point(bits % 7 - 3, 5 - static_cast<int>(bits % 11)),
                       static_cast<uint8_t>(1 + bits % 255));
    if (HasFatalFailure()) {
      return;
    }
  }
}

// Shapes where OpenCV's marks decide: a hole whose right side is followed as an outer border
// because the wall to its left is one pixel thick, a region inside a hole that is skipped on one
// row and followed on a later one, a pixel between the only two marks of its row with unmarked
// columns around it, and lines and single pixels along every edge.
TEST(OuterBorderTracer, MatchesOpenCvWhereItsMarksDecide) {
  const std::vector<std::vector<std::string>> shapes = {
      {"#######", "#...###", "#...###", "#######"},
      {"########", "#......#", "#.####.#", "#.#..#.#", "#.#.##.#", "#.####.#", "#......#",
       "########"},
      {"#########", "#.......#", "#.#...#.#", "#.#.#.#.#", "#...#...#", "#########"},
      {"#.#.#", ".....", "#...#", ".....", "#.#.#"},
      {"#####", "....#", "###.#", "#...#", "#####"},
      {"#...#", "#.#.#"},
      {"#"},
      {"#.##.#"},
      {"#", ".", "#", "#"},
  };
  OuterBorderTracer tracer;
  for (const auto& rows : shapes) {
    ExpectSameAsOpenCv(tracer, MaskOf(rows), cv::Point(4, -9), 255);
  }
}

// Rows with many marks close together, which the tracer scans 64 columns at a time: borders that
// start between the marks or before the first, a start whose marks ahead meet a pixel an earlier
// border marked, and a comb with islands between its teeth over several blocks of 64 columns.
TEST(OuterBorderTracer, MatchesOpenCvOnRowsWithManyMarks) {
  std::vector<cv::Mat> masks = {
      MaskOf({"#........#........................#", ".#.......##...#..##..........#..#.#",
              "..#............###.#...........#.#."}),
      MaskOf({"..#..................#.......#", "##.........###.....##.#......#"}),
      MaskOf({"..#..................#.......#", "##..........##.....##.#......#"}),
      MaskOf({"#......#....#.....", ".##...##..##.....#"}),
      MaskOf({"...........#..........#..", "#.........##........##.##"}),
      MaskOf({"......#.........#...#", ".#....#..#..#.##....#", ".#...#..#....#.......",
              "#........#...........", ".#......#............", ".#.....#.............",
              "#.....#..............", ".#.....#.............", ".#.#..#..............",
              "..#.##..............."}),
      MaskOf({"..#....###################################.",
              "##...##.................................#.#",
              "..#....#..................................#",
              "........#.............#.#.....#...........#",
              ".........#..........##.#.###.#.#.##.......#",
              "..........#####....#........#...#..#.....#.",
              "...............#..#.................#.....#",
              "................##..................#.#..#.",
              ".....................................#.##.."}),
  };
  // Islands where a block of 64 columns starts (the first after the island at 7) or ends.
  cv::Mat comb = cv::Mat::zeros(7, 150, CV_8UC1);
  comb.row(6).setTo(1);
  for (int x = 0; x < comb.cols; x += 5) {
    comb.col(x).rowRange(1, 6).setTo(1);
  }
  for (const int x : {7, 72, 127, 137}) {
    comb.at<uint8_t>(3, x) = 1;
  }
  masks.push_back(comb);
  // Teeth two pixels wide: each tooth pixel holds one mark, the only one that keeps the scan from
  // starting a border there, and a row holds 40 of them, over several chunks.
  cv::Mat wideTeeth = cv::Mat::zeros(5, 100, CV_8UC1);
  wideTeeth.row(4).setTo(1);
  for (int x = 0; x < wideTeeth.cols; x += 5) {
    wideTeeth.colRange(x, x + 2).rowRange(0, 4).setTo(1);
  }
  masks.push_back(wideTeeth);
  OuterBorderTracer tracer;
  for (const cv::Mat& mask : masks) {
    ExpectSameAsOpenCv(tracer, mask, cv::Point(-3, 7), 200);
  }
}

TEST(OuterBorderTracer, ListsBordersInReverseOfTheirStartsAndHandlesAnEmptyWindow) {
  OuterBorderTracer tracer;
  const cv::Mat mask = MaskOf({"#..##", ".....", "..#.."});
  const FramedWindow framed(mask);
  ContourList traced{Contour{cv::Point(1, 1)}};
  tracer.FindAll(framed.Window(), cv::Point(10, 20), ContourPoints::kStraightRunEnds, traced);
  const ContourList expected = {
      {cv::Point(12, 22)}, {cv::Point(13, 20), cv::Point(14, 20)}, {cv::Point(10, 20)}};
  EXPECT_EQ(traced, expected);

  const cv::Mat empty = cv::Mat::zeros(3, 3, CV_8UC1);
  tracer.FindAll(FramedWindow(empty).Window(), cv::Point(0, 0), ContourPoints::kEvery, traced);
  EXPECT_TRUE(traced.empty());
}

}  // namespace
}  // namespace quorbel::tracing
