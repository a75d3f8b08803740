/*
 * Converts between flat int32 arrays in caller memory and vectors of cv::Point by copying raw
 * bytes, which the size assertion below permits. Reading turns the point counts into running start
 * indices; writing keeps its own running total.
 */
#include "contour_exchange/flat_contour_set.hpp"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "contour_exchange/guard.hpp"

namespace quorbel::reference {

static_assert(sizeof(cv::Point) == 2 * sizeof(int32_t), "cv::Point must be two packed int32");

Contour ReadContour(const int32_t* points, int64_t firstPointIndex, int32_t pointCount) {
  if (pointCount < 0) {
    throw std::length_error("negative point count");
  }
  RequireArray(points, pointCount, "points");
  Contour contour(static_cast<size_t>(pointCount));
  if (pointCount > 0) {
    // Indices count points, not integers, hence the factor 2: point 3 starts at points[6].
    std::memcpy(static_cast<void*>(contour.data()), points + 2 * firstPointIndex,
                contour.size() * sizeof(cv::Point));
  }
  return contour;
}

int32_t AdvancePointIndex(int32_t firstPointIndex, int32_t pointCount) {
  if (pointCount < 0) {
    throw std::length_error("negative point count");
  }
  // Adding in 64 bits keeps the sum defined, so 2147483647 + 1 reaches the check instead of
  // overflowing.
  const int64_t next = int64_t{firstPointIndex} + pointCount;
  if (next > std::numeric_limits<int32_t>::max()) {
    throw std::length_error("point index beyond int32");
  }
  return static_cast<int32_t>(next);
}

ContourList FlatContourSetView::ReadAll() const {
  // Tested first because a negative count cast to size_t would make reserve ask for a huge size.
  if (contourCount < 0) {
    throw std::length_error("negative contour count");
  }
  RequireArray(pointCounts, contourCount, "pointCounts");
  ContourList contours;
  contours.reserve(static_cast<size_t>(contourCount));
  ForEachContour([&](int32_t, int32_t first, int32_t count) {
    contours.push_back(ReadContour(points, first, count));
  });
  return contours;
}

void CopyContourPoints(const Contour& contour, int32_t* destination) {
  if (!contour.empty()) {
    std::memcpy(destination, static_cast<const void*>(contour.data()),
                contour.size() * sizeof(cv::Point));
  }
}

// Points go after those already written, whatever the index, so contours must be written in index
// order for counts and points to match.
void FlatContourWriter::Write(int32_t index, const Contour& contour) {
  CopyContourPoints(contour, points_ + 2 * pointsWritten_);
  pointCounts_[index] = static_cast<int32_t>(contour.size());
  pointsWritten_ += static_cast<int64_t>(contour.size());
}

}  // namespace quorbel::reference
