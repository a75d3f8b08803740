// A region's 0/1 mask held over only the part of the image its pixels can reach, and the
// rasterisers that fill a contour into one.
#pragma once

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "windows/canvas_window.hpp"

namespace quorbel {

// A 0/1 mask of the image held only over `roi`, a rectangle inside the image: `mask` has the size
// of `roi`, its pixel (0, 0) is image pixel roi.tl(), and the region has no pixel outside `roi`.
struct RegionMask {
  cv::Rect roi;
  cv::Mat mask;
};

// Raises the error that a fresh canvas of this size raises: a negative width or height.
void RequireCanvasSize(cv::Size imageSize);

// The contour's 0/1 mask over its bounding rectangle on the image, the same pixels that
// FillPolygon gives on a fresh zeroed image-sized canvas. The mask lives in `scratch` and is
// valid until its next use; a contour off the image gives an empty roi.
RegionMask RasteriseRegion(cv::Size imageSize, const Contour& contour, ScratchMask& scratch);

// The same with a buffer of its own.
RegionMask RasteriseRegion(cv::Size imageSize, const Contour& contour);

}  // namespace quorbel
