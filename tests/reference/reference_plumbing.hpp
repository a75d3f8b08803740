// What every reference export shares: the catch-all that turns any error into false, reading
// contours out of the flat layout and writing them back, and the two rasterisers that make 0/1
// contour masks. Written on its own, independently of the library.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

namespace quorbel::reference {

using Polygon = std::vector<cv::Point>;

// Runs one export's whole pass: its own result, or false when it raises anything at all.
bool FalseOnError(const std::function<bool()>& pass) noexcept;

// True when `array` is null although `entries` of it would be read or written; the exports
// then return false before they touch anything.
bool Missing(const void* array, int64_t entries);

// The `pointCount` points of a flat point array from point `firstPointIndex` on. A negative
// count raises std::length_error; a null array with points to read raises too.
Polygon ContourAt(const int32_t* points, int64_t firstPointIndex, int32_t pointCount);

// The first-point index of every contour of a flat set: 0, then the running sum of the counts.
// The index is a signed 32-bit value: a negative count, or a sum past INT32_MAX, raises
// std::length_error. A `contourCount` of 0 or less gives none.
std::vector<int32_t> FirstPointIndices(int32_t contourCount, const int32_t* pointCounts);

// Writes `polygon` as x, y pairs to `points` from point `at` on; returns the index after it.
int64_t WritePolygon(const Polygon& polygon, int32_t* points, int64_t at);

// cv::fillPoly of `polygon` as the only polygon of the call: colour (value, 0, 0, 0), LINE_8,
// shift 0, no offset. An empty polygon draws nothing.
void FillPolygon(cv::Mat& canvas, const Polygon& polygon, double value);

// Fills one contour of a flat set (255) into the canvas's own pixels, then thresholds the whole
// canvas at 0.5 to 1: the union of what it held and the contour, as 0/1.
cv::Mat FillOneContourMask(cv::Mat canvas, int32_t firstPointIndex, const int32_t* points,
                           int32_t pointCount);

// Fills every contour of a flat set (255, each by its own call), then thresholds once, also when
// `contourCount` is 0 or less.
cv::Mat FillContoursMask(cv::Mat canvas, int32_t contourCount, const int32_t* points,
                         const int32_t* pointCounts);

}  // namespace quorbel::reference
