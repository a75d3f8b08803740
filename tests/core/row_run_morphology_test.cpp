// Run-length dilation and erosion against cv::dilate and cv::erode on random masks.
#include "morphology/row_run_morphology.hpp"

#include <algorithm>

#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "morphology/square_closing.hpp"

namespace quorbel {
namespace {

// A 0/255 mask of blobs, lines and single pixels; sometimes empty or full, sometimes 1 pixel wide.
cv::Mat RandomMask(std::mt19937& rng) {
  // Both ends are inclusive, so `high` must not be below `low`: between(-5, 6) has a span of 12,
  // and remainders 0 to 11 give -5 to 6.
  auto between = [&](int low, int high) {
    return low + static_cast<int>(rng() % (high - low + 1));
  };
  // One draw picks the special case: 0 a single column, 1 a single row, 2 full, 3 empty, 4 with
  // erasing shapes. Kind 2 stays full because the shapes drawn over it are 255 too.
  const int kind = between(0, 9);
  const int width = kind == 0 ? 1 : between(1, 70);
  const int height = kind == 1 ? 1 : between(1, 70);
  cv::Mat mask = cv::Mat::zeros(height, width, CV_8UC1);
  if (kind == 2) {
    mask.setTo(255);
  }
  const int shapes = kind == 3 ? 0 : between(1, 12);
  for (int s = 0; s < shapes; ++s) {
    // The points may lie up to 5 pixels off the mask, so shapes get cut at its edges. OpenCV clips
    // rectangles and lines itself; the single pixel needs its own range check.
    const cv::Point a(between(-5, width + 5), between(-5, height + 5));
    const cv::Point b(between(-5, width + 5), between(-5, height + 5));
    // For kind 4, shapes 0, 3, 6 and 9 draw zeros and cut gaps into the shapes before them.
    const uint8_t value = kind == 4 && s % 3 == 0 ? 0 : 255;
    switch (between(0, 2)) {
      case 0:
        cv::rectangle(mask, a, b, value, cv::FILLED);
        break;
      case 1:
        cv::line(mask, a, b, value);
        break;
      default:
        if (a.x >= 0 && a.x < width && a.y >= 0 && a.y < height) {
          mask.at<uint8_t>(a) = value;
        }
    }
  }
  return mask;
}

cv::Mat Painted(const RowRunImage& runs) {
  cv::Mat image = cv::Mat::zeros(runs.Height(), runs.Width(), CV_8UC1);
  PaintRuns(runs, image, cv::Point(0, 0), 255);
  return image;
}

// The sizes are compared first because `a != b` throws on matrices of different sizes.
bool SameMask(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && cv::countNonZero(a != b) == 0;
}

TEST(RowRunMorphology, MatchesOpenCvSquareDilationAndErosion) {
  std::mt19937 rng(3);
  for (int i = 0; i < 600; ++i) {
    const cv::Mat mask = RandomMask(rng);
    const RowRunImage full = RunsOfMask(mask, cv::Point(0, 0), mask.size());
    ASSERT_TRUE(SameMask(Painted(full), mask)) << "case " << i;
    // The same pixels read from the smallest window that holds them: a band of fewer rows.
    const cv::Rect bounds = cv::boundingRect(mask);
    // An empty mask has an empty rectangle, so the banded runs are then read from a matrix with no
    // rows.
    ASSERT_EQ(full.Bounds(), bounds) << "case " << i;
    const RowRunImage banded = RunsOfMask(mask(bounds), bounds.tl(), mask.size());
    const int side = std::max(mask.cols, mask.rows);
    // At side - 1 a pixel in one corner already reaches the opposite one, so the last radii cover
    // squares that just span the canvas and ones larger than it.
    for (const int radius : {0, 1, 2, 3, 7, side / 2, side - 1, side, side + 3}) {
      cv::Mat dilated, eroded;
      // An empty kernel means a 3 x 3 square, and `radius` iterations of it equal one square of
      // side 2 * radius + 1. The default border value keeps pixels outside the canvas from
      // counting, so erosion doesn't eat inwards from the edges.
      cv::dilate(mask, dilated, cv::Mat(), cv::Point(-1, -1), radius, cv::BORDER_CONSTANT,
                 cv::morphologyDefaultBorderValue());
      cv::erode(mask, eroded, cv::Mat(), cv::Point(-1, -1), radius, cv::BORDER_CONSTANT,
                cv::morphologyDefaultBorderValue());
      for (const RowRunImage* runs : {&full, &banded}) {
        ASSERT_TRUE(SameMask(Painted(DilateRuns(*runs, radius)), dilated))
            << "case " << i << ", radius " << radius;
        ASSERT_TRUE(SameMask(Painted(ErodeRuns(*runs, radius)), eroded))
            << "case " << i << ", radius " << radius;
      }
    }
  }
}

TEST(RowRunMorphology, PaintClipsToTheWindowAndKeepsOtherPixels) {
  cv::Mat mask = cv::Mat::zeros(6, 10, CV_8UC1);
  mask.row(2).colRange(1, 9).setTo(255);
  const RowRunImage runs = RunsOfMask(mask, cv::Point(0, 0), mask.size());
  cv::Mat window(3, 4, CV_8UC1, cv::Scalar(7));  // columns 3 to 6, rows 1 to 3
  PaintRuns(runs, window, cv::Point(3, 1), 255);
  // Canvas row 2 is window row 1, and the run's columns 1 to 8 pass the window on both sides, so
  // that whole row turns 255 while the 7s around it stay.
  const cv::Mat expected = (cv::Mat_<uint8_t>(3, 4) << 7, 7, 7, 7, 255, 255, 255, 255, 7, 7, 7, 7);
  EXPECT_TRUE(SameMask(window, expected));
}

// The default anchor is side / 2, which is off centre for even sides: with side 4 it is 2, leaving
// two cells before it and one after. The run closing has to reproduce that asymmetry.
cv::Mat OpenCvClosing(const cv::Mat& mask, int side) {
  cv::Mat closed;
  cv::morphologyEx(mask, closed, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)),
                   cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  return closed;
}

// Odd and even squares, small ones and ones just below or above the side that spans the canvas,
// where the canvas edge decides most pixels.
TEST(RowRunMorphology, ClosingByAnySquareMatchesOpenCv) {
  std::mt19937 rng(6);
  for (int i = 0; i < 400; ++i) {
    cv::Mat mask = RandomMask(rng);
    const uint8_t value = i % 4 == 0 ? 1 : 255;
    // The mask selects its own set pixels, so every fourth case has foreground 1 instead of 255
    // and the closing must keep that level.
    mask.setTo(value, mask);
    const cv::Rect bounds = cv::boundingRect(mask);
    const RowRunImage banded = RunsOfMask(mask(bounds), bounds.tl(), mask.size());
    // Half of this side, rounded down, is the largest distance between two columns or rows: 70
    // pixels give 139, and 139 / 2 = 69.
    const int spanning = 2 * std::max(mask.cols, mask.rows) - 1;
    for (const int side : {1, 2, 3, 4, 5, 8, 15, 16, spanning / 2, spanning / 2 + 1, spanning - 4,
                           spanning - 3, spanning - 2, spanning - 1, spanning, spanning + 1}) {
      // Tiny masks make some of the derived sides zero or negative: a single pixel has spanning 1,
      // so spanning - 4 is -3.
      if (side < 1) {
        continue;
      }
      const cv::Mat expected = OpenCvClosing(mask, side);
      cv::Mat closed = cv::Mat::zeros(mask.size(), CV_8UC1);
      PaintRuns(CloseRunsWithSquareOfSide(banded, side), closed, cv::Point(0, 0), value);
      ASSERT_TRUE(SameMask(closed, expected)) << "case " << i << ", side " << side;
      // Closing overwrites its argument, and the mask is still needed for the next side.
      cv::Mat inPlace = mask.clone();
      ASSERT_TRUE(CloseTwoLevelWithSquareAsRuns(inPlace, side));
      ASSERT_TRUE(SameMask(inPlace, expected)) << "case " << i << ", side " << side;
    }
  }
}

TEST(RowRunMorphology, TwoLevelClosingDeclinesOtherCanvases) {
  cv::Mat twoValues = cv::Mat::zeros(5, 7, CV_8UC1);
  twoValues.at<uint8_t>(1, 1) = 255;
  twoValues.at<uint8_t>(3, 4) = 254;
  // A deep copy, since a plain cv::Mat copy would share the pixels and hide a change made before
  // declining.
  const cv::Mat original = twoValues.clone();
  EXPECT_FALSE(CloseTwoLevelWithSquareAsRuns(twoValues, 5));
  EXPECT_TRUE(SameMask(twoValues, original));
  // All zero like `clear` below, so only the element type can be the reason for declining.
  cv::Mat wide = cv::Mat::zeros(5, 7, CV_16UC1);
  EXPECT_FALSE(CloseTwoLevelWithSquareAsRuns(wide, 5));
  cv::Mat clear = cv::Mat::zeros(5, 7, CV_8UC1);
  EXPECT_TRUE(CloseTwoLevelWithSquareAsRuns(clear, 5));
  EXPECT_EQ(cv::countNonZero(clear), 0);
}

}  // namespace
}  // namespace quorbel
