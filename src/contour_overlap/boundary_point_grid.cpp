/*
 * Buckets all contour points into square cells by sorting them on a cell key, then cuts the sorted
 * list wherever the key changes. Only squares that hold a point get a cell, and the cells' index
 * ranges follow one another through the point list without gaps.
 */
#include "contour_overlap/boundary_point_grid.hpp"

#include <algorithm>
#include <utility>

namespace quorbel::contour_overlap {

BoundaryPointGrid::BoundaryPointGrid(const ContourList& contours) {
  size_t total = 0;
  for (const Contour& contour : contours) {
    total += contour.size();
  }
  // Without points there would be no last cell to close below; the grid stays empty and its bounds
  // zero.
  if (total == 0) {
    return;
  }

  bool first = true;
  for (const Contour& contour : contours) {
    for (const cv::Point& p : contour) {
      if (first) {
        bounds_ = PointBox{p.x, p.y, p.x, p.y};
        first = false;
      }
      bounds_.minX = std::min(bounds_.minX, p.x);
      bounds_.minY = std::min(bounds_.minY, p.y);
      bounds_.maxX = std::max(bounds_.maxX, p.x);
      bounds_.maxY = std::max(bounds_.maxY, p.y);
    }
  }

  // Cell keys row by row, from offsets to the box corner taken in 64 bits.
  const int64_t columns = ((int64_t{bounds_.maxX} - bounds_.minX) / kCellSide) + 1;
  std::vector<std::pair<int64_t, GridPoint>> keyed;
  keyed.reserve(total);
  for (size_t c = 0; c < contours.size(); ++c) {
    const Contour& contour = contours[c];
    for (size_t k = 0; k < contour.size(); ++k) {
      const cv::Point& p = contour[k];
      const int64_t column = (int64_t{p.x} - bounds_.minX) / kCellSide;
      const int64_t row = (int64_t{p.y} - bounds_.minY) / kCellSide;
      // Multiplying by the column count keeps keys of different squares apart: for x from 0 to 20
      // there are 3 columns, so offset (17, 9) gives column 2, row 1, key 5.
      keyed.emplace_back(row * columns + column,
                         GridPoint{p.x, p.y, static_cast<int32_t>(c), static_cast<int32_t>(k)});
    }
  }
  // The sort is not stable, so points of one cell may come in any order.
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  points_.reserve(total);
  for (size_t i = 0; i < keyed.size(); ++i) {
    const GridPoint& p = keyed[i].second;
    if (i == 0 || keyed[i].first != keyed[i - 1].first) {
      if (!cells_.empty()) {
        cells_.back().end = static_cast<int32_t>(points_.size());
      }
      GridCell cell;
      cell.minX = cell.maxX = p.x;
      cell.minY = cell.maxY = p.y;
      cell.begin = static_cast<int32_t>(points_.size());
      cells_.push_back(cell);
    }
    GridCell& cell = cells_.back();
    cell.minX = std::min(cell.minX, p.x);
    cell.minY = std::min(cell.minY, p.y);
    cell.maxX = std::max(cell.maxX, p.x);
    cell.maxY = std::max(cell.maxY, p.y);
    points_.push_back(p);
  }
  // No later key change closes the last cell.
  cells_.back().end = static_cast<int32_t>(points_.size());
}

}  // namespace quorbel::contour_overlap
