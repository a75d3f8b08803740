// Reconciling a contour set with an organ's mask: growing the organ by the contours that overlap
// it, or clipping each contour (a lesion) to the organ.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel::contour_overlap {

// The organ's 0/1 mask on an image-sized canvas, and a rectangle inside the image that holds
// every one of its pixels. Not a RegionMask: completion grows the organ past its first rectangle,
// in place, so its mask spans the image.
struct OrganMask {
  cv::Mat mask;
  cv::Rect bounds;
};

// The organ contour filled into a fresh image-sized canvas. A negative size or point count is
// thrown.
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
