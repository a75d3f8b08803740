// Closings by a square on whole images: cv::morphologyEx's MORPH_CLOSE with a side x side square
// anchored at (side / 2, side / 2), one iteration, BORDER_CONSTANT and
// morphologyDefaultBorderValue(), so that beyond the image edge the dilation sees background and
// the erosion foreground. The plain closing, and beside it a fast form that may decline.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace quorbel {

// The closing of `image` into `closed`, which may be `image` itself. An even side shifts the
// result by (1, 1), as it does in OpenCV. OpenCV's errors (an empty image, say) are raised.
void CloseWithSquare(const cv::Mat& image, cv::Mat& closed, int32_t side);

// The same closing in place, without building an element, when the square reaches from every
// pixel across the whole canvas in both directions (side >= 2 * max(width, height) - 1, which
// its anchor at side / 2 allows): the dilation then gives every pixel the canvas's largest value
// and the erosion keeps it, since pixels beyond the edge never shrink a region, so every larger
// square closes the same way. Returns false, leaving the canvas alone, for a smaller square or a
// canvas without pixels.
bool CloseWithSpanningSquare(cv::Mat& canvas, int32_t side);

// The same closing in place, computed on the rows' runs of set pixels, at a cost that grows with
// the runs and the canvas's rows, not with the side (row_run_morphology.hpp), for an 8-bit
// single-channel canvas whose pixels take at most one value besides 0: the closing of such a
// canvas is that value on the closing of its set pixels. Returns false, leaving the canvas alone,
// when its pixels take two or more non-zero values or it is not 8-bit single-channel.
bool CloseTwoLevelWithSquareAsRuns(cv::Mat& canvas, int32_t side);

}  // namespace quorbel
