/*
 * Folds a contour's points one at a time into 64-bit bounds; an empty contour leaves them empty.
 */
#include "geometry/point_bounds.hpp"

namespace quorbel {

void PointBounds::Add(const Contour& contour) {
  for (const cv::Point& point : contour) {
    Add(point);
  }
}

PointBounds BoundsOfContour(const Contour& contour) {
  PointBounds bounds;
  bounds.Add(contour);
  return bounds;
}

}  // namespace quorbel
