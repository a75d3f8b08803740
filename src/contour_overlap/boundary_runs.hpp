// The boundary points of a contour list cut into short runs of consecutive points, each with its
// bounding box, so that a closest-pair search can rule out whole runs by their boxes. Points of a
// traced boundary are 8-connected neighbours, so a run of k points spans at most k pixels each
// way and its box stays small.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "windows/canvas_window.hpp"

namespace quorbel::contour_overlap {

// A point with its place in the contour list: contour `contour`, point `index` of that contour.
struct BoundaryPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t contour = 0;
  int32_t index = 0;
};

// The points [begin, end) of the list and their bounding box.
struct BoundaryRun {
  PointBounds box;
  int32_t begin = 0, end = 0;
};

// The smallest squared distance any point of box `a` can have to any point of box `b`.
// Both boxes hold a point.
inline int64_t SquaredBoxGap(const PointBounds& a, const PointBounds& b) {
  const int64_t gapX = std::max<int64_t>(0, std::max(a.left - b.right, b.left - a.right));
  const int64_t gapY = std::max<int64_t>(0, std::max(a.top - b.bottom, b.top - a.bottom));
  return gapX * gapX + gapY * gapY;
}

class BoundaryRuns {
 public:
  // Points per run.
  static constexpr int32_t kRunLength = 16;

  explicit BoundaryRuns(const ContourList& contours);

  bool Empty() const { return points_.empty(); }
  // The box of all points; empty when there are none.
  const PointBounds& Bounds() const { return bounds_; }
  const std::vector<BoundaryRun>& Runs() const { return runs_; }
  // Every point, contour after contour, in order.
  const std::vector<BoundaryPoint>& Points() const { return points_; }

 private:
  PointBounds bounds_;
  std::vector<BoundaryRun> runs_;
  std::vector<BoundaryPoint> points_;
};

}  // namespace quorbel::contour_overlap
