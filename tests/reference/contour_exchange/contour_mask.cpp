/*
 * Rasterises flat contours into masks and counts how two masks overlap. The two mask builders
 * paint contours with 255 and then reduce the canvas to 0 and 1. OverlapMasks depends on that
 * range, because it reads union and intersection from the sum of its inputs.
 */
#include "contour_exchange/contour_mask.hpp"

#include <opencv2/imgproc.hpp>

#include "contour_exchange/guard.hpp"

namespace quorbel::reference {

void FillPolygon(cv::Mat& canvas, const Contour& contour, const cv::Scalar& colour) {
  // The pointer form of fillPoly reads before its array for an empty polygon: never give it one.
  if (contour.empty()) {
    return;
  }
  const cv::Point* polygon = contour.data();
  const int count = static_cast<int>(contour.size());
  cv::fillPoly(canvas, &polygon, &count, 1, colour, cv::LINE_8, 0, cv::Point());
}

void BinariseToOne(cv::Mat& canvas) {
  cv::threshold(canvas, canvas, 0.5, 1, cv::THRESH_BINARY);
}

// The cv::Mat is passed by value but shares its pixels, so the caller's canvas is changed too.
cv::Mat FillOneContourMask(cv::Mat canvas, int32_t firstPointIndex, const int32_t* points,
                           int32_t pointCount) {
  const Contour contour = ReadContour(points, firstPointIndex, pointCount);
  FillPolygon(canvas, contour, cv::Scalar(255, 0, 0, 0));
  BinariseToOne(canvas);
  return canvas;
}

cv::Mat FillContoursMask(cv::Mat canvas, int32_t contourCount, const int32_t* points,
                         const int32_t* pointCounts) {
  if (contourCount > 0) {
    RequireArray(pointCounts, contourCount, "pointCounts");
    const FlatContourSetView set{contourCount, pointCounts, points};
    // Each contour gets its own fill call, so overlapping areas join instead of cancelling under
    // the even-odd rule.
    set.ForEachContour([&](int32_t, int32_t first, int32_t count) {
      FillPolygon(canvas, ReadContour(points, first, count), cv::Scalar(255, 0, 0, 0));
    });
  }
  BinariseToOne(canvas);
  return canvas;
}

MaskOverlap OverlapMasks(const cv::Mat& first, const cv::Mat& second, cv::Mat& sum) {
  if (sum.empty()) {
    sum = cv::Mat::zeros(first.size(), CV_8UC1);
  } else {
    sum.setTo(0);
  }
  cv::add(first, second, sum);
  MaskOverlap overlap;
  overlap.unionCount = cv::countNonZero(sum);
  // Must follow the union count, since it overwrites the sum: 1 + 1 = 2 becomes 255, a lone 1
  // becomes 0.
  cv::threshold(sum, sum, 1.0, 255, cv::THRESH_BINARY);
  overlap.intersectionCount = cv::countNonZero(sum);
  return overlap;
}

}  // namespace quorbel::reference
