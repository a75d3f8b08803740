/*
 * Moves polygons between flat int32 arrays of x, y pairs and cv::Point vectors, and rasterises
 * them onto OpenCV canvases. FirstPointIndices turns per-contour counts into start positions,
 * ContourAt reads one contour from such a start, and FillPolygon draws it. A negative count or a
 * missing point array is raised as an exception, which FalseOnError turns into a false result for
 * the pass it runs.
 */
#include "reference_plumbing.hpp"

#include <cstdint>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace quorbel::reference {

bool FalseOnError(const std::function<bool()>& pass) noexcept {
  try {
    return pass();
  } catch (...) {
    // The function is noexcept, so an exception that got past this handler would end the process;
    // cv::Exception and the std types both land here.
    return false;
  }
}

bool Missing(const void* array, int64_t entries) {
  return array == nullptr && entries > 0;
}

Polygon ContourAt(const int32_t* points, int64_t firstPointIndex, int32_t pointCount) {
  if (pointCount < 0) {
    throw std::length_error("negative point count");
  }
  if (Missing(points, pointCount)) {
    throw std::invalid_argument("points missing");
  }
  Polygon polygon;
  polygon.reserve(static_cast<size_t>(pointCount));
  // The 64-bit index keeps 2 * k from overflowing: point 1200000000 sits at entry 2400000000,
  // beyond int32.
  for (int64_t k = firstPointIndex; k < firstPointIndex + pointCount; ++k) {
    polygon.emplace_back(points[2 * k], points[2 * k + 1]);
  }
  return polygon;
}

std::vector<int32_t> FirstPointIndices(int32_t contourCount, const int32_t* pointCounts) {
  std::vector<int32_t> firsts;
  int64_t running = 0;
  for (int32_t i = 0; i < contourCount; ++i) {
    firsts.push_back(static_cast<int32_t>(running));
    running += pointCounts[i];
    // Counts 4, 6, 3 give starts 0, 4, 10. The final total, 13, is checked too, although no
    // contour starts there.
    if (pointCounts[i] < 0 || running > INT32_MAX) {
      throw std::length_error("point count or index out of range");
    }
  }
  return firsts;
}

int64_t WritePolygon(const Polygon& polygon, int32_t* points, int64_t at) {
  for (const cv::Point& point : polygon) {
    points[2 * at] = point.x;
    points[2 * at + 1] = point.y;
    ++at;
  }
  return at;
}

void FillPolygon(cv::Mat& canvas, const Polygon& polygon, double value) {
  if (polygon.empty()) {
    return;
  }
  const std::vector<Polygon> onlyPolygon{polygon};
  cv::fillPoly(canvas, onlyPolygon, cv::Scalar(value, 0, 0, 0), cv::LINE_8, 0, cv::Point(0, 0));
}

cv::Mat FillOneContourMask(cv::Mat canvas, int32_t firstPointIndex, const int32_t* points,
                           int32_t pointCount) {
  FillPolygon(canvas, ContourAt(points, firstPointIndex, pointCount), 255);
  cv::threshold(canvas, canvas, 0.5, 1, cv::THRESH_BINARY);
  return canvas;
}

cv::Mat FillContoursMask(cv::Mat canvas, int32_t contourCount, const int32_t* points,
                         const int32_t* pointCounts) {
  const std::vector<int32_t> firsts = FirstPointIndices(contourCount, pointCounts);
  for (size_t i = 0; i < firsts.size(); ++i) {
    FillPolygon(canvas, ContourAt(points, firsts[i], pointCounts[i]), 255);
  }
  cv::threshold(canvas, canvas, 0.5, 1, cv::THRESH_BINARY);
  return canvas;
}

}  // namespace quorbel::reference
