// Measuring one filled region against another: overlap ratios on pixel counts and, for regions
// that share no pixel, the shortest distance between their outer boundaries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "contour_overlap/boundary_runs.hpp"
#include "quorbel.h"
#include "windows/region_mask.hpp"

namespace quorbel::contour_overlap {

// The record reported for an empty compared region: ratios 0, the largest finite float32 as the
// distance and the largest int32 as both deltas.
ContourPairMeasure EmptyRegionMeasure();

// The closest pair of boundary points found by FindClosestBoundaryPair.
struct BoundaryPair {
  float distance = 0.0f;
  int32_t deltaX = 0;
  int32_t deltaY = 0;
};

// The outer boundaries of a region in image coordinates, every boundary pixel a point: the same
// points in the same order as FindOuterContours over the whole image.
ContourList FindOuterBoundaries(const RegionMask& region);

// The closest pair over every compared point and target point of boundaries cut into runs, with
// the result of the exhaustive search that visits them as compared contour, target contour,
// compared point, target point (the contour and point indices kept with every point give that
// order): the distance is taken in double and rounded to float32; a pair wins only when strictly
// closer than the best so far (which starts at 2^31), so the first pair in visiting order that
// reaches the minimum gives the deltas. Points are image coordinates, so their differences fit in
// int32.
BoundaryPair FindClosestBoundaryPair(const BoundaryRuns& compared, const BoundaryRuns& target);

// The region every compared region is measured against: its mask, its pixel count, and its outer
// boundaries, traced once on first use and kept for every later compared region.
class TargetRegion {
 public:
  TargetRegion(RegionMask region, int32_t area) : region_(std::move(region)), area_(area) {}

  const RegionMask& Region() const { return region_; }
  int32_t Area() const { return area_; }
  const BoundaryRuns& Boundaries() const;

 private:
  RegionMask region_;
  int32_t area_ = 0;
  mutable std::optional<BoundaryRuns> boundaries_;
};

// Measures the compared region against the target region (both 0/1 masks of one image). The
// intersection is counted only where the two rois meet, and the union is the compared count
// plus the target's area less the intersection: the pixel counts of the sum image. The distance
// is searched only when the regions share no pixel.
ContourPairMeasure MeasureContourPair(const RegionMask& compared, const TargetRegion& target);

// The same record for a compared region given by its pixel count, the pixels it shares with the
// target and `traceBoundaries`, which gives its outer boundaries as FindOuterBoundaries would
// and is called only when the two share no pixel.
ContourPairMeasure MeasureRegionCounts(int32_t comparedArea, int32_t intersection,
                                       const TargetRegion& target,
                                       const std::function<ContourList()>& traceBoundaries);

}  // namespace quorbel::contour_overlap
