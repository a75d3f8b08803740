/*
 * Compares two 0/1 masks in two stages, the costly one last. MeasureContourPair turns pixel counts
 * into three ratios, and only a zero intersection sends it on to trace both outlines and search
 * them for the closest points. The functions keep no state between calls.
 */
#include "contour_overlap/contour_pair_measure.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "contour_exchange/contour_mask.hpp"

namespace quorbel::reference::contour_overlap {
namespace {

// Comes back unchanged, with deltas of 0, when either list holds no points.
constexpr float kNoPairYet = 2147483648.0f;  // 2^31, exact in float32

// Converting before the division keeps the fraction: 1 of 4 gives 0.25, not 0. The denominator
// must not be 0.
float Ratio(int32_t numerator, int32_t denominator) {
  return static_cast<float>(numerator) / static_cast<float>(denominator);
}

// Squaring in double avoids int32 overflow, which a difference of 50000 would already cause.
float BoundaryDistance(int32_t dx, int32_t dy) {
  const double x = static_cast<double>(dx);
  const double y = static_cast<double>(dy);
  return static_cast<float>(std::sqrt(x * x + y * y));
}

}  // namespace

ContourPairMeasure EmptyRegionMeasure() {
  constexpr int32_t kFar = std::numeric_limits<int32_t>::max();
  return ContourPairMeasure{0.0f, 0.0f, 0.0f, std::numeric_limits<float>::max(), kFar, kFar};
}

ContourList FindOuterBoundaries(const cv::Mat& mask) {
  ContourList boundaries;
  cv::findContours(mask, boundaries, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
  return boundaries;
}

BoundaryPair FindClosestBoundaryPair(const ContourList& compared, const ContourList& target) {
  BoundaryPair best{kNoPairYet, 0, 0};
  for (const Contour& comparedContour : compared) {
    for (const Contour& targetContour : target) {
      for (const cv::Point& p : comparedContour) {
        for (const cv::Point& q : targetContour) {
          const int32_t dx = p.x - q.x;
          const int32_t dy = p.y - q.y;
          const float distance = BoundaryDistance(dx, dy);
          // On a tie the earlier pair stays: after deltas 3 and 4 (distance 5), a pair with deltas
          // 5 and 0 changes nothing.
          if (distance < best.distance) {
            best = BoundaryPair{distance, std::abs(dx), std::abs(dy)};
          }
        }
      }
    }
  }
  return best;
}

ContourPairMeasure MeasureContourPair(cv::Size imageSize, const cv::Mat& comparedMask,
                                      const cv::Mat& targetMask, int32_t targetArea) {
  const int32_t comparedArea = cv::countNonZero(comparedMask);
  if (comparedArea == 0) {
    return EmptyRegionMeasure();
  }

  // The inner block frees the full-size sum canvas before the boundary search.
  MaskOverlap overlap;
  {
    cv::Mat sum = cv::Mat::zeros(imageSize, CV_8UC1);
    overlap = OverlapMasks(comparedMask, targetMask, sum);
  }
  if (overlap.unionCount == 0) {
    return EmptyRegionMeasure();
  }

  const int32_t intersection = overlap.intersectionCount;
  // With areas 4 and 8 sharing 2 pixels, the union is 10 and the ratios are 0.2, 0.5 and 0.25.
  // targetArea is not tested here, so the caller must pass a non-zero count.
  ContourPairMeasure measure{Ratio(intersection, overlap.unionCount),
                             Ratio(intersection, comparedArea),
                             Ratio(intersection, targetArea),
                             0.0f,
                             0,
                             0};
  if (intersection > 0) {
    return measure;
  }

  // Regions that are merely adjacent also get here, and side-by-side pixels measure distance 1,
  // not 0.
  const ContourList comparedBoundaries = FindOuterBoundaries(comparedMask);
  const ContourList targetBoundaries = FindOuterBoundaries(targetMask);
  const BoundaryPair closest = FindClosestBoundaryPair(comparedBoundaries, targetBoundaries);
  measure.shortestDistance = closest.distance;
  measure.deltaX = closest.deltaX;
  measure.deltaY = closest.deltaY;
  return measure;
}

}  // namespace quorbel::reference::contour_overlap
