// Filled contours and their outer outlines without a canvas-sized image, for canvases far larger
// than what their contours cover: the contours are filled into windows around their points and
// united as row runs, and each group of regions is searched in a window around it. A fill into
// the window of its points gets the canvas's pixels of that fill, and a window holding every
// pixel of its groups and a frame of background gives the canvas's outlines of those groups;
// docs/internals.md, "Merging in windows", has the whole argument.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "morphology/row_run_morphology.hpp"

namespace quorbel {

// The pixels that filling every contour on its own with cv::fillPoly sets on a zero canvas of
// `canvasSize`, as row runs. Each contour's fill comes as spans (FillPolygonSpans), so the work
// grows with the pixels set and the rows crossed, not with the contours' bounds or the canvas.
RowRunImage FilledRunsOfContours(const ContourList& contours, cv::Size canvasSize);

// The outer outlines, every border pixel kept, and the hierarchy that FindOuterContours gives on
// the whole canvas that `regions` paints, in the same order. The 8-connected groups of runs
// whose rectangles, grown by one pixel, meet are searched together in their common window.
void TraceOuterOutlinesOfRuns(const RowRunImage& regions, ContourList& outlines,
                              std::vector<cv::Vec4i>& hierarchy);

}  // namespace quorbel
