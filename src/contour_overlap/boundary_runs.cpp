/*
 * Cuts each contour into runs of up to kRunLength consecutive points, kept in input order, and
 * grows a box around each run and around all points.
 */
#include "contour_overlap/boundary_runs.hpp"

namespace quorbel::contour_overlap {

BoundaryRuns::BoundaryRuns(const ContourList& contours) {
  size_t total = 0;
  for (const Contour& contour : contours) {
    total += contour.size();
  }
  if (total == 0) {
    return;
  }
  points_.reserve(total);
  // Each contour adds at most one partly filled run, so this is enough.
  runs_.reserve(total / kRunLength + contours.size());
  for (size_t c = 0; c < contours.size(); ++c) {
    const Contour& contour = contours[c];
    for (size_t k = 0; k < contour.size(); ++k) {
      const cv::Point& p = contour[k];
      // The index restarts per contour, so no run spans two.
      if (k % kRunLength == 0) {
        BoundaryRun run;
        run.begin = static_cast<int32_t>(points_.size());
        runs_.push_back(run);
      }
      runs_.back().box.Add(p);
      bounds_.Add(p);
      points_.push_back(BoundaryPoint{p.x, p.y, static_cast<int32_t>(c), static_cast<int32_t>(k)});
      runs_.back().end = static_cast<int32_t>(points_.size());
    }
  }
}

}  // namespace quorbel::contour_overlap
