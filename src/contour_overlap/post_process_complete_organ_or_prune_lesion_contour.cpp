// The exported entry point of organ completion and lesion pruning.
#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"
#include "contour_overlap/organ_lesion.hpp"
#include "quorbel.h"

using namespace quorbel;

extern "C" QUORBEL_API bool PostProcessCompleteOrganOrPruneLesionContour(
    const int32_t* organPoints, int32_t organPointCount, const int32_t* contourPoints,
    const int32_t* contourPointCounts, int32_t contourCount, int32_t width, int32_t height,
    uint8_t completeOrgan, int32_t* organOutPoints, int32_t* organOutPointCount,
    int32_t* lesionOutPoints, int32_t* lesionOutPointCounts) {
  return RunGuarded([&] {
    const bool completing = IsSet(completeOrgan);
    RequireArray(organPoints, organPointCount, "organPoints");
    RequireArray(contourPointCounts, contourCount, "contourPointCounts");
    if (completing) {
      RequireRecord(organOutPoints, "organOutPoints");
      RequireRecord(organOutPointCount, "organOutPointCount");
    } else {
      RequireArray(lesionOutPoints, contourCount, "lesionOutPoints");
      RequireArray(lesionOutPointCounts, contourCount, "lesionOutPointCounts");
    }

    contour_overlap::OrganMask organ =
        contour_overlap::RasteriseOrgan(cv::Size(width, height), organPoints, organPointCount);
    if (contour_overlap::OrganIsEmpty(organ)) {
      return false;
    }

    // Both modes finish their work before the first write, so a failure writes nothing.
    const FlatContourSetView set{contourCount, contourPointCounts, contourPoints};
    if (completing) {
      const Contour outline = contour_overlap::CompleteOrganContour(organ, set);
      if (!outline.empty()) {
        CopyContourPoints(outline, organOutPoints);
        *organOutPointCount = static_cast<int32_t>(outline.size());
      }
    } else {
      const ContourList pruned = contour_overlap::PruneLesionContours(organ, set);
      FlatContourWriter writer(lesionOutPointCounts, lesionOutPoints);
      for (size_t i = 0; i < pruned.size(); ++i) {
        writer.Write(static_cast<int32_t>(i), pruned[i]);
      }
    }
    return true;
  });
}
