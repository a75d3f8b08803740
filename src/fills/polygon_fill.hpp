// The polygon fill that every operation draws its contours with: the pixels of cv::fillPoly, also
// for polygons that reach far above the canvas.
#pragma once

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

}  // namespace quorbel
