// Reconciling a contour set with an organ's mask: growing the organ by the contours that overlap
// it, or clipping each contour (a lesion) to the organ.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel::contour_overlap {

// The organ's 0/1 mask, held over `window`, a rectangle of the image outside which it has no
// pixel, and `bounds`, a rectangle inside the window that holds every one of its pixels. Not a
// RegionMask: completion grows the organ past its first rectangle, in place, widening the window
// as it goes (Reach).
struct OrganMask {
  cv::Size imageSize;
  cv::Rect window;
  cv::Mat mask;  // window.size()
  cv::Rect bounds;

  // The mask over `part`, a rectangle inside the window, in image coordinates.
  cv::Mat At(const cv::Rect& part) const { return mask(part - window.tl()); }
  // Widens the window to hold `part`, a rectangle of the image, keeping every pixel. A window
  // that must grow grows by half its needed size on each side (clipped to the image), so the
  // copies of a whole completion add up to a few times the final window.
  void Reach(const cv::Rect& part);
};

// The organ contour filled into a zeroed window of its rectangle on the image, the pixels it has
// on a fresh image-sized canvas. A negative size or point count is thrown.
OrganMask RasteriseOrgan(cv::Size imageSize, const int32_t* organPoints, int32_t organPointCount);

// Whether the organ covers no pixel of the image.
bool OrganIsEmpty(const OrganMask& organ);

// The outline with the most points, the earliest on a tie; nullptr for an empty list.
const Contour* ChooseLongestOutline(const ContourList& outlines);

// One pass over the set in order: every contour whose mask shares a pixel with the organ as grown
// so far is added to `organ` in place. Returns the merged region's longest outer outline (empty
// only if the organ mask holds no pixel). A contourCount of 0 or less merges nothing.
Contour CompleteOrganContour(OrganMask& organ, const FlatContourSetView& set);

// Clips every lesion of the set to the unchanged organ: entry i is the first outer outline of the
// part of lesion i inside the organ, or empty for a lesion outside it. A contourCount of 0 or
// less gives no entries.
ContourList PruneLesionContours(const OrganMask& organ, const FlatContourSetView& lesions);

}  // namespace quorbel::contour_overlap
