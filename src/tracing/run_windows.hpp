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

// Where the run windows pay: on masks of at least kRunWindowsArea pixels whose contours'
// rectangles cover at most 1 / kRunWindowsCoverShare of them. The windows' cost follows the rows
// and runs inside the rectangles, a mask's follows its every pixel. Measured (bench_forms.cpp,
// sixteen squares spread over a square canvas, medians): at a sixteenth the merge's windows are
// 1.06x as fast as its canvas at 2^18 pixels, 1.57x at 2^20 and 4.3x at 2^24, and at a quarter
// they lose below 2^22; the whole-set measure's runs, against a mask that costs a fifth of the
// merge's canvas per pixel, are 0.8x to 1.1x as fast at a sixteenth, 1.2x at a 64th and 1.8x at a
// 256th from 2^20 on, and hold the covered pixels' runs instead of a mask of the rectangles'
// union. One threshold serves both.
constexpr int64_t kRunWindowsArea = int64_t{1} << 20;
constexpr int64_t kRunWindowsCoverShare = 16;

// Whether filling and tracing the contours as runs in windows around them pays over doing the
// same on a mask of `maskArea` pixels, when their rectangles, grown by the work's reach, cover
// `coveredArea` of them (summed, overlaps counted twice). Any non-negative int64 is safe.
bool RunWindowsPay(int64_t maskArea, int64_t coveredArea);

}  // namespace quorbel
