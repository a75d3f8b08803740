// The exported entry point of the contour merge.
#include <cstdint>
#include <vector>

#include "contour_exchange/caller_ranges.hpp"
#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"
#include "contour_merge/contour_merge.hpp"
#include "quorbel.h"

using namespace quorbel;

namespace {

struct MergedOutputs {
  int32_t* count;
  int32_t* points;
  int32_t* pointCounts;
  int32_t* labels;
  float* scores;
};

// Refuses a call whose outputs, as far as it writes them, overlap its inputs or one another.
void RequireOutputsApart(const int32_t* points, const int32_t* pointCounts, const int32_t* labels,
                         const float* scores, const int32_t* priorities, int32_t contourCount,
                         const MergedOutputs& out,
                         const contour_merge::MergedWriteExtent& written) {
  RequireSeparateOutputs(
      {PointRange(points, TotalPointCount(pointCounts, contourCount)),
       RangeOf(pointCounts, contourCount), RangeOf(labels, contourCount),
       RangeOf(scores, contourCount), RangeOf(priorities, contourCount)},
      {RangeOf(out.count, 1), PointRange(out.points, written.points),
       RangeOf(out.pointCounts, written.regions), RangeOf(out.labels, written.regions),
       RangeOf(out.scores, written.regions)});
}

}  // namespace

extern "C" QUORBEL_API bool PostProcessContourMerge(
    int32_t contourCount, const int32_t* points, const int32_t* pointCounts, const int32_t* labels,
    const float* scores, const int32_t* priorities, int32_t width, int32_t height,
    int32_t kernelSize, int32_t* mergedCount, int32_t* mergedPoints, int32_t* mergedPointCounts,
    int32_t* mergedLabels, float* mergedScores, int32_t mergedPointCapacity) {
  return RunGuarded([&] {
    // Every pointer the call may read or write is checked before anything is written. The input
    // points are checked contour by contour as they are read (before any write as well). At most
    // mergedPointCapacity - 2 merged points are ever written, and none when there is no input.
    RequireRecord(mergedCount, "mergedCount");
    RequireArray(pointCounts, contourCount, "pointCounts");
    RequireArray(labels, contourCount, "labels");
    RequireArray(scores, contourCount, "scores");
    RequireArray(priorities, contourCount, "priorities");
    RequireArray(mergedPointCounts, contourCount, "mergedPointCounts");
    RequireArray(mergedLabels, contourCount, "mergedLabels");
    RequireArray(mergedScores, contourCount, "mergedScores");
    RequireArray(mergedPoints, contourCount > 0 ? int64_t{mergedPointCapacity} - 2 : 0,
                 "mergedPoints");
    const FlatContourSetView input{contourCount, pointCounts, points};
    contour_merge::MergedOutlines merged =
        contour_merge::BuildMergedOutlines(input, width, height, kernelSize);
    const int32_t mergedContourCount = merged.MergedCount();
    const contour_merge::MergedWriteExtent written =
        contour_merge::WrittenExtent(merged, contourCount, mergedPointCapacity);
    RequireOutputsApart(
        points, pointCounts, labels, scores, priorities, contourCount,
        MergedOutputs{mergedCount, mergedPoints, mergedPointCounts, mergedLabels, mergedScores},
        written);
    const std::vector<contour_merge::RegionLabel> regionLabels = contour_merge::LabelRegions(
        merged, contour_merge::ContourAttributesView{labels, scores, priorities}, written.regions);

    // Every write to the caller's outputs happens below, in this one place: the regions whose
    // points fit, then the count. More regions than input contours: only the count.
    FlatContourWriter writer(mergedPointCounts, mergedPoints);
    for (int32_t position = 0; position < written.regions; ++position) {
      writer.Write(position, merged.Outline(position));
      mergedLabels[position] = regionLabels[static_cast<size_t>(position)].label;
      mergedScores[position] = regionLabels[static_cast<size_t>(position)].score;
    }
    *mergedCount = mergedContourCount;
    return written.regions == mergedContourCount;
  });
}
