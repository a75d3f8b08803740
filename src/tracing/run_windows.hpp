// Filled contours and their outer outlines without a canvas-sized image, for canvases far larger
// than what their contours cover: the contours are filled into windows around their points and
// united as row runs, and each group of regions is searched in a window around it
// (docs/internals.md, "Merging in windows").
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

// The share of a mask that the contours' rectangles may cover for the run windows to pay: at most
// 1 / kRunWindowsCoverShare. The windows' cost follows the rows and runs inside the rectangles,
// a mask's follows its every pixel (zeroed, filled, scanned), so they pay once the rectangles
// leave most of a large mask empty; at a sixteenth both merge and whole-set measure run at least
// twice as fast in windows (bench/bench_forms.cpp).
constexpr int64_t kRunWindowsCoverShare = 16;

// Whether filling and tracing the contours as runs in windows around them pays over doing the
// same on a mask of `maskArea` pixels, when their rectangles, grown by the work's reach, cover
// `coveredArea` of them (summed, overlaps counted twice): the mask has at least `largeArea`
// pixels, and they cover at most 1 / kRunWindowsCoverShare of it. Any non-negative int64 is safe.
bool RunWindowsPay(int64_t maskArea, int64_t coveredArea, int64_t largeArea);

}  // namespace quorbel
