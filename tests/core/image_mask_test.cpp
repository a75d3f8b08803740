// The step cap of the image masking against OpenCV's own uncapped morphology.
#include "image_mask/image_mask.hpp"
#include "image_mask/image_blanking.hpp"

#include <climits>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace quorbel::image_mask {
namespace {

TEST(MorphStepCount, IsTheMagnitudeCappedAtTheLargerSide) {
  const cv::Size size(7, 5);
  EXPECT_EQ(MorphStepCount(3, size), 3);
  EXPECT_EQ(MorphStepCount(-3, size), 3);
  EXPECT_EQ(MorphStepCount(7, size), 7);
  EXPECT_EQ(MorphStepCount(-8, size), 7);
  EXPECT_EQ(MorphStepCount(INT32_MAX, size), 7);
  EXPECT_EQ(MorphStepCount(INT32_MIN, size), 7);
}

// Region masks of 7 x 5: one pixel, a band along the left edge, a full image, a scattered set, and
// the two that take the most steps to saturate (max(width, height) - 1 = 6): one corner pixel, and
// everything but one corner pixel.
std::vector<cv::Mat> SampleMasks() {
  std::vector<cv::Mat> masks(6);
  for (cv::Mat& mask : masks) {
    mask = cv::Mat::zeros(5, 7, CV_8UC1);
  }
  masks[0].at<uint8_t>(2, 5) = 255;
  masks[1].colRange(0, 2).setTo(255);
  masks[2].setTo(255);
  for (const cv::Point& p : {cv::Point(0, 0), cv::Point(3, 1), cv::Point(6, 4), cv::Point(2, 3)}) {
    masks[3].at<uint8_t>(p) = 255;
  }
  masks[3].row(2).colRange(1, 6).setTo(255);
  masks[4].at<uint8_t>(0, 0) = 255;
  masks[5].setTo(255);
  masks[5].at<uint8_t>(0, 0) = 0;
  return masks;
}

cv::Mat Uncapped(const cv::Mat& mask, int morphIterations) {
  cv::Mat result;
  if (morphIterations > 0) {
    cv::dilate(mask, result, cv::Mat(), cv::Point(-1, -1), morphIterations, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
  } else {
    cv::erode(mask, result, cv::Mat(), cv::Point(-1, -1), -morphIterations, cv::BORDER_CONSTANT,
              cv::morphologyDefaultBorderValue());
  }
  return result;
}

// The regions of a 0/255 mask, bit by bit.
RegionBits BitsOfMask(const cv::Mat& mask) {
  RegionBits bits(mask.cols, mask.rows);
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      if (mask.at<uint8_t>(y, x) != 0) {
        SetColumns(bits.Row(y), x, x + 1);
      }
    }
  }
  return bits;
}

// The regions as a 0/255 mask: an all-255 image blanked outside them, as the export blanks.
cv::Mat MaskOfBits(const RegionBits& bits) {
  cv::Mat mask(bits.Height(), bits.Width(), CV_8UC1, cv::Scalar(255));
  BlankClearPixels(mask, bits);
  return mask;
}

cv::Mat GrownOrShrunk(const cv::Mat& mask, int morphIterations) {
  return MaskOfBits(GrowOrShrinkRegions(BitsOfMask(mask), morphIterations));
}

TEST(GrowOrShrinkRegions, CappedStepsMatchUncappedMorphology) {
  const std::vector<cv::Mat> masks = SampleMasks();
  for (size_t m = 0; m < masks.size(); ++m) {
    for (const int steps : {1, 2, 5, 6, 7, 8, 9, 20, 100}) {
      for (const int morphIterations : {steps, -steps}) {
        const cv::Mat capped = GrownOrShrunk(masks[m], morphIterations);
        const cv::Mat uncapped = Uncapped(masks[m], morphIterations);
        EXPECT_EQ(cv::countNonZero(capped != uncapped), 0)
            << "mask " << m << ", morphIterations " << morphIterations;
      }
    }
  }
}

// Wider masks, whose rows span several 64-column words with a part-filled last word, and step
// counts on both sides of kBitStepLimit, where the export moves from its one pass to the runs.
TEST(GrowOrShrinkRegions, MatchesOpenCvAcrossWordsAndStepCounts) {
  std::mt19937 rng(9);
  const cv::Size sizes[] = {{1, 1}, {1, 70}, {63, 4}, {64, 5}, {65, 6}, {130, 9}, {200, 3}};
  for (const cv::Size size : sizes) {
    for (int trial = 0; trial < 6; ++trial) {
      cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          // Long runs with gaps: a pixel keeps its left neighbour's state most of the time.
          const bool set =
              x > 0 && rng() % 8 != 0 ? mask.at<uint8_t>(y, x - 1) != 0 : rng() % 2 == 0;
          mask.at<uint8_t>(y, x) = set ? 255 : 0;
        }
      }
      for (const int steps : {1, 2, 3, 7, 8, 9, 12, 40}) {
        for (const int morphIterations : {steps, -steps}) {
          const cv::Mat changed = GrownOrShrunk(mask, morphIterations);
          EXPECT_EQ(cv::countNonZero(changed != Uncapped(mask, morphIterations)), 0)
              << size << ", morphIterations " << morphIterations;
        }
      }
    }
  }
}

// The one pass that blanks as it grows or shrinks, against cv::dilate and cv::erode with the
// square of side 2 * steps + 1: rows of one word, of a word and a bit, of whole words and just
// short of them; images shorter and taller than the window of rows; masks sparse and dense, set
// along the image edge (which shrinking never wears) or all set. The bits read stay as they were.
TEST(BlankOutsideGrownOrShrunk, MatchesTheSquareMorphologyOfOpenCv) {
  std::mt19937 rng(17);
  const int widths[] = {1, 2, 63, 64, 65, 127, 128, 129, 200};
  const int heights[] = {1, 2, 3, 9, 40};
  enum Fill { kSparse, kDense, kEdgeFrame, kAllSet };
  for (const int width : widths) {
    for (const int height : heights) {
      for (const Fill fill : {kSparse, kDense, kEdgeFrame, kAllSet}) {
        cv::Mat mask = cv::Mat::zeros(height, width, CV_8UC1);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const bool set = fill == kSparse      ? rng() % 16 == 0
                             : fill == kDense     ? rng() % 16 != 0
                             : fill == kEdgeFrame ? edge || rng() % 4 == 0
                                                  : true;
            mask.at<uint8_t>(y, x) = set ? 255 : 0;
          }
        }
        const RegionBits bits = BitsOfMask(mask);
        for (int steps = 1; steps <= kBitStepLimit; ++steps) {
          const cv::Mat square = cv::Mat::ones(2 * steps + 1, 2 * steps + 1, CV_8UC1);
          for (const bool grow : {true, false}) {
            cv::Mat expected;
            if (grow) {
              cv::dilate(mask, expected, square);
            } else {
              cv::erode(mask, expected, square);
            }
            cv::Mat blanked(height, width, CV_8UC1, cv::Scalar(255));
            BlankOutsideGrownOrShrunk(blanked, bits, steps, grow);
            ASSERT_EQ(cv::countNonZero(blanked != expected), 0)
                << width << " x " << height << ", fill " << fill << ", steps " << steps
                << (grow ? ", grown" : ", shrunk");
          }
        }
        ASSERT_EQ(cv::countNonZero(MaskOfBits(bits) != mask), 0);
      }
    }
  }
}

// The one-pass blanking of the export against the plain steps (fill, grow or shrink on runs,
// blank the clear bits) on images of 1, 3 and 4 channels whose pixels all differ: contours over
// the left and right image edges, across word ends, one-pixel and one-row contours (set as pixels
// and shallow edge lines) and overlapping ones; every step count from -9 to 20, so the one pass,
// the bits and the runs all serve, and widths of a part word, one whole word and one column.
TEST(BlankOutsideContours, MatchesTheFillGrownOrShrunkThenBlanked) {
  const std::vector<int32_t> points = {
      -5,  2,  10,  0,  12,  9,  0,   11,  // over the left edge
      120, 3,  140, 6,  131, 14,           // over the right edge of 130
      60,  4,  70,  4,  70,  8,  60,  8,   // across a word end
      33,  7,                              // one pixel
      20,  13, 90,  13,                    // one row
      64,  0,  66,  1,  63,  2,            // a thin triangle at a word start
      50,  5,  75,  10, 55,  12,           // overlapping the square
      100, 9,  127, 9,  127, 10, 100, 10,  // two rows ending at a word end
  };
  const std::vector<int32_t> pointCounts = {4, 3, 4, 1, 2, 3, 3, 4};
  const FlatContourSetView contours{static_cast<int32_t>(pointCounts.size()), pointCounts.data(),
                                    points.data()};
  for (const cv::Size size :
       {cv::Size(130, 15), cv::Size(128, 12), cv::Size(64, 1), cv::Size(1, 20)}) {
    for (const int channels : {1, 3, 4}) {
      cv::Mat image(size, CV_8UC(channels));
      for (size_t i = 0; i < image.total() * image.elemSize(); ++i) {
        image.data[i] = static_cast<uint8_t>(1 + i % 251);
      }
      for (int32_t morphIterations = -9; morphIterations <= 20; ++morphIterations) {
        cv::Mat blanked = image.clone();
        BlankOutsideContours(blanked, contours, morphIterations);
        cv::Mat expected = image.clone();
        BlankClearPixels(expected,
                         GrowOrShrinkRegions(FillRegionBits(size.width, size.height, contours),
                                             morphIterations));
        ASSERT_EQ(cv::countNonZero(blanked.reshape(1) != expected.reshape(1)), 0)
            << size << ", " << channels << " channels, morphIterations " << morphIterations;
      }
    }
  }
}

}  // namespace
}  // namespace quorbel::image_mask
