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

}  // namespace

int main() {
  // The network saw a 128 x 128 input: the 1024 x 768 picture scaled to 128 x 96 with 16 rows of
  // padding above and below. The picture itself sits at (100, 50) inside a 1280 x 900 canvas.
  const int mapWidth = 128, mapHeight = 128;
  const std::vector<Blob> blobs = {
      {30, 40, 14, 0.95f},  // large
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
  int first = 0;
  for (int k = 0; k < filter.maxContours && pointCounts[k] > 0; ++k) {
    const Box box = BoundingBox(&points[2 * first], pointCounts[k]);
    std::printf("  %d  %.4f  %6d  (%4d, %3d) - (%4d, %3d)\n", k, scores[k], pointCounts[k],
                box.left, box.top, box.right, box.bottom);
    first += pointCounts[k];
  }
  return 0;
}
