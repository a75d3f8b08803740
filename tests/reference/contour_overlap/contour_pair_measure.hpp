// Measuring one filled region against another: overlap ratios on pixel counts and, for regions
// that share no pixel, the shortest distance between their outer boundaries.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "quorbel.h"

namespace quorbel::reference::contour_overlap {

// The record reported for an empty compared region: ratios 0, the largest finite float32 as the
// distance and the largest int32 as both deltas.
ContourPairMeasure EmptyRegionMeasure();

// The closest pair of boundary points found by FindClosestBoundaryPair.
struct BoundaryPair {
  float distance = 0.0f;
  int32_t deltaX = 0;
  int32_t deltaY = 0;
};

// The outer boundaries of a 0/1 mask (RETR_EXTERNAL, CHAIN_APPROX_NONE): holes are ignored and
// every boundary pixel is a point.
ContourList FindOuterBoundaries(const cv::Mat& mask);

// Exhaustive search over every pair of a compared point and a target point, visited as compared
// contour, target contour, compared point, target point. The distance is taken in double and
// rounded to float32; a pair wins only when strictly closer than the best so far (which starts at
// 2^31), so the first pair in visiting order that reaches the minimum gives the deltas. Points
// are image coordinates, so their differences fit in int32.
BoundaryPair FindClosestBoundaryPair(const ContourList& compared, const ContourList& target);

// Measures the compared region against the target region. Both masks hold 0 and 1 and have the
// size imageSize; targetArea is the target's non-zero pixel count. The distance is searched only
// when the regions share no pixel. Image-operation errors (masks of different sizes) are thrown.
ContourPairMeasure MeasureContourPair(cv::Size imageSize, const cv::Mat& comparedMask,
                                      const cv::Mat& targetMask, int32_t targetArea);

}  // namespace quorbel::reference::contour_overlap
