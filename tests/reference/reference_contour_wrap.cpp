// PostProcessContourWrap, step by step: for every ordered pair of the contours as they came in,
// a bounding-rectangle test, then the outer contour's outline after a 15 x 15 closing, traced on
// a fresh canvas for every pair, and a point-in-polygon test of every inner point against it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "quorbel_reference.hpp"
#include "reference_plumbing.hpp"

namespace quorbel::reference {
namespace {

// FillAndCloseContours followed by the search: each polygon filled (255) by its own call into a
// fresh height x width canvas, the canvas closed into a new image with the 15 x 15 square, and
// the first outer contour of that image (CHAIN_APPROX_SIMPLE), if it holds any region.
std::optional<Polygon> OutlineAfterClosing(const std::vector<Polygon>& polygons, int32_t height,
                                           int32_t width) {
  cv::Mat canvas = cv::Mat::zeros(height, width, CV_8UC1);
  for (const Polygon& polygon : polygons) {
    FillPolygon(canvas, polygon, 255);
  }
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15));
  cv::Mat closed;
  cv::morphologyEx(canvas, closed, cv::MORPH_CLOSE, square, cv::Point(-1, -1), 1,
                   cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  std::vector<Polygon> outlines;
  cv::findContours(closed, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
  if (outlines.empty()) {
    return std::nullopt;
  }
  return outlines.front();
}

// cv::boundingRect of a polygon as its left, top, right and bottom edges (one past the last
// column and row), (0, 0, 0, 0) without points; in 64 bits, where cv::boundingRect's int width
// would overflow for points 2^31 - 1 or more apart.
struct Edges {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

Edges BoundingEdges(const Polygon& polygon) {
  if (polygon.empty()) {
    return Edges{};
  }
  Edges edges{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const cv::Point& point : polygon) {
    edges.left = std::min<int64_t>(edges.left, point.x);
    edges.top = std::min<int64_t>(edges.top, point.y);
    edges.right = std::max<int64_t>(edges.right, int64_t{point.x} + 1);
    edges.bottom = std::max<int64_t>(edges.bottom, int64_t{point.y} + 1);
  }
  return edges;
}

// Whether `inner` lies inside `outer` with a pixel to spare on every side.
bool NestsStrictly(const Edges& outer, const Edges& inner) {
  return outer.left < inner.left && outer.top < inner.top && outer.right > inner.right &&
         outer.bottom > inner.bottom;
}

// AllPointsInsideContour: no point at a negative signed distance from the polygon (inside is
// positive, the edge 0).
bool EveryPointInside(const Polygon& polygon, const Polygon& points) {
  for (const cv::Point& point : points) {
    if (cv::pointPolygonTest(polygon,
                             cv::Point2f(static_cast<float>(point.x), static_cast<float>(point.y)),
                             true) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool PostProcessContourWrap(ContourWrapEntry* contours, int32_t contourCount, int32_t height,
                            int32_t width) {
  return FalseOnError([&] {
    if (Missing(contours, contourCount)) {
      return false;
    }
    if (contourCount < 0) {
      throw std::length_error("negative contour count");
    }
    // Working copies of every entry, made before anything is written.
    std::vector<Polygon> copies;
    std::vector<Edges> bounds;
    for (int32_t i = 0; i < contourCount; ++i) {
      copies.push_back(ContourAt(contours[i].points, 0, contours[i].pointCount));
      bounds.push_back(BoundingEdges(copies.back()));
    }

    for (int32_t j = 0; j < contourCount; ++j) {
      for (int32_t k = 0; k < contourCount; ++k) {
        const auto outer = static_cast<size_t>(j);
        const auto inner = static_cast<size_t>(k);
        if (k == j || !NestsStrictly(bounds[outer], bounds[inner])) {
          continue;
        }
        // A contour whose closed region misses the canvas has no outline and wraps nothing.
        const std::optional<Polygon> closedOutline =
            OutlineAfterClosing({copies[outer]}, height, width);
        if (!closedOutline || !EveryPointInside(*closedOutline, copies[inner])) {
          continue;
        }
        contours[k].wrapState = 1;
        contours[k].pointCount = 0;
        contours[j].wrapState = 2;
        // The closing only adds pixels, so the union keeps the outline that contour j has.
        const Polygon joined =
            OutlineAfterClosing({copies[outer], copies[inner]}, height, width).value();
        WritePolygon(joined, contours[j].points, 0);
        contours[j].pointCount = static_cast<int32_t>(joined.size());
      }
    }
    return true;
  });
}

}  // namespace quorbel::reference
