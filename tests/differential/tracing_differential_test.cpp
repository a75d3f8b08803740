// The outer-border tracer against cv::findContours (RETR_EXTERNAL, CHAIN_APPROX_NONE and
// CHAIN_APPROX_SIMPLE) on seeded random and structured masks from 1 x 1 to a few hundred pixels
// a side, every contour and point compared; the first contour also as the scan within the rows'
// extents finds it. QUORBEL_DIFFERENTIAL_CASES sets the number of masks
// (the long run is QUORBEL_DIFFERENTIAL_CASES=1000000), QUORBEL_DIFFERENTIAL_SEED the first seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include <opencv2/imgproc.hpp>

#include "differential/differential_support.hpp"
#include "support/row_extents.hpp"
#include "tracing/outer_borders.hpp"

namespace quorbel::tracing {
namespace {

using differential::Rng;

// One density is drawn per mask and then applied to each pixel on its own, so 2 gives scattered
// single pixels and 98 a nearly full mask with pinholes.
void Noise(cv::Mat& mask, Rng& rng) {
  const int percent = std::vector<int>{2, 10, 30, 50, 70, 90, 98}[rng.Between(0, 6)];
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      mask.at<uint8_t>(y, x) = rng.Chance(percent) ? 1 : 0;
    }
  }
}

// Smoothed noise, thresholded: blobs with ragged edges, holes and islands, like a photograph
// segmented by a threshold.
void Blobs(cv::Mat& mask, Rng& rng) {
  cv::Mat field(mask.size(), CV_32FC1);
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      field.at<float>(y, x) = rng.Unit();
    }
  }
  // A radius of 0 makes a 1 x 1 kernel and leaves the noise as it is; 4 makes 9 x 9. The form 2 *
  // radius + 1 keeps the kernel odd and centred on its pixel.
  const int radius = rng.Between(0, 4);
  cv::blur(field, field, cv::Size(2 * radius + 1, 2 * radius + 1));
  // Blurring pulls the values toward their mean, so the level has to stay in a narrow band around
  // the middle; a wide one would often leave the mask empty or full.
  const float level = 0.4f + 0.2f * rng.Unit();
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      mask.at<uint8_t>(y, x) = field.at<float>(y, x) > level ? 1 : 0;
    }
  }
}

// Teeth on each spacing-th line, joined by a solid body from `depth` on. With spacing 3 and depth
// 4, upright, rows 0 to 3 hold columns 0, 3, 6 and so on, and the rows from 4 are full.
void Comb(cv::Mat& mask, Rng& rng) {
  const int spacing = rng.Between(2, 5);
  // The inner max keeps the range valid for a mask of one row. The limit comes from the rows even
  // when the comb lies sideways, so on a narrow mask the body can fall outside and leave separate
  // teeth.
  const int depth = rng.Between(1, std::max(1, mask.rows - 1));
  const bool sideways = rng.Chance(50);
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      const int along = sideways ? y : x;
      const int across = sideways ? x : y;
      mask.at<uint8_t>(y, x) = (across >= depth || along % spacing == 0) ? 1 : 0;
    }
  }
}

void Spiral(cv::Mat& mask, Rng& rng) {
  const int gap = rng.Between(1, 3);
  int left = 0;
  int top = 0;
  int right = mask.cols - 1;
  int bottom = mask.rows - 1;
  while (left <= right && top <= bottom) {
    cv::line(mask, {left, top}, {right, top}, 1);
    cv::line(mask, {right, top}, {right, bottom}, 1);
    cv::line(mask, {right, bottom}, {left, bottom}, 1);
    // The left side stops at the row where the next turn starts, which leaves the opening of the
    // spiral. With gap 1 on a 9 x 9 mask it ends at row 2, and the next turn spans 2 to 6.
    cv::line(mask, {left, bottom}, {left, std::min(bottom, top + gap + 1)}, 1);
    left += gap + 1;
    top += gap + 1;
    right -= gap + 1;
    bottom -= gap + 1;
    // Joins the finished turn to the next one along the new top row; without it the turns would be
    // separate nested shapes.
    cv::line(mask, {left - gap - 1, top}, {left, top}, 1);
  }
}

// Set cells meet only at their corners, so the result depends on diagonal neighbours counting as
// connected, as they do in cv::findContours.
void Checkerboard(cv::Mat& mask, Rng& rng) {
  const int cell = rng.Between(1, 4);
  const int phase = rng.Between(0, 1);
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      mask.at<uint8_t>(y, x) = ((x / cell + y / cell + phase) % 2) != 0 ? 1 : 0;
    }
  }
}

void Lines(cv::Mat& mask, Rng& rng) {
  const int count = rng.Between(1, 12);
  for (int i = 0; i < count; ++i) {
    // End points may lie up to two pixels outside the mask; cv::line clips them, so lines also run
    // into the borders.
    const cv::Point a(rng.Between(-2, mask.cols + 1), rng.Between(-2, mask.rows + 1));
    cv::Point b(rng.Between(-2, mask.cols + 1), rng.Between(-2, mask.rows + 1));
    switch (rng.Between(0, 3)) {
      case 0:
        b.y = a.y;
        break;
      case 1:
        b.x = a.x;
        break;
      case 2:
        // Equal steps in x and y give an exact diagonal.
        b.y = a.y + (b.x - a.x);
        break;
      default:
        break;
    }
    cv::line(mask, a, b, 1, 1, rng.Chance(50) ? cv::LINE_8 : cv::LINE_4);
  }
}

// Concentric rings around a random centre, some with regions inside their holes; large ones
// reach past the edges.
void Rings(cv::Mat& mask, Rng& rng) {
  const cv::Point centre(rng.Between(0, mask.cols - 1), rng.Between(0, mask.rows - 1));
  const int step = rng.Between(2, 6);
  const int reach = std::max(mask.rows, mask.cols);
  for (int radius = rng.Between(0, 3); radius < reach; radius += step) {
    // The thickness stays below the step, so that neighbouring rings keep background between them.
    cv::circle(mask, centre, radius, 1, rng.Between(1, std::max(1, step - 1)));
  }
  if (rng.Chance(50)) {
    cv::circle(mask, centre, rng.Between(0, 2), 1, cv::FILLED);
  }
}

// A filled frame touching every edge, punched with holes that hold islands.
void FramedHoles(cv::Mat& mask, Rng& rng) {
  mask.setTo(1);
  const int holes = rng.Between(1, 8);
  for (int i = 0; i < holes; ++i) {
    const cv::Rect hole(rng.Between(0, mask.cols - 1), rng.Between(0, mask.rows - 1),
                        rng.Between(1, 12), rng.Between(1, 12));
    cv::rectangle(mask, hole, 0, cv::FILLED);
    // The island is inset by one pixel on each side, so the hole must be at least 3 x 3. Inside a
    // closed hole it is no outer border and must not be reported.
    if (hole.width > 2 && hole.height > 2 && rng.Chance(70)) {
      cv::rectangle(mask, cv::Rect(hole.x + 1, hole.y + 1, hole.width - 2, hole.height - 2), 1,
                    rng.Chance(50) ? cv::FILLED : 1);
    }
  }
}

// The sequence of draws decides what a seed produces; adding or moving one changes the masks of
// known seeds.
cv::Mat Generate(Rng& rng) {
  const bool large = rng.Chance(3);
  const int rows = large ? rng.Between(1, 300) : rng.Between(1, 40);
  const int cols = large ? rng.Between(1, 300) : rng.Between(1, 40);
  cv::Mat mask = cv::Mat::zeros(rows, cols, CV_8UC1);
  using Generator = void (*)(cv::Mat&, Rng&);
  const Generator generators[] = {Noise,        Blobs, Comb,  Spiral,
                                  Checkerboard, Lines, Rings, FramedHoles};
  const auto pick = [&] { return generators[rng.Between(0, 7)]; };
  pick()(mask, rng);
  if (rng.Chance(30)) {  // two structures, one over the other
    cv::Mat other = cv::Mat::zeros(rows, cols, CV_8UC1);
    pick()(other, rng);
    if (rng.Chance(50)) {
      mask |= other;
    } else {
      // Where both structures are set, xor clears the pixel, which cuts new holes and one-pixel
      // contacts.
      cv::bitwise_xor(mask, other, mask);
    }
  }
  return mask;
}

std::string Describe(const cv::Mat& mask) {
  std::string text = std::to_string(mask.rows) + " x " + std::to_string(mask.cols) + "\n";
  for (int y = 0; y < std::min(mask.rows, 64); ++y) {
    for (int x = 0; x < std::min(mask.cols, 64); ++x) {
      text += mask.at<uint8_t>(y, x) != 0 ? '#' : '.';
    }
    text += '\n';
  }
  return text;
}

TEST(TracingDifferential, MatchesFindContoursOnRandomAndStructuredMasks) {
  const int cases = differential::CaseCount(20000);
  const uint32_t firstSeed = differential::FirstSeed();
  OuterBorderTracer tracer;
  ContourList expected;
  ContourList traced;
  Contour first;
  for (int i = 0; i < cases; ++i) {
    // Each case has its own generator, so a failing seed can be run again alone as the first seed
    // with one case.
    const uint32_t seed = firstSeed + static_cast<uint32_t>(i);
    Rng rng(seed);
    const cv::Mat mask = Generate(rng);
    const uint8_t foreground = static_cast<uint8_t>(rng.Between(1, 255));
    // The window sits inside a buffer whose frame and row padding are foreground.
    cv::Mat buffer(mask.rows + 2, mask.cols + rng.Between(2, 9), CV_8UC1, cv::Scalar(1));
    cv::Mat window = buffer(cv::Rect(1, 1, mask.cols, mask.rows));
    window.setTo(0);
    // The tracer sees a random non-zero value while cv::findContours sees 1, so the result must
    // not depend on the foreground's value.
    window.setTo(foreground, mask);
    const cv::Point offset(rng.Between(-50, 50), rng.Between(-50, 50));
    for (const ContourPoints points : {ContourPoints::kEvery, ContourPoints::kStraightRunEnds}) {
      const int method =
          points == ContourPoints::kEvery ? cv::CHAIN_APPROX_NONE : cv::CHAIN_APPROX_SIMPLE;
      cv::findContours(mask, expected, cv::RETR_EXTERNAL, method, offset);
      tracer.FindAll(WindowOf(window), offset, points, traced);
      ASSERT_EQ(traced, expected) << "seed " << seed << ", method " << method << "\n"
                                  << Describe(mask);
      ASSERT_EQ(tracer.FindFirst(WindowOf(window), offset, points, first), !expected.empty());
      // `first` is reused between calls, so with an empty mask it must come back empty and not
      // hold an earlier contour.
      ASSERT_EQ(first, expected.empty() ? Contour{} : expected.front()) << "seed " << seed;
      // The scan within the rows' extents, tight or wider, as the semantic segmentation gives.
      const std::vector<RowExtent> extents =
          rng.Chance(50) ? test_support::TightExtents(mask)
                         : test_support::LooseExtents(
                               mask, [&](int low, int high) { return rng.Between(low, high); });
      ASSERT_EQ(tracer.FindFirstInExtents(WindowOf(window), extents, offset, points, first),
                !expected.empty());
      ASSERT_EQ(first, expected.empty() ? Contour{} : expected.front())
          << "seed " << seed << ", within extents\n"
          << Describe(mask);
    }
  }
  std::printf("%d masks compared from seed %u\n", cases, firstSeed);
}

}  // namespace
}  // namespace quorbel::tracing
