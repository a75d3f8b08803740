// The span fill against cv::fillPoly itself, pixel for pixel, on polygons of every kind the
// exports meet.
#include "fills/polygon_spans.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace quorbel {
namespace {

// Paints what a fill hands over into a mask; anything outside the canvas, or a span that runs
// backwards, fails the test.
class PaintingSink {
 public:
  explicit PaintingSink(cv::Size size) : mask_(cv::Mat::zeros(size, CV_8UC1)) {}
  void Pixel(int32_t y, int32_t x) { Span(y, x, x); }
  void Span(int32_t y, int32_t left, int32_t right) {
    if (y < 0 || y >= mask_.rows || left < 0 || right >= mask_.cols || left > right) {
      ADD_FAILURE() << "span " << y << ": " << left << " - " << right;
      return;
    }
    mask_.row(y).colRange(left, right + 1).setTo(1);
  }
  const cv::Mat& Mask() const { return mask_; }

 private:
  cv::Mat mask_;
};

using Rng = std::mt19937;

int32_t Between(Rng& rng, int64_t low, int64_t high) {
  return static_cast<int32_t>(low + static_cast<int64_t>(rng() % uint64_t(high - low + 1)));
}

// Random vertices within `reach` pixels of a canvas of `size`: a random order crosses itself.
std::vector<cv::Point> Scattered(Rng& rng, cv::Size size, int count, int64_t reach) {
  std::vector<cv::Point> points(static_cast<size_t>(count));
  for (cv::Point& p : points) {
    p = {Between(rng, -reach, size.width + reach), Between(rng, -reach, size.height + reach)};
  }
  return points;
}

// A star of many vertices around a centre, its radius varying from vertex to vertex.
std::vector<cv::Point> Star(Rng& rng, cv::Size size, int count) {
  const cv::Point centre(Between(rng, -10, size.width + 10), Between(rng, -10, size.height + 10));
  const int radius = Between(rng, 1, 2 * std::max(size.width, size.height));
  std::vector<cv::Point> points;
  for (int k = 0; k < count; ++k) {
    const double angle = 6.283185307179586 * k / count;
    const double r = radius * (0.3 + 0.7 * Between(rng, 0, 100) / 100.0);
    points.emplace_back(centre.x + static_cast<int>(r * std::cos(angle)),
                        centre.y + static_cast<int>(r * std::sin(angle)));
  }
  return points;
}

// Some points moved far to one side of the canvas, or stretched across it to the int32 limits.
std::vector<cv::Point> FarOff(Rng& rng, cv::Size size) {
  std::vector<cv::Point> points = Scattered(rng, size, Between(rng, 3, 7), 6);
  const int side = Between(rng, 0, 4);
  for (cv::Point& p : points) {
    if (rng() % 2 == 0) {
      continue;
    }
    if (side == 0) {
      p.y -= 1 << 20;  // above: cv::fillPoly steps through every one of these rows
    } else if (side == 1) {
      // Below, short of the limit by more than the largest offset: cv::fillPoly refuses an edge
      // whose moved row wraps.
      p.y = INT32_MAX - Between(rng, 31, 80);
    } else if (side == 2) {
      p.x = INT32_MIN + Between(rng, 0, 50);  // left
    } else if (side == 3) {
      p.x = INT32_MAX - Between(rng, 0, 50);  // right
    } else {
      p.x = rng() % 2 == 0 ? INT32_MIN : INT32_MAX;  // across the canvas from limit to limit
    }
  }
  return points;
}

// Points, lines and polygons with horizontal, vertical or repeated vertices.
std::vector<cv::Point> Degenerate(Rng& rng, cv::Size size) {
  std::vector<cv::Point> points = Scattered(rng, size, Between(rng, 1, 6), 3);
  const int kind = Between(rng, 0, 3);
  for (cv::Point& p : points) {
    if (kind == 0) {
      p.y = points.front().y;
    } else if (kind == 1) {
      p.x = points.front().x;
    } else if (kind == 2) {
      p = points.front();
    }
  }
  if (kind == 3) {
    points.insert(points.begin() + 1, points.front());  // a repeated vertex
  }
  return points;
}

struct PolygonKind {
  std::string name;
  int polygons;
  std::function<std::vector<cv::Point>(Rng&, cv::Size)> make;
};

void PrintTo(const PolygonKind& kind, std::ostream* out) {
  *out << kind.name;
}

class FillPolygonSpansKinds : public ::testing::TestWithParam<PolygonKind> {};

TEST_P(FillPolygonSpansKinds, GivesThePixelsOfFillPoly) {
  const PolygonKind& kind = GetParam();
  Rng rng(23);
  for (int i = 0; i < kind.polygons; ++i) {
    const cv::Size size(Between(rng, 1, 70), Between(rng, 1, 70));
    const std::vector<cv::Point> points = kind.make(rng, size);
    const cv::Point offset =
        i % 3 == 0 ? cv::Point(Between(rng, -30, 30), Between(rng, -30, 30)) : cv::Point();
    cv::Mat expected = cv::Mat::zeros(size, CV_8UC1);
    const cv::Point* polygon = points.data();
    const int count = static_cast<int>(points.size());
    cv::fillPoly(expected, &polygon, &count, 1, cv::Scalar(1), cv::LINE_8, 0, offset);
    PaintingSink sink(size);
    FillPolygonSpans(points.data(), points.size(), offset, size, sink);
    ASSERT_EQ(cv::countNonZero(expected != sink.Mask()), 0) << "polygon " << i;
  }
}

// The order the scratch fill counts by: the spans between the edges row by row from the top, a
// row's from left to right, each starting at or after the last column of the one before it.
TEST_P(FillPolygonSpansKinds, FillsBetweenEdgesRowByRowFromLeftToRight) {
  struct OrderSink {
    int32_t y = -1, last = -1;
    void Span(int32_t row, int32_t left, int32_t right) {
      ASSERT_LE(left, right);
      ASSERT_GE(row, y);
      if (row == y) {
        ASSERT_GE(left, last) << "row " << row;
      }
      y = row;
      last = right;
    }
  };
  const PolygonKind& kind = GetParam();
  Rng rng(31);
  for (int i = 0; i < kind.polygons; ++i) {
    const cv::Size size(Between(rng, 1, 70), Between(rng, 1, 70));
    const std::vector<cv::Point> points = kind.make(rng, size);
    OrderSink sink;
    FillBetweenEdges(points.data(), points.size(), cv::Point(), size, sink);
    ASSERT_FALSE(HasFatalFailure()) << "polygon " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, FillPolygonSpansKinds,
    ::testing::Values(
        PolygonKind{
            "Random", 3000,
            [](Rng& rng, cv::Size size) { return Scattered(rng, size, Between(rng, 3, 12), 15); }},
        PolygonKind{"ManyVertices", 200,
                    [](Rng& rng, cv::Size size) { return Star(rng, size, Between(rng, 50, 600)); }},
        PolygonKind{"FarOff", 400, FarOff}, PolygonKind{"Degenerate", 1000, Degenerate}),
    [](const ::testing::TestParamInfo<PolygonKind>& info) { return info.param.name; });

// The pixels of cv::LineIterator over the canvas, as a mask.
cv::Mat LineIteratorMask(cv::Size size, cv::Point from, cv::Point to) {
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  cv::LineIterator pixel(size, from, to, 8, true);
  for (int i = 0; i < pixel.count; ++i, ++pixel) {
    mask.at<uint8_t>(pixel.pos()) = 1;
  }
  return mask;
}

// Every line between points on and around a small canvas (steep, shallow, diagonal, horizontal,
// vertical, single points, clipped at every side), and lines between far-off points.
TEST(DrawLineRuns, GivesThePixelsOfLineIterator) {
  const cv::Size size(9, 7);
  std::vector<cv::Point> ends;
  for (int y = -3; y <= size.height + 2; ++y) {
    for (int x = -3; x <= size.width + 2; ++x) {
      ends.emplace_back(x, y);
    }
  }
  Rng rng(5);
  for (int i = 0; i < 40; ++i) {
    ends.emplace_back(Between(rng, INT32_MIN, INT32_MAX), Between(rng, -40, 40));
    ends.emplace_back(Between(rng, -40, 40), Between(rng, INT32_MIN, INT32_MAX));
    ends.emplace_back(Between(rng, -500, 500), Between(rng, -500, 500));
  }
  for (const cv::Point& from : ends) {
    for (const cv::Point& to : ends) {
      PaintingSink sink(size);
      DrawLineRuns(size, from, to, sink);
      ASSERT_EQ(cv::countNonZero(LineIteratorMask(size, from, to) != sink.Mask()), 0)
          << from << " - " << to;
    }
  }
}

// The set-up worked out for lines on the canvas, and the one taken from the iterator for the
// others, against cv::LineIterator's own, field by field, for every line of a small canvas and
// its surroundings.
TEST(StepsOfLine, StartsAsLineIteratorStarts) {
  const cv::Size size(8, 6);
  for (int a = 0; a < 14 * 12; ++a) {
    for (int b = 0; b < 14 * 12; ++b) {
      const cv::Point from(a % 14 - 3, a / 14 - 3), to(b % 14 - 3, b / 14 - 3);
      const cv::LineIterator line(size, from, to, 8, true);
      const LineSteps steps = StepsOfLine(size, from, to);
      const int expected[] = {line.p.x,        line.p.y,       line.count,     line.err,
                              line.minusDelta, line.plusDelta, line.minusStep, line.plusStep,
                              line.minusShift, line.plusShift};
      const int actual[] = {steps.p.x,        steps.p.y,       steps.count,     steps.err,
                            steps.minusDelta, steps.plusDelta, steps.minusStep, steps.plusStep,
                            steps.minusShift, steps.plusShift};
      ASSERT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(actual)))
          << from << " - " << to;
    }
  }
}

TEST(FillPolygonSpans, HandsOverNothingWithoutPointsOrCanvas) {
  const std::vector<cv::Point> square = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  PaintingSink sink(cv::Size(4, 4));
  FillPolygonSpans(square.data(), 0, {}, cv::Size(4, 4), sink);
  FillPolygonSpans(square.data(), square.size(), {}, cv::Size(0, 4), sink);
  FillPolygonSpans(square.data(), square.size(), {}, cv::Size(4, 0), sink);
  EXPECT_EQ(cv::countNonZero(sink.Mask()), 0);
}

}  // namespace
}  // namespace quorbel
