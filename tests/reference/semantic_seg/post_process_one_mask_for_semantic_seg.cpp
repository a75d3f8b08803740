// The exported entry point of the semantic-segmentation pass.
#include <algorithm>
#include <cstring>

#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"
#include "quorbel.h"
#include "semantic_seg/semantic_seg.hpp"

namespace quorbel::reference {

bool PostProcessOneMaskForSemanticSeg(const float* probabilityMap, const MaskGeometry* geometry,
                                      float threshold, const ContourAreaFilter* filter,
                                      int32_t* pointCounts, int32_t* points, float* scores) {
  return RunGuarded([&] {
    // Both records are checked ahead of the arrays because the array sizes are read from them.
    RequireRecord(geometry, "geometry");
    RequireRecord(filter, "filter");
    const int32_t maxContours = filter->maxContours;
    // The product is formed in 64 bits: a 50000 x 50000 map has 2500000000 entries, more than
    // int32 holds.
    RequireArray(probabilityMap, int64_t{geometry->maskHeight} * geometry->maskWidth,
                 "probabilityMap");
    RequireArray(pointCounts, maxContours, "pointCounts");
    RequireArray(points, maxContours, "points");
    RequireArray(scores, maxContours, "scores");

    // Every slot starts at 0, so those beyond the last accepted contour read as empty.
    if (maxContours > 0) {
      std::fill_n(pointCounts, maxContours, 0);
    }
    // The map is read in place: the header shares the caller's buffer and is never written.
    const cv::Mat map(geometry->maskHeight, geometry->maskWidth, CV_32FC1,
                      const_cast<float*>(probabilityMap));
    std::vector<semantic_seg::ScoredContour> accepted =
        semantic_seg::ExtractScoredContours(map, *geometry, threshold, *filter);
    // The sort has to precede the cut to maxContours, or large regions found late could be dropped
    // in favour of small ones.
    semantic_seg::SortLargestFirst(accepted);

    // A negative maxContours is raised to 0 before the cast; -1 as size_t would be a huge limit
    // and let every contour through.
    const size_t written = std::min(accepted.size(), static_cast<size_t>(std::max(maxContours, 0)));
    FlatContourWriter writer(pointCounts, points);
    for (size_t k = 0; k < written; ++k) {
      // Score and contour share slot k, so the arrays stay parallel.
      scores[k] = accepted[k].score;
      writer.Write(static_cast<int32_t>(k), accepted[k].contour);
    }
    return true;
  });
}

}  // namespace quorbel::reference
