// PostProcessOneMaskForSemanticSeg against the reference on generated maps and geometries.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "differential/differential_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace quorbel::differential {
namespace {

struct Case {
  std::vector<float> map;
  MaskGeometry geometry{};
  float threshold = 0.5f;
  ContourAreaFilter filter{};
};

// Soft round blobs of varied peaks on a faint background, some touching the edges.
std::vector<float> RandomMap(Rng& rng, int32_t width, int32_t height) {
  std::vector<float> map(static_cast<size_t>(width) * height, 0.0f);
  const bool noisy = rng.Chance(30);
  for (float& p : map) {
    p = noisy ? 0.3f * rng.Unit() : 0.0f;
  }
  const int blobs = rng.Between(0, 12);
  for (int b = 0; b < blobs; ++b) {
    const float cx = static_cast<float>(rng.Between(-3, width + 3));
    const float cy = static_cast<float>(rng.Between(-3, height + 3));
    const float radius = static_cast<float>(rng.Between(1, std::max(2, width / 4)));
    const float peak = 0.4f + 0.6f * rng.Unit();
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const float d = std::hypot(x - cx, y - cy) / radius;
        float& p = map[static_cast<size_t>(y) * width + x];
        p = std::max(p, peak * std::max(0.0f, 1.0f - d * d));
      }
    }
  }
  return map;
}

Case RandomCase(Rng& rng) {
  Case c;
  MaskGeometry& g = c.geometry;
  g.maskWidth = RandomSide(rng);
  g.maskHeight = RandomSide(rng);
  c.map = RandomMap(rng, g.maskWidth, g.maskHeight);
  // Mapped into an image up to four times larger, letterboxed, offset, or cropped.
  const int32_t scale = g.maskWidth <= 64 && g.maskHeight <= 64 ? rng.Between(1, 4) : 1;
  g.imageWidth = std::max(1, g.maskWidth * scale + rng.Between(-8, 20));
  g.imageHeight = std::max(1, g.maskHeight * scale + rng.Between(-8, 20));
  g.maskRoiLeft = rng.Between(-2, g.maskWidth / 4);
  g.maskRoiTop = rng.Between(-2, g.maskHeight / 4);
  g.maskRoiWidth = std::max(1, g.maskWidth - g.maskRoiLeft + rng.Between(-4, 2));
  g.maskRoiHeight = std::max(1, g.maskHeight - g.maskRoiTop + rng.Between(-4, 2));
  g.roiLeft = rng.Between(-4, 12);
  g.roiTop = rng.Between(-4, 12);
  g.roiWidth = std::max(0, g.imageWidth - g.roiLeft + rng.Between(-10, 6));
  g.roiHeight = std::max(0, g.imageHeight - g.roiTop + rng.Between(-10, 6));
  c.threshold = rng.Chance(10) ? 0.0f : 0.2f + 0.6f * rng.Unit();
  c.filter.minMaskArea = rng.Chance(50) ? -1 : rng.Between(0, 30);
  c.filter.maxMaskArea = rng.Chance(70) ? -1 : rng.Between(0, 800);
  c.filter.minImageArea = rng.Chance(50) ? -1 : rng.Between(0, 100);
  c.filter.maxImageArea = rng.Chance(70) ? -1 : rng.Between(0, 5000);
  c.filter.maxContours = rng.Chance(5) ? rng.Between(-1, 0) : rng.Between(1, 10);
  return c;
}

struct Outcome {
  bool ok;
  std::vector<uint8_t> pointCounts, points, scores;
  int64_t pointsWritten = 0;
  bool operator==(const Outcome& o) const {
    return ok == o.ok && pointCounts == o.pointCounts && points == o.points && scores == o.scores;
  }
};

// Room for the points by the header's bound, which the fuzzers and these cases also check.
size_t BoundRoom(const Case& c) {
  return static_cast<size_t>(QuorbelSemanticSegPointsBound(&c.geometry, &c.filter));
}

template <typename Export>
Outcome RunExport(Export fn, const Case& c, size_t pointRoom) {
  const size_t capacity = static_cast<size_t>(std::max(c.filter.maxContours, 0));
  GuardedArray<int32_t> pointCounts(capacity), points(2 * pointRoom);
  GuardedArray<float> scores(capacity);
  const bool ok = fn(c.map.data(), &c.geometry, c.threshold, &c.filter, pointCounts.Data(),
                     points.Data(), scores.Data());
  Outcome outcome{ok, pointCounts.AllBytes(), points.AllBytes(), scores.AllBytes()};
  for (size_t k = 0; k < capacity; ++k) {
    outcome.pointsWritten += std::max(pointCounts.Data()[k], 0);
  }
  return outcome;
}

template <typename Export>
Outcome RunExport(Export fn, const Case& c) {
  return RunExport(fn, c, BoundRoom(c));
}

// The companion with room for `pointRoom` points; `needed` is what it reported, or nothing.
Outcome RunCompanion(const Case& c, int32_t pointRoom, std::optional<int32_t>& needed) {
  const size_t capacity = static_cast<size_t>(std::max(c.filter.maxContours, 0));
  GuardedArray<int32_t> pointCounts(capacity), points(2 * static_cast<size_t>(pointRoom));
  GuardedArray<float> scores(capacity);
  GuardedArray<int32_t> neededOut(1);
  const bool ok = PostProcessOneMaskForSemanticSegWithCapacity(
      c.map.data(), &c.geometry, c.threshold, &c.filter, pointCounts.Data(), points.Data(),
      pointRoom, scores.Data(), neededOut.Data());
  needed.reset();
  if (!neededOut.Untouched()) {
    needed = neededOut.Data()[0];
  }
  return {ok, pointCounts.AllBytes(), points.AllBytes(), scores.AllBytes()};
}

// The companion against the reference's original export: with exactly the room it reports it
// writes the same bytes, one point short it writes nothing but the room, and where the original
// fails it fails the same way without reporting a room.
void ExpectCompanionMatchesTheReference(const Case& c, const Outcome& reference) {
  std::optional<int32_t> needed;
  if (!reference.ok) {
    const size_t room = std::min<size_t>(BoundRoom(c), 1 << 20);
    const Outcome companion = RunCompanion(c, static_cast<int32_t>(room), needed);
    EXPECT_TRUE(companion == RunExport(&reference::PostProcessOneMaskForSemanticSeg, c, room));
    EXPECT_FALSE(needed.has_value());
    return;
  }
  const auto exact = static_cast<int32_t>(reference.pointsWritten);
  if (exact > 0) {
    const Outcome shortRoom = RunCompanion(c, exact - 1, needed);
    EXPECT_FALSE(shortRoom.ok);
    EXPECT_EQ(needed, exact);
    const size_t capacity = static_cast<size_t>(std::max(c.filter.maxContours, 0));
    EXPECT_EQ(shortRoom.pointCounts, GuardedArray<int32_t>(capacity).AllBytes());
    EXPECT_EQ(shortRoom.scores, GuardedArray<float>(capacity).AllBytes());
    EXPECT_EQ(shortRoom.points,
              GuardedArray<int32_t>(2 * static_cast<size_t>(exact - 1)).AllBytes());
  }
  const Outcome companion = RunCompanion(c, exact, needed);
  EXPECT_TRUE(companion == RunExport(&reference::PostProcessOneMaskForSemanticSeg, c,
                                     static_cast<size_t>(exact)));
  EXPECT_EQ(needed, exact);
}

float FloatOfBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Maps and geometries aimed at the per-region windows: regions at every edge and corner, many
// distinct float values (noise, wide dynamic range) inside regions, many small regions, rings
// and islands, thin diagonal stripes, spirals and combs (regions whose rows hold few pixels of a
// large rectangle, or several runs), maps whose size is no multiple of 64, the odd infinity or
// NaN, and mappings that
// push regions off the image, clip them into pieces at its edges, or collapse them onto a line or
// a point.
std::vector<float> StressMap(Rng& rng, int32_t width, int32_t height) {
  std::vector<float> map(static_cast<size_t>(width) * height, 0.0f);
  auto at = [&](int32_t x, int32_t y) -> float& { return map[static_cast<size_t>(y) * width + x]; };
  const int kind = rng.Between(0, 8);
  if (kind == 0) {
    // Pure noise: many regions of distinct values.
    for (float& p : map) {
      p = rng.Unit();
    }
  } else if (kind == 1) {
    // Noisy blobs centred anywhere, including on the edges and corners.
    const int blobs = rng.Between(1, 10);
    for (int b = 0; b < blobs; ++b) {
      const int32_t cx = rng.Chance(40) ? (rng.Chance(50) ? 0 : width - 1) : rng.Between(0, width);
      const int32_t cy =
          rng.Chance(40) ? (rng.Chance(50) ? 0 : height - 1) : rng.Between(0, height);
      const float radius = static_cast<float>(rng.Between(1, std::max(2, width / 3)));
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const float d = std::hypot(static_cast<float>(x - cx), static_cast<float>(y - cy));
          if (d <= radius) {
            at(x, y) = std::max(at(x, y), 0.55f + 0.45f * rng.Unit());
          }
        }
      }
    }
  } else if (kind == 2) {
    // Values over a wide dynamic range, so the order of additions shows in the sum.
    for (float& p : map) {
      p = rng.Chance(60) ? std::ldexp(0.5f + 0.5f * rng.Unit(), rng.Between(-40, 0)) : 0.0f;
    }
  } else if (kind == 3) {
    // Rings around holes of small and zero probability, with islands in some holes.
    const int rings = rng.Between(1, 4);
    for (int r = 0; r < rings; ++r) {
      const int32_t left = rng.Between(-2, width - 1), top = rng.Between(-2, height - 1);
      const int32_t side = rng.Between(3, std::max(4, std::min(width, height)));
      const float hole = rng.Chance(50) ? 0.0f : 0.3f * rng.Unit();
      for (int32_t y = std::max(0, top); y < std::min(height, top + side); ++y) {
        for (int32_t x = std::max(0, left); x < std::min(width, left + side); ++x) {
          const bool border =
              x - left < 2 || y - top < 2 || left + side - x <= 2 || top + side - y <= 2;
          const bool island = std::abs(2 * (x - left) - side) <= 1 &&
                              std::abs(2 * (y - top) - side) <= 1 && side > 8;
          at(x, y) = border || island ? 0.6f + 0.4f * rng.Unit() : hole;
        }
      }
    }
  } else if (kind == 4) {
    // Thin lines and single pixels.
    for (int n = rng.Between(1, 30); n > 0; --n) {
      const int32_t x0 = rng.Between(0, width - 1), y0 = rng.Between(0, height - 1);
      const int dx = rng.Between(-1, 1), dy = rng.Between(-1, 1);
      for (int k = rng.Between(0, 20); k >= 0; --k) {
        const int32_t x = x0 + k * dx, y = y0 + k * dy;
        if (x >= 0 && x < width && y >= 0 && y < height) {
          at(x, y) = 0.5f + 0.5f * rng.Unit();
        }
      }
    }
  } else if (kind == 6) {
    // Thin diagonal stripes: each region's rectangle far larger than its pixels.
    const int period = rng.Between(3, 24), thickness = rng.Between(1, 3);
    const int slope = rng.Chance(50) ? 1 : -1;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const int along = ((x + slope * y) % period + period) % period;
        at(x, y) = along < thickness ? 0.55f + 0.45f * rng.Unit() : 0.1f * rng.Unit();
      }
    }
  } else if (kind == 7) {
    // A square spiral of arms one pixel wide with gaps of one to three, drawn inwards from the
    // map's edge.
    cv::Mat arms = cv::Mat::zeros(height, width, CV_8UC1);
    const int gap = rng.Between(1, 3);
    for (int left = 0, top = 0, right = width - 1, bottom = height - 1;
         left <= right && top <= bottom;
         left += gap + 1, top += gap + 1, right -= gap + 1, bottom -= gap + 1) {
      cv::line(arms, {left, top}, {right, top}, 1);
      cv::line(arms, {right, top}, {right, bottom}, 1);
      cv::line(arms, {right, bottom}, {left, bottom}, 1);
      cv::line(arms, {left, bottom}, {left, std::min(bottom, top + gap + 1)}, 1);
      cv::line(arms, {left, top + gap + 1}, {left + gap + 1, top + gap + 1}, 1);
    }
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        at(x, y) = arms.at<uint8_t>(y, x) != 0 ? 0.6f + 0.4f * rng.Unit() : 0.0f;
      }
    }
  } else if (kind == 8) {
    // A comb: a spine along one edge and teeth one or two pixels wide, far apart or close.
    const bool sideways = rng.Chance(50);
    const int spacing = rng.Between(2, 12), tooth = rng.Between(1, 2);
    const int spine = rng.Between(1, 3);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const int along = sideways ? y : x, across = sideways ? x : y;
        const bool set = across < spine || along % spacing < tooth;
        at(x, y) = set ? 0.55f + 0.45f * rng.Unit() : 0.2f * rng.Unit();
      }
    }
  } else {
    map = RandomMap(rng, width, height);
    for (float& p : map) {
      p = std::min(1.0f, p * (0.9f + 0.2f * rng.Unit()));  // blobs with noisy values
    }
  }
  if (rng.Chance(15)) {
    // Infinities, NaNs of several payloads and signs (quiet and signalling) or negative values:
    // a few, or a sprinkle over the whole map, inside regions or in the background around them.
    const float specials[] = {std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              FloatOfBits(0xFFC00000u),
                              FloatOfBits(0x7FC0BEEFu),
                              FloatOfBits(0xFF812345u),
                              -0.25f,
                              -0.0f};
    const int count = rng.Chance(30) ? width * height / rng.Between(4, 40) : rng.Between(1, 3);
    for (int n = count; n > 0; --n) {
      at(rng.Between(0, width - 1), rng.Between(0, height - 1)) = specials[rng.Between(0, 7)];
    }
  }
  return map;
}

Case StressCase(Rng& rng) {
  Case c;
  MaskGeometry& g = c.geometry;
  const int shape = rng.Between(0, 9);
  if (shape == 0) {
    g.maskWidth = rng.Between(1, 3);
    g.maskHeight = rng.Between(1, 40);
  } else if (shape == 1) {
    g.maskWidth = rng.Between(100, 260);  // rows longer than a summation block
    g.maskHeight = rng.Between(4, 40);
  } else {
    g.maskWidth = rng.Between(4, 70);
    g.maskHeight = rng.Between(4, 70);
  }
  c.map = StressMap(rng, g.maskWidth, g.maskHeight);

  g.maskRoiLeft = rng.Between(-3, g.maskWidth / 3);
  g.maskRoiTop = rng.Between(-3, g.maskHeight / 3);
  g.maskRoiWidth = std::max(1, g.maskWidth - g.maskRoiLeft + rng.Between(-6, 3));
  g.maskRoiHeight = std::max(1, g.maskHeight - g.maskRoiTop + rng.Between(-6, 3));
  const int32_t scale = g.maskWidth * g.maskHeight <= 1600 ? rng.Between(1, 5) : 1;
  g.imageWidth = std::max(1, g.maskWidth * scale + rng.Between(-10, 10));
  g.imageHeight = std::max(1, g.maskHeight * scale + rng.Between(-10, 10));
  g.roiLeft = rng.Between(-5, 5);
  g.roiTop = rng.Between(-5, 5);
  g.roiWidth = std::max(0, g.maskRoiWidth * scale + rng.Between(-5, 5));
  g.roiHeight = std::max(0, g.maskRoiHeight * scale + rng.Between(-5, 5));

  const int mapping = rng.Between(0, 9);
  if (mapping == 0) {
    // Shifted so that regions leave the image or are clipped into pieces at its edges.
    g.roiLeft = rng.Between(-g.roiWidth, g.imageWidth);
    g.roiTop = rng.Between(-g.roiHeight, g.imageHeight);
  } else if (mapping == 1) {
    // Collapsed onto a column, a row or a point.
    if (rng.Chance(70)) {
      g.roiWidth = rng.Between(0, 1);
    }
    if (rng.Chance(70)) {
      g.roiHeight = rng.Between(0, 1);
    }
  } else if (mapping == 2) {
    // Shrunk: the map region is much larger than the image region.
    g.maskRoiWidth = g.maskWidth * rng.Between(2, 20);
    g.maskRoiHeight = g.maskHeight * rng.Between(2, 20);
  } else if (mapping == 3) {
    // Far away, or a zero or negative map region (scales infinite, undefined or mirrored).
    const int32_t far[] = {-2000000000, -100000, 100000, 2000000000};
    if (rng.Chance(50)) {
      g.roiLeft = far[rng.Between(0, 3)];
    } else {
      g.roiTop = far[rng.Between(0, 3)];
    }
    if (rng.Chance(30)) {
      g.maskRoiWidth = rng.Between(-3, 0);
    }
  }
  c.threshold = rng.Chance(15) ? 0.0f : 0.3f + 0.5f * rng.Unit();
  c.filter.minMaskArea = rng.Chance(60) ? -1 : rng.Between(0, 20);
  c.filter.maxMaskArea = rng.Chance(80) ? -1 : rng.Between(0, 400);
  c.filter.minImageArea = rng.Chance(60) ? -1 : rng.Between(0, 50);
  c.filter.maxImageArea = rng.Chance(80) ? -1 : rng.Between(0, 3000);
  c.filter.maxContours = rng.Between(1, 24);
  return c;
}

// Regions far larger on the image than on the map, whose image-side windows exceed the byte
// windows' limit: large blobs, with a square ring around a hole (and an island in it) at times,
// scaled up 60 to 100 times along each axis, the image's edges cutting some of them.
Case LargeOnTheImageCase(Rng& rng) {
  Case c;
  MaskGeometry& g = c.geometry;
  g.maskWidth = rng.Between(12, 30);
  g.maskHeight = rng.Between(12, 30);
  c.map.assign(static_cast<size_t>(g.maskWidth) * static_cast<size_t>(g.maskHeight), 0.0f);
  auto at = [&](int32_t x, int32_t y) -> float& {
    return c.map[static_cast<size_t>(y) * static_cast<size_t>(g.maskWidth) + x];
  };
  for (int b = rng.Between(1, 3); b > 0; --b) {
    const float cx = static_cast<float>(rng.Between(g.maskWidth / 4, 3 * g.maskWidth / 4));
    const float cy = static_cast<float>(rng.Between(g.maskHeight / 4, 3 * g.maskHeight / 4));
    const float radius = static_cast<float>(rng.Between(g.maskWidth / 3, g.maskWidth));
    for (int32_t y = 0; y < g.maskHeight; ++y) {
      for (int32_t x = 0; x < g.maskWidth; ++x) {
        const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / radius;
        at(x, y) = std::max(at(x, y), 0.9f * std::max(0.0f, 1.0f - d * d) + 0.05f * rng.Unit());
      }
    }
  }
  if (rng.Chance(40)) {
    const int32_t side = rng.Between(6, std::min(g.maskWidth, g.maskHeight));
    const int32_t left = rng.Between(0, g.maskWidth - side),
                  top = rng.Between(0, g.maskHeight - side);
    const bool island = rng.Chance(50);
    for (int32_t y = top; y < top + side; ++y) {
      for (int32_t x = left; x < left + side; ++x) {
        const bool ring =
            x - left < 2 || y - top < 2 || left + side - x <= 2 || top + side - y <= 2;
        const bool centre =
            island && std::abs(2 * (x - left) - side) <= 1 && std::abs(2 * (y - top) - side) <= 1;
        at(x, y) = ring || centre ? 0.9f : 0.0f;
      }
    }
  }
  const int32_t scaleX = rng.Between(60, 100), scaleY = rng.Between(60, 100);
  g.maskRoiWidth = g.maskWidth;
  g.maskRoiHeight = g.maskHeight;
  const bool cut = rng.Chance(20);
  g.roiLeft = cut ? rng.Between(-400, 0) : rng.Between(0, 40);
  g.roiTop = cut ? rng.Between(-400, 0) : rng.Between(0, 40);
  g.roiWidth = g.maskWidth * scaleX - rng.Between(0, 40);
  g.roiHeight = g.maskHeight * scaleY - rng.Between(0, 40);
  g.imageWidth = g.roiLeft + g.roiWidth + rng.Between(cut ? -400 : 0, 40);
  g.imageHeight = g.roiTop + g.roiHeight + rng.Between(cut ? -400 : 0, 40);
  c.threshold = 0.3f + 0.3f * rng.Unit();
  c.filter = ContourAreaFilter{-1, -1, -1, -1, rng.Between(1, 24)};
  return c;
}

TEST(SemanticSegDifferential, MatchesTheReferenceOnRegionsLargeOnTheImage) {
  const int cases = CaseCount(300) / 30;
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed ^ 0x1a49e5u);
    const Case c = LargeOnTheImageCase(rng);
    const Outcome library = RunExport(&::PostProcessOneMaskForSemanticSeg, c);
    const Outcome reference = RunExport(&reference::PostProcessOneMaskForSemanticSeg, c);
    ASSERT_TRUE(library == reference) << "seed " << seed;
  }
}

TEST(SemanticSegDifferential, MatchesTheReferenceByteForByte) {
  const int cases = CaseCount(300);
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed);
    const Case c = RandomCase(rng);
    const Outcome library = RunExport(&::PostProcessOneMaskForSemanticSeg, c);
    const Outcome reference = RunExport(&reference::PostProcessOneMaskForSemanticSeg, c);
    ASSERT_TRUE(library == reference) << "seed " << seed;
    SCOPED_TRACE(seed);
    ExpectCompanionMatchesTheReference(c, reference);
    if (HasFailure()) {
      return;
    }
  }
}

TEST(SemanticSegDifferential, MatchesTheReferenceOnRegionsAtTheEdgesOfBothCanvases) {
  const int cases = CaseCount(400);
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed ^ 0x5e9a11u);
    const Case c = StressCase(rng);
    const Outcome library = RunExport(&::PostProcessOneMaskForSemanticSeg, c);
    const Outcome reference = RunExport(&reference::PostProcessOneMaskForSemanticSeg, c);
    ASSERT_TRUE(library == reference) << "seed " << seed;
    SCOPED_TRACE(seed);
    ExpectCompanionMatchesTheReference(c, reference);
    if (HasFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace quorbel::differential
