// Blanking an image outside a contour set: the contours are filled into regions, grown or shrunk
// by 3 x 3 steps on request, and every pixel outside the regions is set to 0.
//
// The regions are kept as one bit per pixel (RegionBits) rather than as an image-sized 0/255 mask
// with its bitwise inverse: the fill sets the bits of its spans, a few steps of growing or
// shrinking go row by row with the blanking, more work on row runs, and the blanking writes the
// pixels outside the regions and no others. The pixels blanked are exactly those where the inverse
// of the full mask would be non-zero.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "dispatch/form.hpp"
#include "morphology/region_bits.hpp"

namespace quorbel::image_mask {

// True for the channel counts the image may have: 1, 3 and 4.
bool IsAcceptedChannelCount(int32_t channels);

// The regions of a width x height image inside the contours of the set, each contour filled on
// its own (overlaps join, an inner contour cuts no hole), as cv::fillPoly fills them into a
// zeroed width x height mask. The fill sets the bits of its spans straight away, so no byte mask
// is zeroed, filled or read, and rows outside every contour cost nothing but their cleared bits.
// A negative point count raises std::length_error, and a null points array with points to read
// NullArgumentError.
RegionBits FillRegionBits(int32_t width, int32_t height, const FlatContourSetView& contours);

// Blanks every pixel of `image` (continuous, 8-bit, 1, 3 or 4 channels) outside the regions of
// the contours as filled, grown or shrunk by morphIterations as GrowOrShrinkRegions does, in the
// form BlankingForm picks. The contours are all filled before any pixel is written, so the errors
// of FillRegionBits leave the image as it was.
void BlankOutsideContours(cv::Mat& image, const FlatContourSetView& contours,
                          int32_t morphIterations, Form form = Form::kChosen);

// BlankOutsideContours' switch for `steps` (MorphStepCount) steps of growing or shrinking: one
// pass that combines each row across rows, widens or wears its runs and blanks it (Form::kFast,
// BlankOutsideGrownOrShrunk), or the regions grown or shrunk on row runs, then blanked
// (Form::kPlain). The one pass declines no steps and more than kBitStepLimit; where it runs, it
// pays.
Form BlankingForm(int32_t steps, Form form);

}  // namespace quorbel::image_mask
