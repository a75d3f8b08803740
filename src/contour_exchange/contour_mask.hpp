// The rasterisers that turn one contour or a whole flat contour set into a 0/1 contour mask, and
// the mask intersection they feed.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel {

// Fills one polygon into `canvas` exactly as cv::fillPoly does (LINE_8, shift 0, no offset), the
// polygon being the only one of the call; cv::drawContours with thickness FILLED draws a single
// contour with the same pixels. Parts outside the canvas are clipped. A contour without points
// draws nothing. Works on 8-bit and float single-channel canvases. `offset` is added to every
// point, as cv::fillPoly's offset argument is.
void FillPolygon(cv::Mat& canvas, const Contour& contour, const cv::Scalar& colour,
                 cv::Point offset = cv::Point());

// The same pixels as cv::fillPoly, computed row by row for the canvas's rows only. cv::fillPoly
// steps its scanline through every row from the polygon's top, also the rows above the canvas
// (seconds for a vertex near INT32_MIN); this version jumps straight to the first canvas row.
// FillPolygon uses it for polygons reaching far above the canvas.
void FillPolygonRowsOnCanvas(cv::Mat& canvas, const Contour& contour, const cv::Scalar& colour,
                             cv::Point offset = cv::Point());

// Fills the contour of `pointCount` points at `firstPointIndex` of `points` into `canvas` and
// binarises the whole canvas to 0/1, so a canvas that held a 0/1 mask becomes the union of that
// mask and the contour. Draws into the canvas's own pixels and returns a header sharing them.
cv::Mat FillOneContourMask(cv::Mat canvas, int32_t firstPointIndex, const int32_t* points,
                           int32_t pointCount);

// Fills every contour of the set into `canvas`, each on its own (overlaps join, an inner contour
// cuts no hole), then binarises the canvas to 0/1 once, also when contourCount <= 0.
cv::Mat FillContoursMask(cv::Mat canvas, int32_t contourCount, const int32_t* points,
                         const int32_t* pointCounts);

// Sets every non-zero pixel of an 8-bit canvas to 1, in place.
void BinariseToOne(cv::Mat& canvas);

struct MaskOverlap {
  int32_t unionCount = 0;
  int32_t intersectionCount = 0;
};

// Adds two 0/1 masks into `sum` (made or cleared to zero first), counts the union, then keeps only
// the pixels that lie in both (255) and counts them. `sum` is left holding the intersection mask.
MaskOverlap OverlapMasks(const cv::Mat& first, const cv::Mat& second, cv::Mat& sum);

}  // namespace quorbel
