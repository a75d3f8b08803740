#include "contour_overlap/overlap_report.hpp"

#include <stdexcept>

#include "contour_exchange/contour_mask.hpp"
#include "contour_overlap/contour_pair_measure.hpp"
#include "contour_overlap/contour_rasterising.hpp"

namespace quorbel::contour_overlap {

TargetRegion RasteriseTarget(cv::Size imageSize, const int32_t* targetPoints,
                             int32_t targetPointCount) {
  TargetRegion target;
  target.mask = RasteriseContour(imageSize, 0, targetPoints, targetPointCount);
  target.area = cv::countNonZero(target.mask);
  return target;
}

ContourPairMeasure MeasureWholeSet(const FlatContourSetView& set, const TargetRegion& target) {
  const cv::Size imageSize = target.mask.size();
  const cv::Mat comparedMask = FillContoursMask(cv::Mat::zeros(imageSize, CV_8UC1),
                                                set.contourCount, set.points, set.pointCounts);
  return MeasureContourPair(imageSize, comparedMask, target.mask, target.area);
}

std::vector<ContourPairMeasure> MeasureEachContour(const FlatContourSetView& set,
                                                   const TargetRegion& target) {
  if (set.contourCount < 0) {
    throw std::length_error("negative contour count");
  }
  const cv::Size imageSize = target.mask.size();
  std::vector<ContourPairMeasure> measures(static_cast<size_t>(set.contourCount));
  set.ForEachContour([&](int32_t i, int32_t first, int32_t count) {
    const cv::Mat comparedMask = RasteriseContour(imageSize, first, set.points, count);
    measures[static_cast<size_t>(i)] =
        MeasureContourPair(imageSize, comparedMask, target.mask, target.area);
  });
  return measures;
}

std::vector<ContourPairMeasure> MeasureTargetAgainstSet(const FlatContourSetView& set,
                                                        const int32_t* targetPoints,
                                                        int32_t targetPointCount,
                                                        cv::Size imageSize, bool wholeSet) {
  const TargetRegion target = RasteriseTarget(imageSize, targetPoints, targetPointCount);
  if (target.area < 1) {
    return {};
  }
  if (wholeSet) {
    return {MeasureWholeSet(set, target)};
  }
  return MeasureEachContour(set, target);
}

}  // namespace quorbel::contour_overlap
