// The bounds of a set of points, in 64 bits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel {

// The smallest rectangle holding a set of points, inclusive on all four sides, in 64 bits so
// that contours spanning the whole int32 range are bounded correctly (cv::boundingRect's width
// would overflow). Empty until a point is added.
struct PointBounds {
  int64_t left = std::numeric_limits<int64_t>::max();
  int64_t top = std::numeric_limits<int64_t>::max();
  int64_t right = std::numeric_limits<int64_t>::min();
  int64_t bottom = std::numeric_limits<int64_t>::min();

  bool Empty() const { return left > right; }
  void Add(cv::Point point) {
    left = std::min<int64_t>(left, point.x);
    right = std::max<int64_t>(right, point.x);
    top = std::min<int64_t>(top, point.y);
    bottom = std::max<int64_t>(bottom, point.y);
  }
  void Add(const Contour& contour);
  void Add(const PointBounds& other) {
    left = std::min(left, other.left);
    right = std::max(right, other.right);
    top = std::min(top, other.top);
    bottom = std::max(bottom, other.bottom);
  }
};

PointBounds BoundsOfContour(const Contour& contour);

}  // namespace quorbel
