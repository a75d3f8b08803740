// Blanking an image outside regions kept as bits: every pixel whose bit is clear set to 0, and the
// same outside the regions grown or shrunk by a few steps, in one pass that combines each row
// across rows as it is needed and blanks it from its widened or worn runs.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "morphology/region_bits.hpp"

namespace quorbel::image_mask {

// The largest step count that BlankOutsideGrownOrShrunk handles; its rings of rows grow with the
// step count.
constexpr int32_t kBitStepLimit = 8;

// Sets every channel of every pixel of `image` (continuous, bits.Width() x bits.Height() pixels)
// whose bit is clear to 0; the other pixels are neither read nor written.
void BlankClearPixels(cv::Mat& image, const RegionBits& bits);

// BlankClearPixels of `image` and the regions grown (grow true: any pixel within `steps` columns
// and rows of a set pixel is set) or shrunk (only pixels whose neighbourhood within `steps`
// columns and rows is all set, inside the image, stay set), as cv::dilate and cv::erode give them
// with the square of side 2 * steps + 1 and morphologyDefaultBorderValue(). One pass, leaving
// `bits` as they are: each row is combined across rows as it is needed and its runs widened or
// worn along the row as the row is blanked. 1 <= steps <= kBitStepLimit. It is the same because
// the square is a window of rows combined with a window of columns, and the pixels beyond the
// image are the identity of the combination (clear to growing, set to shrinking), so they can be
// left out (docs/internals.md, "Growing and shrinking bits", has the rest).
void BlankOutsideGrownOrShrunk(cv::Mat& image, const RegionBits& bits, int32_t steps, bool grow);

}  // namespace quorbel::image_mask
