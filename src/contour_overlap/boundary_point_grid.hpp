// The boundary points of a contour list bucketed into square cells, so that a closest-pair search
// can rule out whole cells by their bounding boxes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel::contour_overlap {

// A point with its place in the contour list: contour `contour`, point `index` of that contour.
struct GridPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t contour = 0;
  int32_t index = 0;
};

// The points of one cell, points[begin, end) of the grid, and their tight bounding box.
struct GridCell {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  int32_t begin = 0, end = 0;
};

// An axis-aligned box of points, inclusive on all sides.
struct PointBox {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The smallest squared distance any point of box `a` can have to any point of box `b`.
inline int64_t SquaredBoxGap(const PointBox& a, const PointBox& b) {
  const int64_t gapX =
      std::max<int64_t>(0, std::max<int64_t>(int64_t{a.minX} - b.maxX, int64_t{b.minX} - a.maxX));
  const int64_t gapY =
      std::max<int64_t>(0, std::max<int64_t>(int64_t{a.minY} - b.maxY, int64_t{b.minY} - a.maxY));
  return gapX * gapX + gapY * gapY;
}

inline PointBox BoxOf(const GridCell& cell) {
  return PointBox{cell.minX, cell.minY, cell.maxX, cell.maxY};
}

class BoundaryPointGrid {
 public:
  // Side of a cell in pixels.
  static constexpr int32_t kCellSide = 8;

  explicit BoundaryPointGrid(const ContourList& contours);

  bool Empty() const { return points_.empty(); }
  // The box of all points; meaningless for an empty grid.
  const PointBox& Bounds() const { return bounds_; }
  const std::vector<GridCell>& Cells() const { return cells_; }
  const std::vector<GridPoint>& Points() const { return points_; }

 private:
  PointBox bounds_;
  std::vector<GridCell> cells_;
  std::vector<GridPoint> points_;  // grouped by cell
};

}  // namespace quorbel::contour_overlap
