// Folding enclosed contours into the contours around them: every ordered pair whose bounding
// rectangles nest strictly is tested against the outer contour's region after a 15 x 15 closing,
// and an enclosed contour is absorbed while the outer one is replaced by the closed union's
// outline.
#pragma once

#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel::contour_wrap {

// Side of the square structuring element of every closing.
constexpr int kClosingSize = 15;

// Fills every contour of `contours` into `canvas` (in place, colour 255, each on its own so an
// inner contour cuts no hole) and returns a new image: the canvas closed with the 15 x 15 square.
// Beyond the canvas edge the dilation sees background and the erosion foreground.
cv::Mat FillAndCloseContours(cv::Mat canvas, const ContourList& contours);

// The outline of the union of `contours` closed on a fresh height x width canvas, or nothing when
// the closed union does not meet the canvas.
std::optional<Contour> TraceClosedUnion(const ContourList& contours, int32_t height, int32_t width);

// The outline of one contour's closed region on a height x width canvas, or nothing when the
// region does not meet the canvas.
std::optional<Contour> TraceClosedOutline(const Contour& contour, int32_t height, int32_t width);

// True when every point lies inside `polygon` or on its edge (cv::pointPolygonTest with distance,
// at the point as floats). An empty point list is inside; `polygon` must have a point.
bool AllPointsInsideContour(const Contour& polygon, const Contour& points);

// True when `inner` lies strictly inside `outer` with at least one pixel to spare on every side.
// The far edges are summed in 64 bits, so extreme rectangles compare correctly.
bool RectStrictlyEncloses(const cv::Rect& outer, const cv::Rect& inner);

// Receives the results of WrapContours in the order they arise; the last call for an entry stands.
class WrapResultSink {
 public:
  virtual ~WrapResultSink() = default;
  // Entry `index` was absorbed: wrapState 1, pointCount 0.
  virtual void MarkAbsorbed(int32_t index) = 0;
  // Entry `index` wraps another contour: wrapState 2.
  virtual void MarkWrapping(int32_t index) = 0;
  // Entry `index` is replaced by `outline` from point 0.
  virtual void ReplacePoints(int32_t index, const Contour& outline) = 0;
};

// Runs the pair test over every ordered pair (j outer, k inner, k != j, both ascending) of
// `contours`, which are never changed, so every pair is judged on the contours as they came in.
// For a pair that wraps it reports MarkAbsorbed(k), MarkWrapping(j), then ReplacePoints(j, D)
// with D the outline of the closed union of contours j and k.
void WrapContours(const ContourList& contours, int32_t height, int32_t width, WrapResultSink& sink);

}  // namespace quorbel::contour_wrap
