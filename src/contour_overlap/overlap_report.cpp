#include "contour_overlap/overlap_report.hpp"

#include <stdexcept>
#include <utility>

#include "contour_exchange/guard.hpp"
#include "raster/polygon_fill.hpp"
#include "raster/polygon_window_fill.hpp"
#include "raster/region_mask.hpp"

namespace quorbel::contour_overlap {

TargetRegion RasteriseTarget(cv::Size imageSize, const int32_t* targetPoints,
                             int32_t targetPointCount) {
  RequireCanvasSize(imageSize);
  RegionMask region = RasteriseRegion(imageSize, ReadContour(targetPoints, 0, targetPointCount));
  const int32_t area = region.roi.empty() ? 0 : cv::countNonZero(region.mask);
  return TargetRegion(std::move(region), area);
}

ContourPairMeasure MeasureWholeSet(const FlatContourSetView& set, const TargetRegion& target,
                                   cv::Size imageSize) {
  // The union of the contours' rectangles holds every pixel of the compared region; every
  // contour that reaches the image is filled into it as it would be into the whole image.
  cv::Rect roi;
  if (set.contourCount > 0) {
    RequireArray(set.pointCounts, set.contourCount, "pointCounts");
    set.ForEachContour([&](int32_t, int32_t first, int32_t count) {
      roi |= PolygonFillBounds(ReadContour(set.points, first, count), imageSize);
    });
  }
  RegionMask compared{roi, roi.empty() ? cv::Mat() : cv::Mat::zeros(roi.size(), CV_8UC1)};
  if (!roi.empty()) {
    set.ForEachContour([&](int32_t, int32_t first, int32_t count) {
      const Contour contour = ReadContour(set.points, first, count);
      if (!PolygonFillBounds(contour, imageSize).empty()) {
        FillPolygon(compared.mask, contour, cv::Scalar(1, 0, 0, 0), -roi.tl());
      }
    });
  }
  return MeasureContourPair(compared, target);
}

std::vector<ContourPairMeasure> MeasureEachContour(const FlatContourSetView& set,
                                                   const TargetRegion& target, cv::Size imageSize) {
  if (set.contourCount < 0) {
    throw std::length_error("negative contour count");
  }
  std::vector<ContourPairMeasure> measures(static_cast<size_t>(set.contourCount));
  ScratchMask scratch;
  set.ForEachContour([&](int32_t i, int32_t first, int32_t count) {
    const RegionMask compared =
        RasteriseRegion(imageSize, ReadContour(set.points, first, count), scratch);
    measures[static_cast<size_t>(i)] = MeasureContourPair(compared, target);
  });
  return measures;
}

std::vector<ContourPairMeasure> MeasureTargetAgainstSet(const FlatContourSetView& set,
                                                        const int32_t* targetPoints,
                                                        int32_t targetPointCount,
                                                        cv::Size imageSize, bool wholeSet) {
  const TargetRegion target = RasteriseTarget(imageSize, targetPoints, targetPointCount);
  if (target.Area() < 1) {
    return {};
  }
  if (wholeSet) {
    return {MeasureWholeSet(set, target, imageSize)};
  }
  return MeasureEachContour(set, target, imageSize);
}

}  // namespace quorbel::contour_overlap
