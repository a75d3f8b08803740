// The exported entry points of the semantic-segmentation pass: the original, whose points have no
// capacity, and its companion, which takes one. Both run the same pass and differ only in the
// write-back.
#include <algorithm>
#include <cstdint>

#include "contour_exchange/caller_ranges.hpp"
#include "contour_exchange/companion_room.hpp"
#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"
#include "quorbel.h"
#include "semantic_seg/semantic_seg.hpp"

using namespace quorbel;

namespace {

// The contours the call writes: at most maxContours of the accepted ones, largest first.
struct SemanticSegResult {
  std::vector<semantic_seg::ScoredContour> accepted;
  size_t written = 0;
  int64_t pointCount = 0;  // points of the written contours
};

// The pointers the call reads or writes, checked before anything else. `points` must exist
// unless maxContours or `pointRoom` is 0 or less.
void RequireSemanticSegArguments(const float* probabilityMap, const MaskGeometry* geometry,
                                 const ContourAreaFilter* filter, const int32_t* pointCounts,
                                 const int32_t* points, int64_t pointRoom, const float* scores) {
  RequireRecord(geometry, "geometry");
  RequireRecord(filter, "filter");
  const int32_t maxContours = filter->maxContours;
  RequireArray(probabilityMap, int64_t{geometry->maskHeight} * geometry->maskWidth,
               "probabilityMap");
  RequireArray(pointCounts, maxContours, "pointCounts");
  RequireArray(points, std::min<int64_t>(maxContours, pointRoom), "points");
  RequireArray(scores, maxContours, "scores");
}

// The caller memory the call reads, and the outputs it writes whatever it finds: pointCounts
// (all zeroed) and a companion's pointsNeeded.
struct SemanticSegRanges {
  std::vector<CallerRange> inputs, outputs;
};

SemanticSegRanges RangesOfSemanticSeg(const float* probabilityMap, const MaskGeometry* geometry,
                                      const ContourAreaFilter* filter, const int32_t* pointCounts,
                                      const int32_t* pointsNeeded = nullptr) {
  const int64_t mapSize = int64_t{geometry->maskHeight} * geometry->maskWidth;
  return {{RangeOf(probabilityMap, geometry->maskHeight > 0 ? mapSize : 0), RangeOf(geometry, 1),
           RangeOf(filter, 1)},
          {RangeOf(pointCounts, filter->maxContours), RangeOf(pointsNeeded, 1)}};
}

// Refuses a call whose written scores and points would overlap an input or another output.
void RequireResultApart(SemanticSegRanges ranges, const int32_t* points, const float* scores,
                        const SemanticSegResult& result) {
  ranges.outputs.push_back(PointRange(points, result.pointCount));
  ranges.outputs.push_back(RangeOf(scores, static_cast<int64_t>(result.written)));
  RequireSeparateOutputs(ranges.inputs, ranges.outputs);
}

void ZeroPointCounts(int32_t* pointCounts, int32_t maxContours) {
  if (maxContours > 0) {
    std::fill_n(pointCounts, maxContours, 0);
  }
}

// The whole pass, before any write. A failure zeroes pointCounts, as a failure of the original
// always left them (it zeroes them first; the pass reads nothing of the outputs).
SemanticSegResult RunSemanticSegPass(const float* probabilityMap, const MaskGeometry& geometry,
                                     float threshold, const ContourAreaFilter& filter,
                                     int32_t* pointCounts) {
  try {
    // The map is read in place: the header shares the caller's buffer and is never written.
    const cv::Mat map(geometry.maskHeight, geometry.maskWidth, CV_32FC1,
                      const_cast<float*>(probabilityMap));
    SemanticSegResult result;
    result.accepted = semantic_seg::ExtractScoredContours(map, geometry, threshold, filter);
    semantic_seg::SortLargestFirst(result.accepted);
    result.written =
        std::min(result.accepted.size(), static_cast<size_t>(std::max(filter.maxContours, 0)));
    for (size_t k = 0; k < result.written; ++k) {
      result.pointCount += static_cast<int64_t>(result.accepted[k].contour.size());
    }
    return result;
  } catch (...) {
    ZeroPointCounts(pointCounts, filter.maxContours);
    throw;
  }
}

// The one write-back of both exports: counts zeroed, then contour after contour.
void WriteSemanticSegResult(const SemanticSegResult& result, int32_t maxContours,
                            int32_t* pointCounts, int32_t* points, float* scores) {
  ZeroPointCounts(pointCounts, maxContours);
  FlatContourWriter writer(pointCounts, points);
  for (size_t k = 0; k < result.written; ++k) {
    scores[k] = result.accepted[k].score;
    writer.Write(static_cast<int32_t>(k), result.accepted[k].contour);
  }
}

}  // namespace

extern "C" QUORBEL_API bool PostProcessOneMaskForSemanticSeg(
    const float* probabilityMap, const MaskGeometry* geometry, float threshold,
    const ContourAreaFilter* filter, int32_t* pointCounts, int32_t* points, float* scores) {
  return RunGuarded([&] {
    RequireSemanticSegArguments(probabilityMap, geometry, filter, pointCounts, points, INT32_MAX,
                                scores);
    const SemanticSegRanges ranges =
        RangesOfSemanticSeg(probabilityMap, geometry, filter, pointCounts);
    RequireSeparateOutputs(ranges.inputs, ranges.outputs);
    const SemanticSegResult result =
        RunSemanticSegPass(probabilityMap, *geometry, threshold, *filter, pointCounts);
    RequireResultApart(ranges, points, scores, result);
    WriteSemanticSegResult(result, filter->maxContours, pointCounts, points, scores);
    return true;
  });
}

extern "C" QUORBEL_API bool PostProcessOneMaskForSemanticSegWithCapacity(
    const float* probabilityMap, const MaskGeometry* geometry, float threshold,
    const ContourAreaFilter* filter, int32_t* pointCounts, int32_t* points, int32_t pointCapacity,
    float* scores, int32_t* pointsNeeded) {
  return RunGuarded([&] {
    const CompanionRoom room(&pointCapacity, pointsNeeded, 1);
    RequireSemanticSegArguments(probabilityMap, geometry, filter, pointCounts, points,
                                pointCapacity, scores);
    const SemanticSegRanges ranges =
        RangesOfSemanticSeg(probabilityMap, geometry, filter, pointCounts, pointsNeeded);
    RequireSeparateOutputs(ranges.inputs, ranges.outputs);
    const SemanticSegResult result =
        RunSemanticSegPass(probabilityMap, *geometry, threshold, *filter, pointCounts);
    return room.Finish(
        {result.pointCount},
        [&](bool fits) {
          if (fits) {
            RequireResultApart(ranges, points, scores, result);
          }
        },
        [&] { WriteSemanticSegResult(result, filter->maxContours, pointCounts, points, scores); });
  });
}
