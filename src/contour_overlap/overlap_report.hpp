// Measuring one target contour against each contour of a set, or against the whole set filled
// together.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "contour_overlap/contour_pair_measure.hpp"
#include "dispatch/form.hpp"
#include "quorbel.h"

namespace quorbel::contour_overlap {

// The target's 0/1 mask over its bounding rectangle and its pixel count, made once and measured
// against every region. A negative size or point count is thrown.
TargetRegion RasteriseTarget(cv::Size imageSize, const int32_t* targetPoints,
                             int32_t targetPointCount);

// The whole-set measure's switch, given the union `roi` of the contours' rectangles on the image
// and the sum of their areas: on row runs with the outer boundaries traced in windows
// (Form::kFast, tracing/run_windows.hpp) or on a mask of `roi` (Form::kPlain). The runs decline
// an empty `roi`; left to choose, they run when they pay (RunWindowsPay) over the mask of `roi`.
Form WholeSetForm(const cv::Rect& roi, int64_t rectangleArea, Form form);

// One record for the union of every contour of the set; a set of no contours (or a negative
// count) is an empty region. WholeSetForm picks how it is measured.
ContourPairMeasure MeasureWholeSet(const FlatContourSetView& set, const TargetRegion& target,
                                   cv::Size imageSize, Form form = Form::kChosen);

// One record per contour of the set, record i for contour i. A negative count is thrown.
std::vector<ContourPairMeasure> MeasureEachContour(const FlatContourSetView& set,
                                                   const TargetRegion& target, cv::Size imageSize);

// The records of the whole pass: none when the target covers no pixel of the image, otherwise
// one (wholeSet) or one per contour of the set.
std::vector<ContourPairMeasure> MeasureTargetAgainstSet(const FlatContourSetView& set,
                                                        const int32_t* targetPoints,
                                                        int32_t targetPointCount,
                                                        cv::Size imageSize, bool wholeSet);

}  // namespace quorbel::contour_overlap
