#include "contour_overlap/contour_pair_measure.hpp"

#include <functional>

#include "tracing/outer_contours.hpp"
#include "windows/mask_pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace quorbel::contour_overlap {
namespace {

constexpr float kNoPairYet = 2147483648.0f;  // 2^31, exact in float32

// Beyond this coordinate span a squared difference may not be exact in double, so the distance
// is no longer a function of the integer squared distance and the pruned search gives way to the
// exhaustive one.
constexpr int64_t kExactSpan = int64_t{1} << 26;

float Ratio(int32_t numerator, int32_t denominator) {
  return static_cast<float>(numerator) / static_cast<float>(denominator);
}

float BoundaryDistance(int32_t dx, int32_t dy) {
  const double x = static_cast<double>(dx);
  const double y = static_cast<double>(dy);
  return static_cast<float>(std::sqrt(x * x + y * y));
}

// The distance of a squared distance s: for |dx|, |dy| <= 2^26 the squares and their sum are
// exact in double, so this is BoundaryDistance(dx, dy). It never decreases as s grows.
float DistanceOfSquare(int64_t s) {
  return static_cast<float>(std::sqrt(static_cast<double>(s)));
}

int64_t SquaredDistance(const BoundaryPoint& p, const BoundaryPoint& q) {
  const int64_t dx = int64_t{p.x} - q.x;
  const int64_t dy = int64_t{p.y} - q.y;
  return dx * dx + dy * dy;
}

PointBounds BoxOfPoint(const BoundaryPoint& p) {
  return PointBounds{p.x, p.y, p.x, p.y};
}

// A pair's place in the exhaustive search's visiting order.
std::tuple<int32_t, int32_t, int32_t, int32_t> VisitOrder(const BoundaryPoint& p,
                                                          const BoundaryPoint& q) {
  return {p.contour, q.contour, p.index, q.index};
}

BoundaryPair PairOf(float distance, const BoundaryPoint& p, const BoundaryPoint& q) {
  const int64_t dx = int64_t{p.x} - q.x;
  const int64_t dy = int64_t{p.y} - q.y;
  return BoundaryPair{distance, static_cast<int32_t>(std::llabs(dx)),
                      static_cast<int32_t>(std::llabs(dy))};
}

// Every pair, each distance as the exhaustive search takes it; among the pairs at the smallest
// float32 distance the first in visiting order wins.
BoundaryPair ExhaustiveClosestPair(const BoundaryRuns& compared, const BoundaryRuns& target) {
  BoundaryPair best{kNoPairYet, 0, 0};
  const BoundaryPoint* bestP = nullptr;
  const BoundaryPoint* bestQ = nullptr;
  for (const BoundaryPoint& p : compared.Points()) {
    for (const BoundaryPoint& q : target.Points()) {
      const float distance = BoundaryDistance(static_cast<int32_t>(int64_t{p.x} - q.x),
                                              static_cast<int32_t>(int64_t{p.y} - q.y));
      if (distance < best.distance || (bestP != nullptr && distance == best.distance &&
                                       VisitOrder(p, q) < VisitOrder(*bestP, *bestQ))) {
        best = PairOf(distance, p, q);
        bestP = &p;
        bestQ = &q;
      }
    }
  }
  return best;
}

// The compared runs with their squared gap to the target's box, nearest first.
std::vector<std::pair<int64_t, int32_t>> ComparedRunsByGap(const BoundaryRuns& compared,
                                                           const BoundaryRuns& target) {
  std::vector<std::pair<int64_t, int32_t>> order;
  order.reserve(compared.Runs().size());
  for (size_t a = 0; a < compared.Runs().size(); ++a) {
    order.emplace_back(SquaredBoxGap(compared.Runs()[a].box, target.Bounds()),
                       static_cast<int32_t>(a));
  }
  std::sort(order.begin(), order.end());
  return order;
}

// The smallest squared distance over all pairs. Runs, and points against a run, whose box gap
// is not below the best so far cannot improve it and are skipped.
int64_t SmallestSquaredDistance(const BoundaryRuns& compared, const BoundaryRuns& target,
                                const std::vector<std::pair<int64_t, int32_t>>& comparedOrder) {
  const std::vector<BoundaryRun>& targetRuns = target.Runs();
  const std::vector<BoundaryPoint>& comparedPoints = compared.Points();
  const std::vector<BoundaryPoint>& targetPoints = target.Points();
  int64_t best = std::numeric_limits<int64_t>::max();
  std::vector<std::pair<int64_t, int32_t>> near;
  near.reserve(targetRuns.size());
  for (const auto& [runGap, a] : comparedOrder) {
    if (runGap >= best) {
      break;
    }
    const BoundaryRun& runA = compared.Runs()[static_cast<size_t>(a)];
    const PointBounds boxA = runA.box;
    near.clear();
    for (size_t b = 0; b < targetRuns.size(); ++b) {
      const int64_t gap = SquaredBoxGap(boxA, targetRuns[b].box);
      if (gap < best) {
        near.emplace_back(gap, static_cast<int32_t>(b));
      }
    }
    std::sort(near.begin(), near.end());
    for (const auto& [gap, b] : near) {
      if (gap >= best) {
        break;
      }
      const BoundaryRun& runB = targetRuns[static_cast<size_t>(b)];
      const PointBounds boxB = runB.box;
      for (int32_t i = runA.begin; i < runA.end; ++i) {
        const BoundaryPoint& p = comparedPoints[static_cast<size_t>(i)];
        if (SquaredBoxGap(BoxOfPoint(p), boxB) >= best) {
          continue;
        }
        for (int32_t j = runB.begin; j < runB.end; ++j) {
          best = std::min(best, SquaredDistance(p, targetPoints[static_cast<size_t>(j)]));
        }
      }
    }
  }
  return best;
}

// The largest squared distance whose float32 distance equals that of `smallest`: every pair up to
// it ties with the closest pair after rounding.
int64_t LargestTiedSquare(int64_t smallest) {
  const float distance = DistanceOfSquare(smallest);
  int64_t tied = smallest;
  int64_t step = 1;
  while (DistanceOfSquare(tied + step) == distance) {
    tied += step;
    step *= 2;
  }
  while (step > 1) {
    step /= 2;
    if (DistanceOfSquare(tied + step) == distance) {
      tied += step;
    }
  }
  return tied;
}

}  // namespace

ContourPairMeasure EmptyRegionMeasure() {
  constexpr int32_t kFar = std::numeric_limits<int32_t>::max();
  return ContourPairMeasure{0.0f, 0.0f, 0.0f, std::numeric_limits<float>::max(), kFar, kFar};
}

ContourList FindOuterBoundaries(const RegionMask& region) {
  if (region.roi.empty()) {
    return {};
  }
  return FindOuterContours(region.mask, ContourPoints::kEvery, region.roi.tl());
}

BoundaryPair FindClosestBoundaryPair(const BoundaryRuns& compared, const BoundaryRuns& target) {
  if (compared.Empty() || target.Empty()) {
    return BoundaryPair{kNoPairYet, 0, 0};
  }
  const PointBounds& a = compared.Bounds();
  const PointBounds& b = target.Bounds();
  const int64_t spanX = std::max(a.right, b.right) - std::min(a.left, b.left);
  const int64_t spanY = std::max(a.bottom, b.bottom) - std::min(a.top, b.top);
  if (spanX > kExactSpan || spanY > kExactSpan) {
    return ExhaustiveClosestPair(compared, target);
  }

  // Pass 1: the exact smallest squared distance. Pass 2: every pair whose float32 distance
  // rounds to the same value (squared distances up to `tied`) competes by visiting order.
  const std::vector<std::pair<int64_t, int32_t>> comparedOrder =
      ComparedRunsByGap(compared, target);
  const int64_t smallest = SmallestSquaredDistance(compared, target, comparedOrder);
  const float distance = DistanceOfSquare(smallest);
  if (!(distance < kNoPairYet)) {
    return BoundaryPair{kNoPairYet, 0, 0};
  }
  const int64_t tied = LargestTiedSquare(smallest);

  const BoundaryPoint* bestP = nullptr;
  const BoundaryPoint* bestQ = nullptr;
  for (const auto& [runGap, a] : comparedOrder) {
    if (runGap > tied) {
      break;
    }
    const BoundaryRun& runA = compared.Runs()[static_cast<size_t>(a)];
    const PointBounds boxA = runA.box;
    for (const BoundaryRun& runB : target.Runs()) {
      if (SquaredBoxGap(boxA, runB.box) > tied) {
        continue;
      }
      for (int32_t i = runA.begin; i < runA.end; ++i) {
        const BoundaryPoint& p = compared.Points()[static_cast<size_t>(i)];
        for (int32_t j = runB.begin; j < runB.end; ++j) {
          const BoundaryPoint& q = target.Points()[static_cast<size_t>(j)];
          if (SquaredDistance(p, q) <= tied &&
              (bestP == nullptr || VisitOrder(p, q) < VisitOrder(*bestP, *bestQ))) {
            bestP = &p;
            bestQ = &q;
          }
        }
      }
    }
  }
  return PairOf(distance, *bestP, *bestQ);
}

const BoundaryRuns& TargetRegion::Boundaries() const {
  if (!boundaries_) {
    boundaries_.emplace(FindOuterBoundaries(region_));
  }
  return *boundaries_;
}

ContourPairMeasure MeasureContourPair(const RegionMask& compared, const TargetRegion& target) {
  if (compared.roi.empty()) {
    return EmptyRegionMeasure();
  }
  const int32_t comparedArea = cv::countNonZero(compared.mask);
  if (comparedArea == 0) {
    return EmptyRegionMeasure();
  }
  const RegionMask& targetRegion = target.Region();
  const cv::Rect meet = compared.roi & targetRegion.roi;
  const int32_t intersection =
      meet.empty() ? 0
                   : CountSharedPixels(compared.mask(meet - compared.roi.tl()),
                                       targetRegion.mask(meet - targetRegion.roi.tl()));
  return MeasureRegionCounts(comparedArea, intersection, target,
                             [&] { return FindOuterBoundaries(compared); });
}

ContourPairMeasure MeasureRegionCounts(int32_t comparedArea, int32_t intersection,
                                       const TargetRegion& target,
                                       const std::function<ContourList()>& traceBoundaries) {
  if (comparedArea == 0) {
    return EmptyRegionMeasure();
  }
  const int32_t unionCount =
      static_cast<int32_t>(int64_t{comparedArea} + target.Area() - intersection);
  if (unionCount == 0) {
    return EmptyRegionMeasure();
  }

  ContourPairMeasure measure{Ratio(intersection, unionCount),
                             Ratio(intersection, comparedArea),
                             Ratio(intersection, target.Area()),
                             0.0f,
                             0,
                             0};
  if (intersection > 0) {
    return measure;
  }

  const BoundaryRuns comparedBoundaries(traceBoundaries());
  const BoundaryPair closest = FindClosestBoundaryPair(comparedBoundaries, target.Boundaries());
  measure.shortestDistance = closest.distance;
  measure.deltaX = closest.deltaX;
  measure.deltaY = closest.deltaY;
  return measure;
}

}  // namespace quorbel::contour_overlap
