/*
 * Both passes over a flat contour set rest on one test: whether a contour's own mask leaves any
 * outline when intersected with the organ mask. CompleteOrganContour changes that organ mask as it
 * goes, so its result can depend on contour order, while PruneLesionContours only reads it.
 */
#include "contour_overlap/organ_lesion.hpp"

#include <utility>

#include <opencv2/imgproc.hpp>

#include "contour_exchange/contour_mask.hpp"
#include "contour_overlap/contour_rasterising.hpp"

namespace quorbel::reference::contour_overlap {

ContourList FindOuterOutlines(const cv::Mat& mask) {
  ContourList outlines;
  cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
  return outlines;
}

ContourList FindIntersectionOutlines(const cv::Mat& organMask, const cv::Mat& contourMask) {
  cv::Mat intersection = cv::Mat::zeros(organMask.size(), CV_8UC1);
  OverlapMasks(organMask, contourMask, intersection);
  return FindOuterOutlines(intersection);
}

// The result points into the caller's list, which must outlive it; an empty list gives null.
// Length means stored points, so a big rectangle with 4 corners loses to a small jagged outline
// with 9.
const Contour* ChooseLongestOutline(const ContourList& outlines) {
  const Contour* longest = nullptr;
  for (const Contour& outline : outlines) {
    if (longest == nullptr || outline.size() > longest->size()) {
      longest = &outline;
    }
  }
  return longest;
}

Contour CompleteOrganContour(cv::Mat& organMask, const FlatContourSetView& set) {
  const cv::Size imageSize = organMask.size();
  set.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    const cv::Mat contourMask = RasteriseContour(imageSize, first, set.points, count);
    if (!FindIntersectionOutlines(organMask, contourMask).empty()) {
      // Filling the organ itself lets a later contour join by touching only this one; contours
      // already passed over are not retried.
      FillOneContourMask(organMask, first, set.points, count);
    }
  });
  const ContourList outlines = FindOuterOutlines(organMask);
  const Contour* longest = ChooseLongestOutline(outlines);
  return longest != nullptr ? *longest : Contour();
}

ContourList PruneLesionContours(const cv::Mat& organMask, const FlatContourSetView& lesions) {
  const cv::Size imageSize = organMask.size();
  ContourList pruned;
  lesions.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    const cv::Mat lesionMask = RasteriseContour(imageSize, first, lesions.points, count);
    ContourList pieces = FindIntersectionOutlines(organMask, lesionMask);
    // The empty placeholder keeps results aligned with lesion indices. When the organ splits a
    // lesion, just the first piece is kept.
    pruned.push_back(pieces.empty() ? Contour() : std::move(pieces.front()));
  });
  return pruned;
}

}  // namespace quorbel::reference::contour_overlap
