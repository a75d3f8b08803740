#include "contour_overlap/organ_lesion.hpp"

#include <utility>

#include <opencv2/imgproc.hpp>

#include "contour_search/outer_contours.hpp"
#include "raster/mask_pixels.hpp"
#include "raster/polygon_fill.hpp"
#include "raster/polygon_window_fill.hpp"
#include "raster/region_mask.hpp"

namespace quorbel::contour_overlap {

// Each contour of the set is filled only over its own rectangle on the image, where all of its
// pixels lie; a contour whose rectangle misses the organ's cannot share a pixel with it and is
// not filled at all.

OrganMask RasteriseOrgan(cv::Size imageSize, const int32_t* organPoints, int32_t organPointCount) {
  RequireCanvasSize(imageSize);
  OrganMask organ{cv::Mat::zeros(imageSize, CV_8UC1), cv::Rect()};
  const Contour contour = ReadContour(organPoints, 0, organPointCount);
  organ.bounds = PolygonFillBounds(contour, imageSize);
  if (!organ.bounds.empty()) {
    cv::Mat region = organ.mask(organ.bounds);
    FillPolygon(region, contour, cv::Scalar(1, 0, 0, 0), -organ.bounds.tl());
  }
  return organ;
}

bool OrganIsEmpty(const OrganMask& organ) {
  return organ.bounds.empty() || cv::countNonZero(organ.mask(organ.bounds)) == 0;
}

const Contour* ChooseLongestOutline(const ContourList& outlines) {
  const Contour* longest = nullptr;
  for (const Contour& outline : outlines) {
    if (longest == nullptr || outline.size() > longest->size()) {
      longest = &outline;
    }
  }
  return longest;
}

Contour CompleteOrganContour(OrganMask& organ, const FlatContourSetView& set) {
  const cv::Size imageSize = organ.mask.size();
  ScratchMask scratch;
  set.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    const Contour contour = ReadContour(set.points, first, count);
    const cv::Rect bounds = PolygonFillBounds(contour, imageSize);
    const cv::Rect meet = bounds & organ.bounds;
    if (meet.empty()) {
      return;
    }
    const RegionMask piece = RasteriseRegion(imageSize, contour, scratch);
    if (HaveSharedPixel(piece.mask(meet - bounds.tl()), organ.mask(meet))) {
      cv::Mat grown = organ.mask(bounds);
      AddPixels(grown, piece.mask);
      organ.bounds |= bounds;
    }
  });
  if (organ.bounds.empty()) {
    return Contour();
  }
  const ContourList outlines = FindOuterContours(
      organ.mask(organ.bounds), ContourPoints::kStraightRunEnds, organ.bounds.tl());
  const Contour* longest = ChooseLongestOutline(outlines);
  return longest != nullptr ? *longest : Contour();
}

ContourList PruneLesionContours(const OrganMask& organ, const FlatContourSetView& lesions) {
  const cv::Size imageSize = organ.mask.size();
  ScratchMask scratch;
  ContourList pruned;
  lesions.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    const Contour contour = ReadContour(lesions.points, first, count);
    const cv::Rect bounds = PolygonFillBounds(contour, imageSize);
    const cv::Rect meet = bounds & organ.bounds;
    if (meet.empty()) {
      pruned.emplace_back();
      return;
    }
    const RegionMask lesion = RasteriseRegion(imageSize, contour, scratch);
    // The intersection has no pixel outside `meet`: trace it there.
    cv::Mat inside = lesion.mask(meet - bounds.tl());
    KeepSharedPixels(inside, organ.mask(meet));
    ContourList pieces = FindOuterContours(inside, ContourPoints::kStraightRunEnds, meet.tl());
    pruned.push_back(pieces.empty() ? Contour() : std::move(pieces.front()));
  });
  return pruned;
}

}  // namespace quorbel::contour_overlap
