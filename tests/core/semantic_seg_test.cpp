// The map-to-image mapping of the semantic-segmentation pass, and the per-region window steps
// that must give exactly what the same steps give over whole canvases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "fills/polygon_fill.hpp"
#include "semantic_seg/canvas_order_sum.hpp"
#include "semantic_seg/map_binarise.hpp"
#include "semantic_seg/region_runs.hpp"
#include "semantic_seg/semantic_seg.hpp"
#include "support/row_extents.hpp"
#include "tracing/outer_contours.hpp"
#include "windows/canvas_window.hpp"

namespace quorbel::semantic_seg {
namespace {

MaskGeometry XMapping(int32_t maskRoiLeft, int32_t maskRoiWidth, int32_t roiLeft,
                      int32_t roiWidth) {
  MaskGeometry g{};
  g.roiLeft = roiLeft;
  g.roiWidth = roiWidth;
  g.maskRoiLeft = maskRoiLeft;
  g.maskRoiWidth = maskRoiWidth;
  g.roiHeight = 1;
  g.maskRoiHeight = 1;
  return g;
}

TEST(RegionMapping, ScalesClampsOffsetsAndTruncates) {
  struct Case {
    MaskGeometry geometry;
    int32_t x, expected;
  };
  const MaskGeometry letterbox = XMapping(10, 100, 50, 200);
  const Case cases[] = {
      {letterbox, 5, 50},                // clamped at 0 before the offset
      {letterbox, 10, 50},               // the content's first column
      {letterbox, 60, 150},              // scaled by 2
      {letterbox, 110, 250},             // lands on roiLeft + roiWidth, not one less
      {letterbox, 200, 250},             // clamped at roiWidth
      {XMapping(0, 10, 0, 129), 1, 12},  // 12.9 truncates to 12
      {XMapping(0, 10, 0, 10), 7, 7},    // identity
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegionMapping(c.geometry).Map({c.x, 0}).x, c.expected) << c.x;
  }
}

TEST(RegionMapping, DegenerateGeometriesSaturateInsteadOfOverflowing) {
  // A zero-width map region makes the scale infinite; huge offsets leave the int32 range.
  EXPECT_EQ(RegionMapping(XMapping(0, 0, 0, 100)).Map({5, 0}).x, 100);
  EXPECT_EQ(TruncateToInt32(3e9f), INT32_MAX);
  EXPECT_EQ(TruncateToInt32(-3e9f), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(-12.9f), -12);
  EXPECT_EQ(TruncateToInt32(0.0f / 0.0f), 0);
}

TEST(AreaWithinBounds, BothBoundsInclusive) {
  EXPECT_TRUE(AreaWithinBounds(100, 100, 100));
  EXPECT_FALSE(AreaWithinBounds(99, 100, -1));
  EXPECT_FALSE(AreaWithinBounds(1, -1, 0));
  EXPECT_TRUE(AreaWithinBounds(1, -1, -1));
}

// Seeded draws for the property tests below.
class Draw {
 public:
  explicit Draw(uint32_t seed) : engine_(seed) {}
  int Between(int low, int high) {
    return low + static_cast<int>(engine_() % static_cast<uint32_t>(high - low + 1));
  }
  float Unit() { return static_cast<float>(engine_() >> 8) / 16777216.0f; }

 private:
  std::mt19937 engine_;
};

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(BinariseProbabilityMap, MatchesThresholdThenConversionByteForByte) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[] = {0.5f,
                            std::nextafter(0.5f, 1.0f),
                            std::nextafter(0.5f, 0.0f),
                            0.0f,
                            -0.0f,
                            1e-40f,
                            -1.0f,
                            kInf,
                            -kInf,
                            nan,
                            1.0f};
  const float thresholds[] = {0.5f, 0.0f, -1.0f, 1.0f, 1e-40f, kInf, -kInf, nan};
  Draw draw(3);
  for (int width : {1, 3, 15, 16, 17, 63, 64, 100}) {
    for (int withSpecials = 0; withSpecials < 2; ++withSpecials) {
      cv::Mat map(5, width, CV_32FC1);
      bool finite = true;
      for (int y = 0; y < map.rows; ++y) {
        for (int x = 0; x < width; ++x) {
          float& v = map.at<float>(y, x);
          v = withSpecials != 0 && draw.Between(0, 2) == 0
                  ? specials[draw.Between(0, std::size(specials) - 1)]
                  : draw.Unit();
          finite = finite && std::isfinite(v);
        }
      }
      for (float threshold : thresholds) {
        cv::Mat expected;
        cv::threshold(map, expected, static_cast<double>(threshold), 255, cv::THRESH_BINARY);
        expected.convertTo(expected, CV_8U, 1, 0);
        const BinarisedMap binarised = BinariseProbabilityMap(map, threshold);
        ASSERT_EQ(binarised.binary.type(), CV_8UC1);
        EXPECT_EQ(cv::countNonZero(binarised.binary != expected), 0) << width << " " << threshold;
        EXPECT_EQ(binarised.finite, finite) << width;
      }
    }
  }
}

// Every point of the contour lies on a canvas of `size`: the pass then fills it into a scratch
// image.
bool OnCanvas(const Contour& contour, cv::Size size) {
  const PointBounds bounds = BoundsOfContour(contour);
  return !bounds.Empty() && bounds.left >= 0 && bounds.top >= 0 && bounds.right < size.width &&
         bounds.bottom < size.height;
}

TEST(MergeStraightRuns, KeepsCornersAndPointsOffTheCanvas) {
  struct Case {
    Contour contour;
    Contour merged;
  };
  const cv::Size canvas(10, 10);
  const Case cases[] = {
      // The traced outline of a 3 x 3 square keeps its corners only.
      {{{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {2, 1}},
       {{1, 1}, {1, 3}, {3, 3}, {3, 1}, {2, 1}}},
      // Diagonal runs merge; steps of other slopes, zero steps and reversals do not.
      {{{0, 0}, {1, 1}, {2, 2}, {4, 3}, {6, 4}, {6, 4}, {5, 4}, {6, 4}},
       {{0, 0}, {2, 2}, {4, 3}, {6, 4}, {6, 4}, {5, 4}, {6, 4}}},
      // Runs leaving the canvas keep every point from the last point on it.
      {{{7, 5}, {8, 5}, {9, 5}, {10, 5}, {11, 5}, {9, 6}},
       {{7, 5}, {9, 5}, {10, 5}, {11, 5}, {9, 6}}},
      // The first point stays even inside a run.
      {{{5, 5}, {5, 6}, {5, 7}, {5, 4}}, {{5, 5}, {5, 7}, {5, 4}}},
  };
  Contour merged;
  for (const Case& c : cases) {
    MergeStraightRuns(c.contour, canvas, merged);
    EXPECT_EQ(merged, c.merged) << c.contour;
  }
}

// A polygon with straight runs and other steps: traced outlines of random shapes, scaled (by
// whole or fractional factors, as the mapping scales them) and shifted onto or off a canvas of
// `size`, or walks in the eight directions, sometimes far away.
Contour RandomPolygon(Draw& draw, cv::Size size) {
  if (draw.Between(0, 1) == 0) {
    cv::Mat shape(draw.Between(2, 12), draw.Between(2, 12), CV_8UC1);
    for (int y = 0; y < shape.rows; ++y) {
      for (int x = 0; x < shape.cols; ++x) {
        shape.at<uint8_t>(y, x) = draw.Between(0, 2) != 0 ? 255 : 0;
      }
    }
    ContourList outlines;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(shape, outlines, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    if (!outlines.empty()) {
      const bool whole = draw.Between(0, 1) == 0;
      const float scaleX = whole ? static_cast<float>(draw.Between(1, 4)) : 0.3f + 3 * draw.Unit();
      const float scaleY = whole ? scaleX : 0.3f + 3 * draw.Unit();
      const cv::Point2f shift(static_cast<float>(draw.Between(-8, size.width)),
                              static_cast<float>(draw.Between(-8, size.height)));
      Contour contour = outlines[draw.Between(0, static_cast<int>(outlines.size()) - 1)];
      for (cv::Point& point : contour) {
        point = cv::Point(static_cast<int>(point.x * scaleX + shift.x),
                          static_cast<int>(point.y * scaleY + shift.y));
      }
      return contour;
    }
  }
  const int far = draw.Between(0, 5) == 0 ? 100000 : 0;
  cv::Point point(draw.Between(-6, size.width + 6) - far, draw.Between(-6, size.height + 6));
  Contour contour;
  for (int n = draw.Between(1, 30); n > 0; --n) {
    contour.push_back(point);
    const int direction = draw.Between(0, 8);
    point += cv::Point(direction % 3 - 1, direction / 3 - 1) * draw.Between(1, 4);
  }
  return contour;
}

TEST(StraightRunFill, CoversWhatDrawContoursCoversAndNothingOutsideTheWindow) {
  Draw draw(11);
  int mergedPolygons = 0, shiftedPolygons = 0;
  for (int i = 0; i < 3000; ++i) {
    const cv::Size size(draw.Between(1, 40), draw.Between(1, 40));
    ContourList contours{RandomPolygon(draw, size), RandomPolygon(draw, size)};
    const int index = draw.Between(0, 1);
    const std::vector<cv::Vec4i> hierarchy{{1, -1, -1, -1}, {-1, 0, -1, -1}};

    // As the pass draws: a cleared float canvas, the whole list, a hierarchy, maximum level 0.
    cv::Mat expected = cv::Mat::zeros(size, CV_32FC1);
    cv::drawContours(expected, contours, index, cv::Scalar(1.0), cv::FILLED, cv::LINE_8, hierarchy,
                     0);

    // A canvas of stale bytes, cleared only inside the window.
    cv::Mat canvas(size, CV_8UC1, cv::Scalar(7));
    const cv::Rect window = PolygonFillBounds(contours[index], size);
    ClearWindow(canvas, window);
    StraightRunFill fill;
    fill.Fill(canvas, contours[index], 255);

    cv::Mat inWindow = cv::Mat::zeros(size, CV_8UC1);
    inWindow(window).setTo(1);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const bool drawn = expected.at<float>(y, x) != 0.0f;
        const uint8_t expectedByte = inWindow.at<uint8_t>(y, x) != 0 ? (drawn ? 255 : 0) : 7;
        ASSERT_FALSE(drawn && inWindow.at<uint8_t>(y, x) == 0) << "case " << i;
        ASSERT_EQ(canvas.at<uint8_t>(y, x), expectedByte)
            << "case " << i << " at " << x << "," << y;
      }
    }
    if (OnCanvas(contours[index], size)) {
      // Moved into a scratch image that holds just the window, with a frame of one pixel.
      ScratchMask scratch;
      cv::Mat framed = scratch.Zeroed(window.size() + cv::Size(2, 2));
      fill.Fill(framed, contours[index], 255, cv::Point(1, 1) - window.tl());
      cv::Mat expectedFramed = cv::Mat::zeros(framed.size(), CV_8UC1);
      canvas(window).copyTo(expectedFramed(cv::Rect(cv::Point(1, 1), window.size())));
      ASSERT_EQ(cv::countNonZero(framed != expectedFramed), 0) << "case " << i;
      ++shiftedPolygons;
    }
    Contour merged;
    MergeStraightRuns(contours[index], size, merged);
    mergedPolygons += merged.size() < contours[index].size() ? 1 : 0;
  }
  EXPECT_GT(mergedPolygons, 500);  // the fixture does merge runs
  EXPECT_GT(shiftedPolygons, 200);
}

float FloatOfBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A third of the maps hold infinities and NaNs of several payloads and signs, quiet and
// signalling, in and outside the window; several of them, so that NaN meets NaN in the sum, and
// in half of those maps spread over every part of it.
TEST(CanvasOrderSum, AddsInTheOrderOfCvSumOverTheWholeCanvas) {
  const float specials[] = {std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            FloatOfBits(0x7FC00000u),
                            FloatOfBits(0xFFC00000u),
                            FloatOfBits(0x7FC12345u),
                            FloatOfBits(0xFFE54321u),
                            FloatOfBits(0x7F800001u),
                            FloatOfBits(0xFFA00007u)};
  Draw draw(5);
  int differsFromWindowSum = 0, nanPayloads = 0;
  for (int i = 0; i < 3000; ++i) {
    const int widths[] = {1, 5, 63, 64, 65, 129, 300};
    const cv::Size size(widths[draw.Between(0, 6)], draw.Between(1, 60));
    cv::Mat map(size, CV_32FC1);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        // A wide range of magnitudes, so that the order of additions shows in the result.
        map.at<float>(y, x) = (draw.Between(0, 3) == 0 ? -1.0f : 1.0f) *
                              std::ldexp(0.5f + 0.5f * draw.Unit(), draw.Between(-30, 0));
      }
    }
    if (i % 3 == 0) {
      for (int n = draw.Between(1, 6); n > 0; --n) {
        map.at<float>(draw.Between(0, size.height - 1), draw.Between(0, size.width - 1)) =
            specials[draw.Between(0, 7)];
      }
    }
    if (i % 6 == 3) {
      // Spread over the map too, about one in 16 values: most blocks outside the window hold
      // one, at every place of a block.
      for (auto value = map.begin<float>(); value != map.end<float>(); ++value) {
        *value = draw.Between(0, 15) == 0 ? specials[draw.Between(0, 7)] : *value;
      }
    }
    // Several regions of one map with one object, as the pass sums them.
    CanvasOrderSum orderSum(map, i % 3 != 0);
    for (int region = 0; region < 3; ++region) {
      cv::Rect window(draw.Between(0, size.width - 1), draw.Between(0, size.height - 1), 0, 0);
      window.width = draw.Between(1, size.width - window.x);
      window.height = draw.Between(1, size.height - window.y);
      if (i % 10 == 0) {
        window = cv::Rect(cv::Point(0, 0), size);
      } else if (i % 10 == 1) {
        window = cv::Rect(size.width - window.width, size.height - window.height, window.width,
                          window.height);  // ends at the canvas's last element
      }

      // The mask holds 0/1 inside the window, dense or sparse (rows with no set pixel, or one far
      // from the window's sides), and stale bytes outside it.
      cv::Mat mask(size, CV_8UC1, cv::Scalar(9));
      const bool sparse = i % 4 == 2;
      for (int y = window.y; y < window.y + window.height; ++y) {
        for (int x = window.x; x < window.x + window.width; ++x) {
          mask.at<uint8_t>(y, x) = (sparse ? draw.Between(0, 40) == 0 : draw.Between(0, 3) != 0);
        }
      }
      cv::Mat canvas = cv::Mat::zeros(size, CV_32FC1);
      mask(window).convertTo(canvas(window), CV_32F);
      cv::multiply(canvas, map, canvas, 1);

      // The rows' extents, tight or wider.
      const auto between = [&](int low, int high) { return draw.Between(low, high); };
      const std::vector<RowExtent> extents = i % 5 == 0
                                                 ? test_support::LooseExtents(mask(window), between)
                                                 : test_support::TightExtents(mask(window));
      const ProductSum products = orderSum.SumProducts(mask(window), window, extents);
      const double wholeSum = cv::sum(canvas)[0];
      ASSERT_TRUE(SameBits(products.sum, wholeSum)) << "case " << i << ", region " << region;
      ASSERT_EQ(products.nonZeroCount, cv::countNonZero(canvas))
          << "case " << i << ", region " << region;
      differsFromWindowSum += SameBits(cv::sum(canvas(window))[0], wholeSum) ? 0 : 1;
      uint64_t bits;
      std::memcpy(&bits, &wholeSum, sizeof bits);
      nanPayloads += std::isnan(wholeSum) && bits != 0xFFF8000000000000u ? 1 : 0;
    }
  }
  // The fixture does tell summation orders apart, and NaN payloads other than the default one.
  EXPECT_GT(differsFromWindowSum, 0);
  EXPECT_GT(nanPayloads, 0);
}

// The map's first value that is not finite at a place of a block is an infinity inside the region,
// which adds an infinity, not a NaN: the first NaN at that place is the next one, outside the
// region, and the sum keeps it (and not the last one's payload) as the whole canvas does.
TEST(CanvasOrderSum, AnInfinityInTheRegionDoesNotStandForTheNaNsAfterIt) {
  cv::Mat map(4, 64, CV_32FC1, cv::Scalar(0.25));
  map.at<float>(0, 3) = std::numeric_limits<float>::infinity();
  map.at<float>(0, 35) = FloatOfBits(0x7FC00AAAu);
  map.at<float>(2, 35) = FloatOfBits(0x7FC00BBBu);
  const cv::Rect window(0, 0, 4, 1);
  const cv::Mat mask(1, 4, CV_8UC1, cv::Scalar(1));
  CanvasOrderSum orderSum(map, false);
  const ProductSum products = orderSum.SumProducts(mask, window, test_support::TightExtents(mask));
  cv::Mat canvas = cv::Mat::zeros(map.size(), CV_32FC1);
  canvas(window).setTo(1.0);
  cv::multiply(canvas, map, canvas, 1);
  EXPECT_TRUE(std::isnan(products.sum));
  EXPECT_TRUE(SameBits(products.sum, cv::sum(canvas)[0]));
  EXPECT_EQ(products.nonZeroCount, 6);  // the region's four values and the two NaNs
}

// One sum's packed run grown past what the allocator keeps between calls (the map whole, 32 MiB
// and more of products, which Linux maps in huge pages) after a small one, and reused by a small
// region, over what the large one left in it.
TEST(CanvasOrderSum, APackedRunBeyondTheAllocatorsReuseSumsAsTheWholeCanvas) {
  const cv::Size size(2900, 2900);
  cv::RNG rng(23);
  cv::Mat map(size, CV_32FC1);
  rng.fill(map, cv::RNG::UNIFORM, -1.0, 1.0);
  CanvasOrderSum orderSum(map, true);
  const cv::Rect windows[] = {{5, 7, 40, 3}, cv::Rect(cv::Point(0, 0), size), {1000, 2000, 9, 5}};
  for (const cv::Rect& window : windows) {
    cv::Mat mask(window.size(), CV_8UC1);
    rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
    cv::Mat canvas = cv::Mat::zeros(size, CV_32FC1);
    mask.convertTo(canvas(window), CV_32F);
    cv::multiply(canvas, map, canvas, 1);
    const ProductSum products =
        orderSum.SumProducts(mask, window, test_support::TightExtents(mask));
    EXPECT_TRUE(SameBits(products.sum, cv::sum(canvas)[0])) << window;
    EXPECT_EQ(products.nonZeroCount, cv::countNonZero(canvas)) << window;
  }
}

// Contours found by the search over the whole canvas, and by the searches the pass makes instead:
// over a framed window of the canvas, and over a framed scratch copy of the window when the
// polygon lies on the canvas (the whole list, and the first contour found in place); each after
// the polygon was filled as the pass fills it.
struct Searches {
  ContourList whole, window, scratch;
  Contour first;  // empty when the in-place search finds nothing
};

Searches SearchEveryWay(const Contour& polygon, cv::Size size) {
  std::vector<cv::Vec4i> hierarchy;
  Searches result;
  cv::Mat whole = cv::Mat::zeros(size, CV_8UC1);
  cv::drawContours(whole, ContourList{polygon}, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
  cv::findContours(whole, result.whole, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);

  const cv::Rect drawn = PolygonFillBounds(polygon, size);
  if (drawn.empty()) {
    return result;
  }
  cv::Mat canvas(size, CV_8UC1, cv::Scalar(255));  // stale foreground outside the window
  const cv::Rect framed = CanvasWindow(BoundsOfContour(polygon), 1, size);
  ClearWindow(canvas, framed);
  StraightRunFill fill;
  fill.Fill(canvas, polygon, 255);
  FindOuterContours(canvas(framed), ContourPoints::kEvery, framed.tl(), result.window);

  ScratchMask scratch;
  if (OnCanvas(polygon, size)) {
    const cv::Point origin = drawn.tl() - cv::Point(1, 1);
    cv::Mat copy = scratch.Zeroed(drawn.size() + cv::Size(2, 2));
    fill.Fill(copy, polygon, 255, -origin);
    FindOuterContours(copy, ContourPoints::kEvery, origin, result.scratch);
    if (!FirstOuterContour().Find(copy, origin, result.first)) {
      result.first.clear();
    }
  } else {
    result.scratch = result.window;
    result.first = result.window.empty() ? Contour() : result.window.front();
  }
  return result;
}

TEST(FindOuterContours, WindowsListTheContoursOfTheWholeCanvasInTheirOrder) {
  struct Case {
    const char* name;
    Contour polygon;
    size_t pieces;
  };
  const cv::Size size(30, 20);
  // A comb: a bar along the top with three teeth hanging down, one pixel apart.
  auto comb = [](cv::Point at) {
    Contour c{{0, 0},  {10, 0}, {10, 12}, {8, 12}, {8, 4},  {6, 4},
              {6, 12}, {4, 12}, {4, 4},   {2, 4},  {2, 12}, {0, 12}};
    for (cv::Point& p : c) {
      p += at;
    }
    return c;
  };
  const Case cases[] = {
      {"inside", comb({5, 4}), 1},
      {"cut into teeth by the top edge", comb({5, -6}), 3},
      {"legs cut off by the bottom edge",
       {{1, 10}, {4, 10}, {4, 25}, {9, 25}, {9, 10}, {12, 10}, {12, 30}, {1, 30}},
       2},
      {"cut by the left edge",
       {{-5, 1}, {4, 1}, {4, 5}, {-2, 5}, {-2, 8}, {4, 8}, {4, 12}, {-5, 12}},
       2},
      {"cut by the right edge",
       {{35, 1}, {26, 1}, {26, 5}, {32, 5}, {32, 8}, {26, 8}, {26, 12}, {35, 12}},
       2},
      {"over a corner", {{25, 15}, {40, 15}, {40, 30}, {25, 30}}, 1},
      {"collapsed onto a column", {{7, 3}, {7, 3}, {7, 9}, {7, 9}}, 1},
      {"collapsed onto a row at the edge", {{-3, 19}, {50, 19}}, 1},
      {"collapsed onto a point", {{29, 0}, {29, 0}, {29, 0}}, 1},
      {"self-crossing star", {{15, 1}, {19, 16}, {8, 6}, {22, 6}, {11, 16}}, 1},
      {"two touching loops",
       {{2, 2}, {8, 2}, {8, 8}, {14, 8}, {14, 14}, {8, 14}, {8, 8}, {2, 8}},
       1},
      {"off the canvas", {{-9, -9}, {-1, -9}, {-1, -1}}, 0},
  };
  for (const Case& c : cases) {
    const Searches s = SearchEveryWay(c.polygon, size);
    EXPECT_EQ(s.whole.size(), c.pieces) << c.name;
    EXPECT_EQ(s.window, s.whole) << c.name;
    EXPECT_EQ(s.scratch, s.whole) << c.name;
    EXPECT_EQ(s.first, s.whole.empty() ? Contour() : s.whole.front()) << c.name;
  }

  Draw draw(17);
  for (int i = 0; i < 1500; ++i) {
    const cv::Size randomSize(draw.Between(1, 40), draw.Between(1, 40));
    const Contour polygon = RandomPolygon(draw, randomSize);
    const Searches s = SearchEveryWay(polygon, randomSize);
    ASSERT_EQ(s.window, s.whole) << "case " << i << " " << polygon;
    ASSERT_EQ(s.scratch, s.whole) << "case " << i << " " << polygon;
    ASSERT_EQ(s.first, s.whole.empty() ? Contour() : s.whole.front()) << "case " << i;
  }
}

// A mapping that leaves every point of a height x width map as it is.
MaskGeometry OntoItself(int32_t height, int32_t width) {
  return MaskGeometry{height, width, height, width, 0, 0, height, width, 0, 0, height, width};
}

// The same regions in the same order: areas, scores bit for bit, and traced points.
void ExpectSameRegions(const std::vector<ScoredContour>& actual,
                       const std::vector<ScoredContour>& expected, const std::string& name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(actual[k].area, expected[k].area) << name << ", region " << k;
    EXPECT_EQ(std::memcmp(&actual[k].score, &expected[k].score, sizeof(float)), 0)
        << name << ", region " << k;
    EXPECT_EQ(actual[k].contour, expected[k].contour) << name << ", region " << k;
  }
}

TEST(RegionStepsForm, WindowsDeclineMapsTheirSumCannotIndex) {
  cv::Mat map(4, 6, CV_32FC1, cv::Scalar(0));
  const cv::Mat strided = map(cv::Rect(1, 1, 3, 2));
  // A header only, never read, of 2^31 + 1 elements: more than the windowed sum's int32 flat
  // index holds, and more than 2^31 - 1 bytes, which OpenCV never marks continuous, so that a
  // caller's map of 2^29 floats or more reaches the whole-canvas steps through the C interface.
  float element = 0.0f;
  const cv::Mat huge(46341, 46341, CV_32FC1, &element);
  EXPECT_FALSE(huge.isContinuous());
  struct Case {
    const char* name;
    const cv::Mat& map;
    Form form, expected;
  };
  const Case cases[] = {
      {"continuous", map, Form::kChosen, Form::kFast},
      {"continuous, forced plain", map, Form::kPlain, Form::kPlain},
      {"not continuous", strided, Form::kChosen, Form::kPlain},
      {"not continuous, forced fast", strided, Form::kFast, Form::kPlain},
      {"2^31 + 1 elements, forced fast", huge, Form::kFast, Form::kPlain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegionStepsForm(c.map, c.form), c.expected) << c.name;
  }
}

// The windowed steps against the whole-canvas steps, both forced, and the steps the switch picks,
// on a map of two regions (so that a canvas not cleared between them shows): under a mapping onto
// itself and under mappings that each break one of its conditions, and on a map whose rows are
// not continuous, which the switch leaves to the whole canvases.
TEST(ExtractScoredContours, EveryFormGivesTheSameRegions) {
  cv::Mat map(16, 20, CV_32FC1, cv::Scalar(0.125f));
  map(cv::Rect(8, 10, 4, 4)).setTo(0.75f);
  map(cv::Rect(1, 1, 4, 3)).setTo(0.875f);
  map.at<float>(2, 2) = 0.625f;
  const ContourAreaFilter filter{-1, -1, -1, -1, 0};
  struct Case {
    const char* name;
    int32_t MaskGeometry::*field;
    int32_t value;
  };
  const Case cases[] = {
      {"onto itself", nullptr, 0},
      {"image lower", &MaskGeometry::roiTop, 3},
      {"image to the right", &MaskGeometry::roiLeft, 2},
      {"content lower in the map", &MaskGeometry::maskRoiTop, 5},
      {"content to the right in the map", &MaskGeometry::maskRoiLeft, 3},
      {"image taller", &MaskGeometry::imageHeight, 20},
      {"image wider", &MaskGeometry::imageWidth, 23},
      {"image narrower, cutting the lower region", &MaskGeometry::imageWidth, 10},
      {"image shorter, cutting the lower region", &MaskGeometry::imageHeight, 12},
      {"image region shorter", &MaskGeometry::roiHeight, 12},
      {"image region narrower", &MaskGeometry::roiWidth, 17},
      {"content shorter", &MaskGeometry::maskRoiHeight, 13},
      {"content narrower", &MaskGeometry::maskRoiWidth, 15},
  };
  for (const Case& c : cases) {
    MaskGeometry geometry = OntoItself(map.rows, map.cols);
    if (c.field != nullptr) {
      geometry.*(c.field) = c.value;
    }
    const std::vector<ScoredContour> plain =
        ExtractScoredContours(map, geometry, 0.5f, filter, Form::kPlain);
    ASSERT_EQ(plain.size(), 2u) << c.name;
    ExpectSameRegions(ExtractScoredContours(map, geometry, 0.5f, filter, Form::kFast), plain,
                      c.name);
    ExpectSameRegions(ExtractScoredContours(map, geometry, 0.5f, filter), plain, c.name);

    cv::Mat wider(map.rows, map.cols + 3, CV_32FC1, cv::Scalar(0));
    map.copyTo(wider(cv::Rect(0, 0, map.cols, map.rows)));
    const cv::Mat strided = wider(cv::Rect(0, 0, map.cols, map.rows));
    ExpectSameRegions(ExtractScoredContours(strided, geometry, 0.5f, filter, Form::kFast), plain,
                      std::string(c.name) + ", rows not continuous");
  }

  // The lower region first, its 16 pixels scored alone, its first point (8, 10) moved up by the
  // content's top: what a canvas left uncleared or a point left unmapped would change.
  MaskGeometry lower = OntoItself(map.rows, map.cols);
  lower.maskRoiTop = 5;
  const std::vector<ScoredContour> regions = ExtractScoredContours(map, lower, 0.5f, filter);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].score, 0.75f);
  EXPECT_EQ(regions[0].area, 16);
  EXPECT_EQ(regions[0].contour.front(), cv::Point(8, 5));
  EXPECT_EQ(regions[1].score, static_cast<float>((11 * 0.875 + 0.625) / 12));
  EXPECT_EQ(regions[1].contour.front(), cv::Point(1, 0));
}

TEST(ImageFillForm, RunsPayBeyondTheLargestByteWindowUnlessItIsFilled) {
  struct Case {
    const char* name;
    cv::Size window;
    bool byteWindowFilled;
    Form form, expected;
  };
  const Case cases[] = {
      {"at the limit", {1024, 1024}, false, Form::kChosen, Form::kPlain},
      {"one column more", {1025, 1024}, false, Form::kChosen, Form::kFast},
      {"one row more, thin", {1, 1 << 20 | 1}, false, Form::kChosen, Form::kFast},
      {"larger, its byte window filled", {2048, 2048}, true, Form::kChosen, Form::kPlain},
      {"larger, forced plain", {2048, 2048}, false, Form::kPlain, Form::kPlain},
      {"small and filled, forced fast", {3, 3}, true, Form::kFast, Form::kFast},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageFillForm(c.window, c.byteWindowFilled, c.form), c.expected) << c.name;
  }
}

// The image-side fill on row runs against the byte window, both forced, and the form the switch
// picks, in the windowed steps and against the whole canvases, on one map of a disk, a ring (whose
// hole the runs decline), a concave arrow and a block in the corner (which the mapped image's
// edges cut, so that it takes the image canvas), under mappings that scale it up, offset and shrink
// it, leave it as it is, and blow it up past the largest byte window.
TEST(ExtractScoredContours, ImageFillOnRunsGivesTheByteWindowsRegions) {
  cv::Mat map(40, 48, CV_32FC1, cv::Scalar(0.25f));
  cv::circle(map, {10, 11}, 8, cv::Scalar(0.75f), cv::FILLED);
  cv::circle(map, {33, 12}, 9, cv::Scalar(0.875f), cv::FILLED);
  cv::circle(map, {33, 12}, 4, cv::Scalar(0.25f), cv::FILLED);
  const std::vector<Contour> arrow{{{4, 24}, {22, 30}, {4, 37}, {10, 30}}};
  cv::fillPoly(map, arrow, cv::Scalar(0.625f));
  map(cv::Rect(40, 31, 8, 9)).setTo(0.5625f);
  const ContourAreaFilter filter{-1, -1, -1, -1, 0};
  struct Case {
    const char* name;
    MaskGeometry geometry;
    size_t regions;
  };
  const Case cases[] = {
      {"three times larger", {40, 48, 120, 144, 0, 0, 120, 144, 0, 0, 40, 48}, 4},
      {"offset in a larger image", {40, 48, 131, 150, 7, 5, 120, 144, 0, 0, 40, 48}, 4},
      {"half the size", {40, 48, 20, 24, 0, 0, 20, 24, 0, 0, 40, 48}, 4},
      {"onto itself", OntoItself(40, 48), 4},
      {"64 times larger", {40, 48, 2560, 3072, 0, 0, 2560, 3072, 0, 0, 40, 48}, 4},
  };
  for (const Case& c : cases) {
    const std::vector<ScoredContour> bytes =
        ExtractScoredContours(map, c.geometry, 0.5f, filter, Form::kFast, Form::kPlain);
    ASSERT_EQ(bytes.size(), c.regions) << c.name;
    ExpectSameRegions(
        ExtractScoredContours(map, c.geometry, 0.5f, filter, Form::kFast, Form::kFast), bytes,
        std::string(c.name) + ", on runs");
    ExpectSameRegions(ExtractScoredContours(map, c.geometry, 0.5f, filter, Form::kFast), bytes,
                      std::string(c.name) + ", chosen");
    ExpectSameRegions(ExtractScoredContours(map, c.geometry, 0.5f, filter, Form::kPlain), bytes,
                      std::string(c.name) + ", whole canvases");
  }
}

// Under a mapping onto itself of a map wider than 2^24 columns, a point's column passes through
// a float, which rounds 2^24 + 1 to 2^24: the fast form maps such points too, as the plain one
// does, and both put the one-pixel region at column 2^24.
TEST(ExtractScoredContours, ColumnsBeyondFloatPrecisionAreMappedInEveryForm) {
  constexpr int32_t kWidth = (1 << 24) + 2;
  cv::Mat map(1, kWidth, CV_32FC1, cv::Scalar(0));
  map.at<float>(0, kWidth - 1) = 1.0f;
  const MaskGeometry geometry = OntoItself(1, kWidth);
  const ContourAreaFilter filter{-1, -1, -1, -1, 0};
  for (const Form form : {Form::kPlain, Form::kFast}) {
    const std::vector<ScoredContour> regions =
        ExtractScoredContours(map, geometry, 0.5f, filter, form);
    ASSERT_EQ(regions.size(), 1u) << static_cast<int>(form);
    EXPECT_EQ(regions[0].contour, Contour{cv::Point(1 << 24, 0)}) << static_cast<int>(form);
  }
}

// What RegionRuns must match: cv::fillPoly of the polygon moved into the window, its pixel count,
// and whether it is one 8-connected region whose background is one 4-connected part with the
// outside (OpenCV's labelling of the region and of the framed background).
struct WindowFill {
  cv::Mat mask;
  int32_t pixels;
  bool oneRegionWithoutHoles;
};

WindowFill FillOnWindow(const Contour& polygon, cv::Point origin, cv::Size size) {
  WindowFill fill{cv::Mat::zeros(size, CV_8UC1), 0, false};
  cv::fillPoly(fill.mask, std::vector<Contour>{polygon}, cv::Scalar(255), cv::LINE_8, 0, -origin);
  fill.pixels = cv::countNonZero(fill.mask);
  cv::Mat labels, background;
  const int regions = cv::connectedComponents(fill.mask, labels, 8) - 1;
  cv::copyMakeBorder(fill.mask, background, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  const int backgroundParts = cv::connectedComponents(background == 0, labels, 4) - 1;
  fill.oneRegionWithoutHoles = regions == 1 && backgroundParts == 1;
  return fill;
}

// The first contour of the search over the window, moved back by the origin.
Contour FirstContourOf(const cv::Mat& mask, cv::Point origin) {
  std::vector<Contour> contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, origin);
  return contours.empty() ? Contour{} : contours.front();
}

TEST(RegionRuns, TellsOneRegionWithoutHolesAndTracesItAsTheSearchDoes) {
  struct Case {
    const char* name;
    Contour polygon;
    bool oneRegionWithoutHoles;
  };
  const Case cases[] = {
      {"single pixel", {{5, 5}}, true},
      {"row", {{2, 3}, {9, 3}}, true},
      {"diagonal line", {{0, 0}, {7, 7}}, true},
      {"square", {{1, 1}, {8, 1}, {8, 8}, {1, 8}}, true},
      {"concave arrow", {{0, 0}, {10, 5}, {0, 10}, {4, 5}}, true},
      // Crossing edges filled by pairs: the centre pentagon of a pentagram is left clear and the
      // edge lines close it, a hole.
      {"pentagram", {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}}, false},
      // The two triangles of a bowtie meet at their tips only through the edge lines.
      {"bowtie", {{0, 0}, {12, 12}, {12, 0}, {0, 12}}, true},
      // A ring drawn as one outline with a slit: the slit's edges close over the inside.
      {"ring",
       {{0, 0},
        {12, 0},
        {12, 12},
        {0, 12},
        {0, 6},
        {3, 6},
        {3, 9},
        {9, 9},
        {9, 3},
        {3, 3},
        {3, 6},
        {0, 6}},
       false},
  };
  RegionRuns runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Point origin(-3, 2);
    const cv::Size size(30, 30);
    Contour moved = c.polygon;
    for (cv::Point& point : moved) {
      point += origin;
    }
    const WindowFill expected = FillOnWindow(moved, origin, size);
    EXPECT_EQ(expected.oneRegionWithoutHoles, c.oneRegionWithoutHoles);
    ASSERT_EQ(runs.FillOneRegion(moved, origin, size), c.oneRegionWithoutHoles);
    EXPECT_EQ(runs.CountPixels(), expected.pixels);
    if (c.oneRegionWithoutHoles) {
      Contour traced;
      runs.Trace(traced);
      EXPECT_EQ(traced, FirstContourOf(expected.mask, origin));
    }
  }
}

TEST(RegionRuns, MatchesTheFillAndTheSearchOnRandomPolygons) {
  std::mt19937 rng(41);
  RegionRuns runs;
  for (int i = 0; i < 20000; ++i) {
    const cv::Size size(1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 40));
    const cv::Point origin(static_cast<int>(rng() % 200) - 100,
                           static_cast<int>(rng() % 200) - 100);
    // Few points make mostly simple shapes, more make crossings, holes and parts.
    Contour polygon(1 + rng() % (i % 2 == 0 ? 5 : 14));
    for (cv::Point& point : polygon) {
      point = origin + cv::Point(static_cast<int>(rng() % static_cast<uint32_t>(size.width)),
                                 static_cast<int>(rng() % static_cast<uint32_t>(size.height)));
    }
    const WindowFill expected = FillOnWindow(polygon, origin, size);
    ASSERT_EQ(runs.FillOneRegion(polygon, origin, size), expected.oneRegionWithoutHoles)
        << "case " << i;
    ASSERT_EQ(runs.CountPixels(), expected.pixels) << "case " << i;
    if (expected.oneRegionWithoutHoles) {
      Contour traced;
      runs.Trace(traced);
      ASSERT_EQ(traced, FirstContourOf(expected.mask, origin)) << "case " << i;
    }
  }
}

}  // namespace
}  // namespace quorbel::semantic_seg
