// The exported entry points of organ completion and lesion pruning: the original, whose output
// points have no capacity, and its companion, which takes one per output. Both run the same pass
// and differ only in the write-back.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "contour_exchange/caller_ranges.hpp"
#include "contour_exchange/companion_room.hpp"
#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"
#include "contour_overlap/organ_lesion.hpp"
#include "quorbel.h"

using namespace quorbel;

namespace {

// What the chosen mode writes: the completed organ's outline, or one clipped contour per lesion.
struct OrganLesionResult {
  bool completing = false;
  Contour outline;
  ContourList pruned;
  int64_t pointCount = 0;  // points of the output the mode writes
};

// Room for the points of each output: a point array may be null where its room is 0.
struct OutputRoom {
  int64_t organPoints = INT32_MAX;
  int64_t lesionPoints = INT32_MAX;
};

// The inputs and the outputs of the chosen mode, checked before anything else.
void RequireOrganLesionArguments(const int32_t* organPoints, int32_t organPointCount,
                                 const int32_t* contourPointCounts, int32_t contourCount,
                                 bool completing, const int32_t* organOutPoints,
                                 const int32_t* organOutPointCount, const int32_t* lesionOutPoints,
                                 const int32_t* lesionOutPointCounts, OutputRoom room) {
  RequireArray(organPoints, organPointCount, "organPoints");
  RequireArray(contourPointCounts, contourCount, "contourPointCounts");
  if (completing) {
    RequireArray(organOutPoints, room.organPoints, "organOutPoints");
    RequireRecord(organOutPointCount, "organOutPointCount");
  } else {
    RequireArray(lesionOutPoints, std::min<int64_t>(contourCount, room.lesionPoints),
                 "lesionOutPoints");
    RequireArray(lesionOutPointCounts, contourCount, "lesionOutPointCounts");
  }
}

// The whole pass, before any write; nothing when the organ covers no pixel of the image.
std::optional<OrganLesionResult> RunOrganLesionPass(const int32_t* organPoints,
                                                    int32_t organPointCount,
                                                    const int32_t* contourPoints,
                                                    const int32_t* contourPointCounts,
                                                    int32_t contourCount, int32_t width,
                                                    int32_t height, bool completing) {
  contour_overlap::OrganMask organ =
      contour_overlap::RasteriseOrgan(cv::Size(width, height), organPoints, organPointCount);
  if (contour_overlap::OrganIsEmpty(organ)) {
    return std::nullopt;
  }
  const FlatContourSetView set{contourCount, contourPointCounts, contourPoints};
  OrganLesionResult result;
  result.completing = completing;
  if (completing) {
    result.outline = contour_overlap::CompleteOrganContour(organ, set);
    result.pointCount = static_cast<int64_t>(result.outline.size());
  } else {
    result.pruned = contour_overlap::PruneLesionContours(organ, set);
    for (const Contour& lesion : result.pruned) {
      result.pointCount += static_cast<int64_t>(lesion.size());
    }
  }
  return result;
}

// The outputs of the chosen mode, each as far as this call writes it.
struct OrganLesionOutputs {
  int32_t* organOutPoints;
  int32_t* organOutPointCount;
  int32_t* lesionOutPoints;
  int32_t* lesionOutPointCounts;
};

// Refuses a call whose outputs would overlap its inputs or one another: the inputs, the chosen
// mode's outputs with `writtenPoints` points, and a companion's pointsNeeded.
void RequireOutputsApart(const int32_t* organPoints, int32_t organPointCount,
                         const int32_t* contourPoints, const int32_t* contourPointCounts,
                         int32_t contourCount, bool completing, const OrganLesionOutputs& out,
                         int64_t writtenPoints, const int32_t* pointsNeeded) {
  std::vector<CallerRange> outputs = {RangeOf(pointsNeeded, 1)};
  if (completing) {
    outputs.push_back(PointRange(out.organOutPoints, writtenPoints));
    outputs.push_back(RangeOf(out.organOutPointCount, 1));
  } else {
    outputs.push_back(PointRange(out.lesionOutPoints, writtenPoints));
    outputs.push_back(RangeOf(out.lesionOutPointCounts, contourCount));
  }
  RequireSeparateOutputs(
      {PointRange(organPoints, organPointCount),
       PointRange(contourPoints, TotalPointCount(contourPointCounts, contourCount)),
       RangeOf(contourPointCounts, contourCount)},
      outputs);
}

// The one write-back of both exports.
void WriteOrganLesionResult(const OrganLesionResult& result, const OrganLesionOutputs& out) {
  if (result.completing) {
    if (!result.outline.empty()) {
      CopyContourPoints(result.outline, out.organOutPoints);
      *out.organOutPointCount = static_cast<int32_t>(result.outline.size());
    }
    return;
  }
  FlatContourWriter writer(out.lesionOutPointCounts, out.lesionOutPoints);
  for (size_t i = 0; i < result.pruned.size(); ++i) {
    writer.Write(static_cast<int32_t>(i), result.pruned[i]);
  }
}

}  // namespace

extern "C" QUORBEL_API bool PostProcessCompleteOrganOrPruneLesionContour(
    const int32_t* organPoints, int32_t organPointCount, const int32_t* contourPoints,
    const int32_t* contourPointCounts, int32_t contourCount, int32_t width, int32_t height,
    uint8_t completeOrgan, int32_t* organOutPoints, int32_t* organOutPointCount,
    int32_t* lesionOutPoints, int32_t* lesionOutPointCounts) {
  return RunGuarded([&] {
    const bool completing = IsSet(completeOrgan);
    RequireOrganLesionArguments(organPoints, organPointCount, contourPointCounts, contourCount,
                                completing, organOutPoints, organOutPointCount, lesionOutPoints,
                                lesionOutPointCounts, OutputRoom{});
    // Both modes finish their work before the first write, so a failure writes nothing.
    const std::optional<OrganLesionResult> result =
        RunOrganLesionPass(organPoints, organPointCount, contourPoints, contourPointCounts,
                           contourCount, width, height, completing);
    if (!result) {
      return false;
    }
    const OrganLesionOutputs out{organOutPoints, organOutPointCount, lesionOutPoints,
                                 lesionOutPointCounts};
    RequireOutputsApart(organPoints, organPointCount, contourPoints, contourPointCounts,
                        contourCount, completing, out, result->pointCount, nullptr);
    WriteOrganLesionResult(*result, out);
    return true;
  });
}

extern "C" QUORBEL_API bool PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
    const int32_t* organPoints, int32_t organPointCount, const int32_t* contourPoints,
    const int32_t* contourPointCounts, int32_t contourCount, int32_t width, int32_t height,
    uint8_t completeOrgan, int32_t* organOutPoints, int32_t organOutPointCapacity,
    int32_t* organOutPointCount, int32_t* lesionOutPoints, int32_t lesionOutPointCapacity,
    int32_t* lesionOutPointCounts, int32_t* pointsNeeded) {
  return RunGuarded([&] {
    const bool completing = IsSet(completeOrgan);
    // Only the chosen mode's capacity is compared, but both must be 0 or more.
    RequireCapacity(completing ? lesionOutPointCapacity : organOutPointCapacity);
    const CompanionRoom room(completing ? &organOutPointCapacity : &lesionOutPointCapacity,
                             pointsNeeded, 1);
    RequireOrganLesionArguments(organPoints, organPointCount, contourPointCounts, contourCount,
                                completing, organOutPoints, organOutPointCount, lesionOutPoints,
                                lesionOutPointCounts,
                                OutputRoom{organOutPointCapacity, lesionOutPointCapacity});
    const std::optional<OrganLesionResult> result =
        RunOrganLesionPass(organPoints, organPointCount, contourPoints, contourPointCounts,
                           contourCount, width, height, completing);
    if (!result) {
      return false;
    }
    const OrganLesionOutputs out{organOutPoints, organOutPointCount, lesionOutPoints,
                                 lesionOutPointCounts};
    return room.Finish(
        {result->pointCount},
        [&](bool fits) {
          RequireOutputsApart(organPoints, organPointCount, contourPoints, contourPointCounts,
                              contourCount, completing, out, fits ? result->pointCount : 0,
                              pointsNeeded);
        },
        [&] { WriteOrganLesionResult(*result, out); });
  });
}
