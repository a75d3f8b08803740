// The exported entry point of the shortest-distance and overlap report.
#include <algorithm>
#include <vector>

#include "contour_exchange/caller_ranges.hpp"
#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"
#include "contour_overlap/overlap_report.hpp"
#include "quorbel.h"

using namespace quorbel;

extern "C" QUORBEL_API bool PostProcessContourShortestDistanceAndIouIos(
    int32_t setCount, const int32_t* setPoints, const int32_t* setPointCounts,
    const int32_t* targetPoints, int32_t targetPointCount, int32_t width, int32_t height,
    uint8_t wholeSet, ContourPairMeasure* measures) {
  return RunGuarded([&] {
    const bool measureWholeSet = IsSet(wholeSet);
    RequireArray(targetPoints, targetPointCount, "targetPoints");
    RequireArray(setPointCounts, setCount, "setPointCounts");
    RequireArray(measures, measureWholeSet ? 1 : setCount, "measures");
    const FlatContourSetView set{setCount, setPointCounts, setPoints};
    // Every record is collected before the first one is copied, so a failure leaves `measures`
    // as the caller left it.
    const std::vector<ContourPairMeasure> records = contour_overlap::MeasureTargetAgainstSet(
        set, targetPoints, targetPointCount, cv::Size(width, height), measureWholeSet);
    RequireSeparateOutputs(
        {PointRange(setPoints, TotalPointCount(setPointCounts, setCount)),
         RangeOf(setPointCounts, setCount), PointRange(targetPoints, targetPointCount)},
        {RangeOf(measures, static_cast<int64_t>(records.size()))});
    std::copy(records.begin(), records.end(), measures);
    return true;
  });
}
