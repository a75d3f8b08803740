#include "contour_overlap/overlap_report.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "contour_exchange/guard.hpp"
#include "fills/polygon_fill.hpp"
#include "tracing/run_windows.hpp"
#include "windows/canvas_window.hpp"
#include "windows/region_mask.hpp"

namespace quorbel::contour_overlap {

TargetRegion RasteriseTarget(cv::Size imageSize, const int32_t* targetPoints,
                             int32_t targetPointCount) {
  RequireCanvasSize(imageSize);
  RegionMask region = RasteriseRegion(imageSize, ReadContour(targetPoints, 0, targetPointCount));
  const int32_t area = region.roi.empty() ? 0 : cv::countNonZero(region.mask);
  return TargetRegion(std::move(region), area);
}

namespace {

// The whole set's union as row runs, measured without a mask of the union of the contours'
// rectangles: its pixels counted on the runs, the target's pixels under them counted row by row,
// and its outer boundaries traced in windows around its groups (tracing/run_windows.hpp).
ContourPairMeasure MeasureSpreadSet(const ContourList& contours, const TargetRegion& target,
                                    cv::Size imageSize) {
  const RowRunImage united = FilledRunsOfContours(contours, imageSize);
  const RegionMask& targetRegion = target.Region();
  int64_t area = 0, intersection = 0;
  for (int64_t y = united.Top(); y < int64_t{united.Top()} + united.BandRows(); ++y) {
    const bool targetRow = y >= targetRegion.roi.y && y < targetRegion.roi.br().y;
    for (const ColumnRun& run : united.Row(y)) {
      area += run.end - run.begin;
      const int begin = std::max(run.begin, targetRegion.roi.x);
      const int end = std::min(run.end, targetRegion.roi.br().x);
      if (targetRow && begin < end) {
        intersection += cv::countNonZero(targetRegion.mask(cv::Rect(
            begin - targetRegion.roi.x, static_cast<int>(y) - targetRegion.roi.y, end - begin, 1)));
      }
    }
  }
  return MeasureRegionCounts(static_cast<int32_t>(area), static_cast<int32_t>(intersection), target,
                             [&] {
                               ContourList outlines;
                               std::vector<cv::Vec4i> hierarchy;
                               TraceOuterOutlinesOfRuns(united, outlines, hierarchy);
                               return outlines;
                             });
}

// Whether the runs pay: the union of the rectangles is large and they cover a small part of it.
bool SpreadSetPays(const cv::Rect& roi, int64_t rectangleArea) {
  constexpr int64_t kLargeRoi = int64_t{1} << 20;
  constexpr int64_t kCoverShare = 16;
  const int64_t roiArea = int64_t{roi.width} * roi.height;
  return roiArea >= kLargeRoi && rectangleArea * kCoverShare < roiArea;
}

}  // namespace

ContourPairMeasure MeasureWholeSet(const FlatContourSetView& set, const TargetRegion& target,
                                   cv::Size imageSize) {
  // The union of the contours' rectangles holds every pixel of the compared region; every
  // contour that reaches the image is filled into it as it would be into the whole image.
  cv::Rect roi;
  int64_t rectangleArea = 0;
  if (set.contourCount > 0) {
    RequireArray(set.pointCounts, set.contourCount, "pointCounts");
    set.ForEachContour([&](int32_t, int32_t first, int32_t count) {
      const cv::Rect bounds = PolygonFillBounds(ReadContour(set.points, first, count), imageSize);
      roi |= bounds;
      rectangleArea += int64_t{bounds.width} * bounds.height;
    });
  }
  if (SpreadSetPays(roi, rectangleArea)) {
    return MeasureSpreadSet(set.ReadAll(), target, imageSize);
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
