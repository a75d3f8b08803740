// Reading and writing the flat contour layout of the interface: a contour count, an array of
// per-contour point counts and one array of x, y pairs holding all contours one after another.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace quorbel::reference {

using Contour = std::vector<cv::Point>;
using ContourList = std::vector<Contour>;

// Builds one contour from `pointCount` points of `points` starting at point `firstPointIndex`.
// A negative count raises std::length_error; a null `points` with points to read raises
// NullArgumentError.
Contour ReadContour(const int32_t* points, int64_t firstPointIndex, int32_t pointCount);

// A read-only view of a flat contour set in caller memory.
struct FlatContourSetView {
  int32_t contourCount = 0;
  const int32_t* pointCounts = nullptr;
  const int32_t* points = nullptr;

  // Calls visit(i, firstPointIndex, pointCount) for every contour in order. The running index is
  // a signed 32-bit value: a set whose running index overflows it raises std::length_error, as
  // does a negative point count. A negative contourCount visits nothing.
  template <typename Visit>
  void ForEachContour(Visit&& visit) const;

  // Every contour of the set as a list; a negative contourCount raises std::length_error.
  ContourList ReadAll() const;
};

// Checks one point count and advances a running first-point index past it.
int32_t AdvancePointIndex(int32_t firstPointIndex, int32_t pointCount);

template <typename Visit>
void FlatContourSetView::ForEachContour(Visit&& visit) const {
  int32_t first = 0;
  for (int32_t i = 0; i < contourCount; ++i) {
    const int32_t count = pointCounts[i];
    const int32_t next = AdvancePointIndex(first, count);
    visit(i, first, count);
    first = next;
  }
}

// Appends contours to a flat contour set in caller memory: the point count of contour k goes to
// pointCounts[k], its points to `points` from a running index that starts at 0.
class FlatContourWriter {
 public:
  FlatContourWriter(int32_t* pointCounts, int32_t* points)
      : pointCounts_(pointCounts), points_(points) {}

  void Write(int32_t index, const Contour& contour);
  int64_t PointsWritten() const { return pointsWritten_; }

 private:
  int32_t* pointCounts_;
  int32_t* points_;
  int64_t pointsWritten_ = 0;
};

// Copies a contour's points, x then y, to `destination`.
void CopyContourPoints(const Contour& contour, int32_t* destination);

}  // namespace quorbel::reference
