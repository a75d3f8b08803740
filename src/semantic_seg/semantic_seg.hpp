// Probability map to scored contours: threshold, outer contours, mean-probability score, area
// filters in map and image space, mapping into the image, re-tracing, largest first.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "dispatch/form.hpp"
#include "quorbel.h"

namespace quorbel::semantic_seg {

struct ScoredContour {
  int32_t area = 0;  // image-space pixel count, the sort key
  float score = 0.0f;
  Contour contour;  // traced at image resolution
};

// The map-to-image mapping of a MaskGeometry, in single precision.
class RegionMapping {
 public:
  explicit RegionMapping(const MaskGeometry& geometry);

  // Maps one map point into the image: difference, scale, clamp to [0, roi size], offset, then
  // truncation toward zero. Values beyond int32 (only for degenerate geometries) saturate.
  cv::Point Map(cv::Point point) const;

 private:
  float scaleX_, scaleY_;
  float roiLeft_, roiTop_, roiWidth_, roiHeight_;
  float maskRoiLeft_, maskRoiTop_;
};

// Truncates toward zero; NaN becomes 0 and values beyond int32 saturate.
int32_t TruncateToInt32(float value);

// True when `area` lies within the inclusive bounds; a negative bound is off.
bool AreaWithinBounds(int32_t area, int32_t minArea, int32_t maxArea);

// The region steps' switch: each region scored, filled and searched within its own rectangle
// (Form::kFast), and, under a mapping that leaves every point as it is, its points left unmapped
// and its mask-space fill kept for the image-space steps; or every step over whole canvases and
// every point mapped (Form::kPlain). The windows decline a map that is not continuous or too
// large for their sum's int32 flat index; where they run, they pay.
Form RegionStepsForm(const cv::Mat& probabilityMap, Form form);

// The windowed steps' image-side switch, for a mapped region that lies on the image: its fill,
// pixel count and trace on the fill's row runs (Form::kFast), whose cost and memory follow the
// region's rows and outline, or in a framed byte window of `window`'s size (Form::kPlain). The
// runs form declines, once filled, a fill that is not one region without holes, and the byte
// window does it. It pays for a window of more than kLargestByteWindow pixels, except where the
// byte window is filled already (`byteWindowFilled`: under a mapping onto itself, by the map-side
// steps); a smaller byte window, which the allocator reuses, costs less.
constexpr int64_t kLargestByteWindow = int64_t{1} << 20;
Form ImageFillForm(cv::Size window, bool byteWindowFilled, Form form);

// Every region of the map that passes the filters, in the order the contour search found them,
// with the steps RegionStepsForm picks and, in the windowed steps, the image-side fill
// ImageFillForm picks under `imageFillForm`.
std::vector<ScoredContour> ExtractScoredContours(const cv::Mat& probabilityMap,
                                                 const MaskGeometry& geometry, float threshold,
                                                 const ContourAreaFilter& filter,
                                                 Form form = Form::kChosen,
                                                 Form imageFillForm = Form::kChosen);

// Largest image area first; equal areas keep their order.
void SortLargestFirst(std::vector<ScoredContour>& contours);

}  // namespace quorbel::semantic_seg
