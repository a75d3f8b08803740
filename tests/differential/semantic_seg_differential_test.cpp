// PostProcessOneMaskForSemanticSeg against the reference on generated maps and geometries.
#include <gtest/gtest.h>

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
  bool operator==(const Outcome& o) const {
    return ok == o.ok && pointCounts == o.pointCounts && points == o.points && scores == o.scores;
  }
};

template <typename Export>
Outcome RunExport(Export fn, const Case& c) {
  const size_t capacity = static_cast<size_t>(std::max(c.filter.maxContours, 0));
  // An outline visits a pixel at most twice on average, so two points per image pixel suffice.
  const size_t pointRoom = capacity * 2 * static_cast<size_t>(c.geometry.imageWidth) *
                           static_cast<size_t>(c.geometry.imageHeight);
  GuardedArray<int32_t> pointCounts(capacity), points(2 * pointRoom);
  GuardedArray<float> scores(capacity);
  const bool ok = fn(c.map.data(), &c.geometry, c.threshold, &c.filter, pointCounts.Data(),
                     points.Data(), scores.Data());
  return {ok, pointCounts.AllBytes(), points.AllBytes(), scores.AllBytes()};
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
  }
}

}  // namespace
}  // namespace quorbel::differential
