// Reconciling a contour set with an organ's mask: growing the organ by the contours that overlap
// it, or clipping each contour (a lesion) to the organ.
#pragma once

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel::contour_overlap {

// The outer outlines of a mask (RETR_EXTERNAL, CHAIN_APPROX_SIMPLE: only the end points of
// straight runs are kept).
ContourList FindOuterOutlines(const cv::Mat& mask);

// The outer outlines of the pixels that both 0/1 masks hold, traced from their intersection
// mask; empty when the masks share no pixel.
ContourList FindIntersectionOutlines(const cv::Mat& organMask, const cv::Mat& contourMask);

// The outline with the most points, the earliest on a tie; nullptr for an empty list.
const Contour* ChooseLongestOutline(const ContourList& outlines);

// One pass over the set in order: every contour whose mask shares a pixel with the organ as grown
// so far is filled into `organMask` in place. Returns the merged region's longest outer outline
// (empty only if the organ mask holds no pixel). A contourCount of 0 or less merges nothing.
Contour CompleteOrganContour(cv::Mat& organMask, const FlatContourSetView& set);

// Clips every lesion of the set to the unchanged organ: entry i is the first outer outline of the
// part of lesion i inside the organ, or empty for a lesion outside it. A contourCount of 0 or
// less gives no entries.
ContourList PruneLesionContours(const cv::Mat& organMask, const FlatContourSetView& lesions);

}  // namespace quorbel::contour_overlap
