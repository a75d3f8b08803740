// End-to-end use of the Quorbel C interface on synthetic data: a letterboxed network output is
// post-processed into contours in the caller's image geometry.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "quorbel.h"

namespace {

struct Blob {
  float centreX, centreY, radius, peak;
};

// A probability map with soft round blobs: 1 at a blob's centre falling to 0 at its radius.
std::vector<float> MakeProbabilityMap(int width, int height, const std::vector<Blob>& blobs) {
  std::vector<float> map(static_cast<size_t>(width) * height, 0.0f);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float& p = map[static_cast<size_t>(y) * width + x];
      for (const Blob& b : blobs) {
        const float d = std::hypot(x - b.centreX, y - b.centreY) / b.radius;
        p = std::max(p, b.peak * std::max(0.0f, 1.0f - d * d));
      }
    }
  }
  return map;
}

struct Box {
  int left, top, right, bottom;
};

Box BoundingBox(const int32_t* points, int count) {
  Box box{points[0], points[1], points[0], points[1]};
  for (int k = 1; k < count; ++k) {
    box.left = std::min(box.left, points[2 * k]);
    box.right = std::max(box.right, points[2 * k]);
    box.top = std::min(box.top, points[2 * k + 1]);
    box.bottom = std::max(box.bottom, points[2 * k + 1]);
  }
  return box;
}

// A flat contour set built up contour by contour.
struct FlatSet {
  std::vector<int32_t> pointCounts;
  std::vector<int32_t> points;

  int32_t Count() const { return static_cast<int32_t>(pointCounts.size()); }
  void Add(const int32_t* contour, int32_t count) {
    pointCounts.push_back(count);
    points.insert(points.end(), contour, contour + 2 * count);
  }
};

// Fuses the contours that lie within 60 pixels of each other; the first contour has priority.
bool MergeContours(const FlatSet& found, const std::vector<float>& scores,
                   const MaskGeometry& geometry) {
  const int32_t n = found.Count();
  std::vector<int32_t> labels(n), priorities(n, 0);
  for (int32_t k = 0; k < n; ++k) {
    labels[k] = 10 + k;
  }
  if (n > 0) {
    priorities[0] = 2;
  }
  int32_t mergedCount = 0;
  std::vector<int32_t> mergedPoints(2 * 100000), mergedPointCounts(n), mergedLabels(n);
  std::vector<float> mergedScores(n);
  if (!PostProcessContourMerge(n, found.points.data(), found.pointCounts.data(), labels.data(),
                               scores.data(), priorities.data(), geometry.imageWidth,
                               geometry.imageHeight, 61, &mergedCount, mergedPoints.data(),
                               mergedPointCounts.data(), mergedLabels.data(), mergedScores.data(),
                               static_cast<int32_t>(mergedPoints.size() / 2))) {
    std::fprintf(stderr, "PostProcessContourMerge failed (merged count %d)\n", mergedCount);
    return false;
  }
  std::printf("\nMerged with a 61 x 61 closing: %d regions\n", mergedCount);
  std::printf("  #  label  score   points\n");
  for (int32_t g = 0; g < mergedCount; ++g) {
    std::printf("  %d  %5d  %.4f  %6d\n", g, mergedLabels[g], mergedScores[g],
                mergedPointCounts[g]);
  }
  return true;
}

// IoU, both IoS ratios and the boundary distance of contour 0 against each of the others.
bool MeasureFirstAgainstOthers(const FlatSet& found, const MaskGeometry& geometry) {
  if (found.Count() < 2) {
    return true;
  }
  const int32_t others = found.Count() - 1;
  const int32_t targetCount = found.pointCounts[0];
  std::vector<ContourPairMeasure> measures(others);
  if (!PostProcessContourShortestDistanceAndIouIos(
          others, found.points.data() + 2 * targetCount, found.pointCounts.data() + 1,
          found.points.data(), targetCount, geometry.imageWidth, geometry.imageHeight, 0,
          measures.data())) {
    std::fprintf(stderr, "PostProcessContourShortestDistanceAndIouIos failed\n");
    return false;
  }
  std::printf("\nContour 0 against the others:\n");
  std::printf("  #  IoU     IoS(other)  IoS(0)  distance  dx   dy\n");
  for (int32_t i = 0; i < others; ++i) {
    const ContourPairMeasure& m = measures[i];
    std::printf("  %d  %.4f  %.4f      %.4f  %8.3f  %3d  %3d\n", i + 1, m.iou, m.iosCompared,
                m.iosTarget, m.shortestDistance, m.deltaX, m.deltaY);
  }
  return true;
}

// A small square inside a larger one: the small one is absorbed, the large one wraps it.
bool WrapNestedPair() {
  std::vector<int32_t> outer = {10, 10, 60, 10, 60, 60, 10, 60};
  outer.resize(2 * 64);  // room for the replacing outline
  std::vector<int32_t> inner = {20, 20, 30, 20, 30, 30, 20, 30};
  ContourWrapEntry entries[2] = {{0, 4, outer.data()}, {0, 4, inner.data()}};
  if (!PostProcessContourWrap(entries, 2, 100, 100)) {
    std::fprintf(stderr, "PostProcessContourWrap failed\n");
    return false;
  }
  std::printf("\nWrapping a square nested in another:\n");
  for (int i = 0; i < 2; ++i) {
    std::printf("  entry %d: wrapState %d, %d points", i, entries[i].wrapState,
                entries[i].pointCount);
    for (int32_t k = 0; k < entries[i].pointCount; ++k) {
      std::printf(" (%d, %d)", entries[i].points[2 * k], entries[i].points[2 * k + 1]);
    }
    std::printf("\n");
  }
  return true;
}

// Blanks a synthetic colour image outside the contours, grown by 2 pixels.
bool BlankOutsideContours(const FlatSet& found, const MaskGeometry& geometry) {
  const int32_t width = geometry.imageWidth, height = geometry.imageHeight;
  std::vector<uint8_t> image(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<uint8_t>(1 + i % 255);
  }
  const ImageInfo info{width, height, 0, 3};
  if (!GenMaskOnImageAccordingToContours(image.data(), &info, found.Count(),
                                         found.pointCounts.data(), found.points.data(), 2)) {
    std::fprintf(stderr, "GenMaskOnImageAccordingToContours failed\n");
    return false;
  }
  size_t kept = 0;
  for (size_t p = 0; p < image.size(); p += 3) {
    kept += image[p] != 0 || image[p + 1] != 0 || image[p + 2] != 0;
  }
  std::printf("\nImage masked by the contours grown by 2 pixels: %zu of %d pixels kept\n", kept,
              width * height);
  return true;
}

}  // namespace

int main() {
  // The network saw a 128 x 128 input: the 1024 x 768 picture scaled to 128 x 96 with 16 rows of
  // padding above and below. The picture itself sits at (100, 50) inside a 1280 x 900 canvas.
  const int mapWidth = 128, mapHeight = 128;
  const std::vector<Blob> blobs = {
      {30, 40, 14, 0.95f},  // large
      {48, 40, 6, 0.9f},    // close to the large one: merged with it below
      {90, 60, 10, 0.85f},  // medium
      {64, 95, 7, 0.75f},   // small
      {110, 100, 2, 0.9f},  // tiny: below the area bound
      {0, 70, 9, 0.8f},     // touches the map's left edge
  };
  const std::vector<float> map = MakeProbabilityMap(mapWidth, mapHeight, blobs);

  MaskGeometry geometry{};
  geometry.maskHeight = mapHeight;
  geometry.maskWidth = mapWidth;
  geometry.imageHeight = 900;
  geometry.imageWidth = 1280;
  geometry.roiTop = 50;
  geometry.roiLeft = 100;
  geometry.roiHeight = 768;
  geometry.roiWidth = 1024;
  geometry.maskRoiTop = 16;
  geometry.maskRoiLeft = 0;
  geometry.maskRoiHeight = 96;
  geometry.maskRoiWidth = 128;

  ContourAreaFilter filter{};
  filter.minMaskArea = 20;  // drops the tiny blob
  filter.maxMaskArea = -1;
  filter.minImageArea = -1;
  filter.maxImageArea = -1;
  filter.maxContours = 8;

  std::vector<int32_t> pointCounts(filter.maxContours);
  std::vector<float> scores(filter.maxContours);
  std::vector<int32_t> points(2 * 200000);
  if (!PostProcessOneMaskForSemanticSeg(map.data(), &geometry, 0.5f, &filter, pointCounts.data(),
                                        points.data(), scores.data())) {
    std::fprintf(stderr, "PostProcessOneMaskForSemanticSeg failed\n");
    return 1;
  }

  std::printf("Contours of a %d x %d map in a %d x %d image (largest first):\n", mapWidth,
              mapHeight, geometry.imageWidth, geometry.imageHeight);
  std::printf("  #  score   points  bounding box (left, top) - (right, bottom)\n");
  FlatSet found;
  int first = 0;
  for (int k = 0; k < filter.maxContours && pointCounts[k] > 0; ++k) {
    const Box box = BoundingBox(&points[2 * first], pointCounts[k]);
    std::printf("  %d  %.4f  %6d  (%4d, %3d) - (%4d, %3d)\n", k, scores[k], pointCounts[k],
                box.left, box.top, box.right, box.bottom);
    found.Add(&points[2 * first], pointCounts[k]);
    first += pointCounts[k];
  }

  return MergeContours(found, scores, geometry) && MeasureFirstAgainstOthers(found, geometry) &&
                 WrapNestedPair() && BlankOutsideContours(found, geometry)
             ? 0
             : 1;
}
