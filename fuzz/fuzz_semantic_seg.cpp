// Fuzzes PostProcessOneMaskForSemanticSeg with hostile geometries, filters and probability maps.
#include <algorithm>

#include "fuzz_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

using namespace quorbel::fuzz;

struct Case {
  std::vector<float> map;
  MaskGeometry geometry{};
  float threshold = 0.5f;
  ContourAreaFilter filter{};
};

Case ReadCase(FuzzInput& in) {
  Case c;
  MaskGeometry& g = c.geometry;
  g.maskHeight = in.Dimension(40);
  g.maskWidth = in.Dimension(40);
  g.imageHeight = in.Dimension(64);
  g.imageWidth = in.Dimension(64);
  g.roiTop = in.Hostile(-8, 64);
  g.roiLeft = in.Hostile(-8, 64);
  g.roiHeight = in.Hostile(0, 80);
  g.roiWidth = in.Hostile(0, 80);
  g.maskRoiTop = in.Hostile(-4, 40);
  g.maskRoiLeft = in.Hostile(-4, 40);
  g.maskRoiHeight = in.Hostile(0, 48);
  g.maskRoiWidth = in.Hostile(0, 48);
  c.threshold = in.Probability();
  c.filter = {in.Hostile(-1, 200), in.Hostile(-1, 2000), in.Hostile(-1, 400), in.Hostile(-1, 4000),
              0};
  const int capacityKind = in.Byte() % 8;
  c.filter.maxContours = capacityKind == 0   ? std::numeric_limits<int32_t>::min()
                         : capacityKind == 1 ? in.Between(-2, 0)
                                             : in.Between(1, 12);

  const int64_t pixels =
      g.maskHeight > 0 && g.maskWidth > 0 ? int64_t{g.maskHeight} * g.maskWidth : 0;
  c.map.assign(static_cast<size_t>(pixels), 0.0f);
  // Noise, then blobs: rectangles of one probability each.
  if (in.Flag()) {
    for (float& p : c.map) {
      p = in.Probability();
    }
  }
  const int blobs = in.Between(0, 8);
  for (int b = 0; b < blobs && pixels > 0; ++b) {
    const int32_t left = in.Between(0, g.maskWidth - 1), top = in.Between(0, g.maskHeight - 1);
    const int32_t right = std::min(g.maskWidth, left + in.Between(1, 16));
    const int32_t bottom = std::min(g.maskHeight, top + in.Between(1, 16));
    const float p = in.Probability();
    for (int32_t y = top; y < bottom; ++y) {
      std::fill(&c.map[static_cast<size_t>(y) * g.maskWidth + left],
                &c.map[static_cast<size_t>(y) * g.maskWidth + right], p);
    }
  }
  return c;
}

struct Outcome {
  bool ok = false;
  std::vector<uint8_t> pointCounts, points, scores;
  bool operator==(const Outcome& o) const {
    return ok == o.ok && pointCounts == o.pointCounts && points == o.points && scores == o.scores;
  }
};

using Export = bool (*)(const float*, const MaskGeometry*, float, const ContourAreaFilter*,
                        int32_t*, int32_t*, float*);

Outcome RunExport(Export fn, const Case& c) {
  const size_t capacity = static_cast<size_t>(std::max(c.filter.maxContours, 0));
  const size_t pointRoom =
      capacity * TracedPointBound(c.geometry.imageWidth, c.geometry.imageHeight);
  GuardedArray<int32_t> pointCounts(capacity), points(2 * pointRoom);
  GuardedArray<float> scores(capacity);
  Outcome out;
  out.ok = fn(c.map.empty() ? nullptr : c.map.data(), &c.geometry, c.threshold, &c.filter,
              pointCounts.Data(), points.Data(), scores.Data());

  if (capacity == 0) {
    Check(pointCounts.Untouched() && points.Untouched() && scores.Untouched(),
          "maxContours <= 0 writes nothing");
  }
  Check(pointCounts.UntouchedFrom(capacity) && scores.UntouchedFrom(capacity),
        "writes stay inside pointCounts and scores");
  if (out.ok) {
    size_t written = 0;
    int64_t total = 0;
    while (written < capacity && pointCounts.Data()[written] > 0) {
      total += pointCounts.Data()[written++];
    }
    for (size_t k = written; k < capacity; ++k) {
      Check(pointCounts.Data()[k] == 0, "entries after the last contour are 0");
    }
    Check(scores.UntouchedFrom(written), "unwritten scores keep their values");
    Check(points.UntouchedFrom(static_cast<size_t>(2 * total)), "no point beyond the counts");
    Check(InsideCanvas(points.Data(), total, c.geometry.imageWidth, c.geometry.imageHeight),
          "every point lies inside the image");
  }
  out.pointCounts = pointCounts.Contents();
  out.points = points.Contents();
  out.scores = scores.Contents();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAgainstReference(data, size, &PostProcessOneMaskForSemanticSeg,
                              &quorbel::reference::PostProcessOneMaskForSemanticSeg, ReadCase,
                              RunExport);
}
