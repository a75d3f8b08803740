/*
 * Fills an organ outline into a 0/1 mask, then either grows that mask by overlapping contours or
 * cuts lesions down to it. RasteriseOrgan comes first, because both passes rely on its bounds,
 * window and mask agreeing; completion changes all three, while pruning only reads them.
 * Rectangles are kept in image coordinates: subtracting a mask's top-left corner gives the
 * position inside it, and tracing adds the corner back.
 */
#include "contour_overlap/organ_lesion.hpp"

#include <algorithm>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "fills/polygon_fill.hpp"
#include "tracing/outer_contours.hpp"
#include "windows/canvas_window.hpp"
#include "windows/mask_pixels.hpp"
#include "windows/region_mask.hpp"

namespace quorbel::contour_overlap {

// Each contour of the set is filled only over its own rectangle on the image, where all of its
// pixels lie; a contour whose rectangle misses the organ's cannot share a pixel with it and is
// not filled at all.

OrganMask RasteriseOrgan(cv::Size imageSize, const int32_t* organPoints, int32_t organPointCount) {
  RequireCanvasSize(imageSize);
  OrganMask organ;
  organ.imageSize = imageSize;
  const Contour contour = ReadContour(organPoints, 0, organPointCount);
  organ.bounds = PolygonFillBounds(contour, imageSize);
  organ.window = organ.bounds;
  if (!organ.bounds.empty()) {
    organ.mask = cv::Mat::zeros(organ.window.size(), CV_8UC1);
    // The negative offset moves image coordinates into the window: with bounds starting at (30,
    // 40), point (32, 45) lands at (2, 5).
    FillPolygon(organ.mask, contour, cv::Scalar(1, 0, 0, 0), -organ.bounds.tl());
  }
  return organ;
}

void OrganMask::Reach(const cv::Rect& part) {
  if ((window & part) == part) {
    return;
  }
  const cv::Rect needed = window | part;
  // For a needed span starting at 100 and 40 wide, the margin is 20, giving 80 to 160, or 80 to
  // 150 on an image 150 wide. The sums are 64-bit so that they cannot overflow before clipping.
  const int64_t marginX = needed.width / 2, marginY = needed.height / 2;
  const int64_t left = std::max<int64_t>(int64_t{needed.x} - marginX, 0);
  const int64_t top = std::max<int64_t>(int64_t{needed.y} - marginY, 0);
  const int64_t right =
      std::min<int64_t>(int64_t{needed.x} + needed.width + marginX, imageSize.width);
  const int64_t bottom =
      std::min<int64_t>(int64_t{needed.y} + needed.height + marginY, imageSize.height);
  const cv::Rect wider(static_cast<int>(left), static_cast<int>(top),
                       static_cast<int>(right - left), static_cast<int>(bottom - top));
  cv::Mat widerMask = cv::Mat::zeros(wider.size(), CV_8UC1);
  if (!window.empty()) {
    mask.copyTo(widerMask(window - wider.tl()));
  }
  // Window and mask must change together, since At subtracts the window's corner. Views taken
  // earlier still point at the old buffer.
  window = wider;
  mask = widerMask;
}

bool OrganIsEmpty(const OrganMask& organ) {
  // Bounds are tested first because an organ that misses the image has no mask allocated.
  return organ.bounds.empty() || cv::countNonZero(organ.At(organ.bounds)) == 0;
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
  const cv::Size imageSize = organ.imageSize;
  ScratchMask scratch;
  // Order matters, as a skipped contour is not revisited. If A touches only B and B touches the
  // organ, the order A, B merges just B, while B, A merges both.
  set.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    const Contour contour = ReadContour(set.points, first, count);
    const cv::Rect bounds = PolygonFillBounds(contour, imageSize);
    const cv::Rect meet = bounds & organ.bounds;
    if (meet.empty()) {
      return;
    }
    const RegionMask piece = RasteriseRegion(imageSize, contour, scratch);
    if (HaveSharedPixel(piece.mask(meet - bounds.tl()), organ.At(meet))) {
      organ.Reach(bounds);
      // Taken after Reach, this view shares the organ's current buffer, so the added pixels land
      // in the organ itself.
      cv::Mat grown = organ.At(bounds);
      AddPixels(grown, piece.mask);
      organ.bounds |= bounds;
    }
  });
  if (organ.bounds.empty()) {
    return Contour();
  }
  const ContourList outlines =
      FindOuterContours(organ.At(organ.bounds), ContourPoints::kStraightRunEnds, organ.bounds.tl());
  const Contour* longest = ChooseLongestOutline(outlines);
  // Copied out because the pointer refers into the local list.
  return longest != nullptr ? *longest : Contour();
}

ContourList PruneLesionContours(const OrganMask& organ, const FlatContourSetView& lesions) {
  const cv::Size imageSize = organ.imageSize;
  ScratchMask scratch;
  ContourList pruned;
  lesions.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    const Contour contour = ReadContour(lesions.points, first, count);
    const cv::Rect bounds = PolygonFillBounds(contour, imageSize);
    const cv::Rect meet = bounds & organ.bounds;
    if (meet.empty()) {
      // The empty entry keeps results aligned with lesion indices.
      pruned.emplace_back();
      return;
    }
    const RegionMask lesion = RasteriseRegion(imageSize, contour, scratch);
    // The intersection has no pixel outside `meet`: trace it there.
    cv::Mat inside = lesion.mask(meet - bounds.tl());
    // Overlapping rectangles may still share no pixel; the mask is then blank and yields an empty
    // entry.
    KeepSharedPixels(inside, organ.At(meet));
    ContourList pieces = FindOuterContours(inside, ContourPoints::kStraightRunEnds, meet.tl());
    pruned.push_back(pieces.empty() ? Contour() : std::move(pieces.front()));
  });
  return pruned;
}

}  // namespace quorbel::contour_overlap
