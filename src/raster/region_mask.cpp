/*
 * Rasterises a contour into a 0/1 mask covering just its clipped bounding rectangle, and combines
 * such masks pixel by pixel. The rectangle is computed first, a zeroed mask of its size is
 * obtained, and the polygon is drawn shifted into it. The pairwise operations compare equal
 * positions and ignore where a mask sits on the canvas, so callers must pass masks cut to the same
 * window.
 */
#include "raster/region_mask.hpp"

#include <stdexcept>
#include <utility>

#include "raster/polygon_fill.hpp"

namespace quorbel {
namespace {

RegionMask FillRegion(cv::Rect roi, cv::Mat canvas, const Contour& contour) {
  RegionMask region{roi, std::move(canvas)};
  if (!roi.empty()) {
    // With roi at (30, 20), a contour point (35, 22) lands on mask pixel (5, 2).
    FillPolygon(region.mask, contour, cv::Scalar(1, 0, 0, 0), -roi.tl());
  }
  return region;
}

// Calls visit(a, b, width) on each pair of rows of two 8-bit masks of one size, top to bottom,
// until it returns false.
template <typename Mask, typename Visit>
void ForEachRowPair(Mask& first, const cv::Mat& second, Visit&& visit) {
  // Only the first mask's rows and cols drive the loop, so a smaller second mask would be read out
  // of bounds.
  CV_Assert(first.size() == second.size() && first.type() == CV_8UC1 && second.type() == CV_8UC1);
  for (int y = 0; y < first.rows; ++y) {
    if (!visit(first.ptr(y), second.ptr(y), first.cols)) {
      return;
    }
  }
}

}  // namespace

void RequireCanvasSize(cv::Size imageSize) {
  if (imageSize.width < 0 || imageSize.height < 0) {
    throw std::invalid_argument("negative image size");
  }
}

// The mask lives in `scratch` until its next Zeroed call; two regions held together need two
// scratches.
RegionMask RasteriseRegion(cv::Size imageSize, const Contour& contour, ScratchMask& scratch) {
  const cv::Rect roi = PolygonFillBounds(contour, imageSize);
  return FillRegion(roi, roi.empty() ? cv::Mat() : scratch.Zeroed(roi.size()), contour);
}

RegionMask RasteriseRegion(cv::Size imageSize, const Contour& contour) {
  const cv::Rect roi = PolygonFillBounds(contour, imageSize);
  return FillRegion(roi, roi.empty() ? cv::Mat() : cv::Mat::zeros(roi.size(), CV_8UC1), contour);
}

int32_t CountSharedPixels(const cv::Mat& first, const cv::Mat& second) {
  int64_t shared = 0;
  ForEachRowPair(first, second, [&](const uint8_t* a, const uint8_t* b, int width) {
    int32_t row = 0;
    for (int x = 0; x < width; ++x) {
      // Adds the AND itself, which counts pixels only while set pixels are 1: two masks of 255
      // would add 255 per pixel.
      row += a[x] & b[x];
    }
    shared += row;
    return true;
  });
  return static_cast<int32_t>(shared);
}

bool HaveSharedPixel(const cv::Mat& first, const cv::Mat& second) {
  bool found = false;
  ForEachRowPair(first, second, [&](const uint8_t* a, const uint8_t* b, int width) {
    uint8_t any = 0;
    for (int x = 0; x < width; ++x) {
      any |= a[x] & b[x];
    }
    // Tested once per row; returning false stops at the first row with a shared pixel.
    found = any != 0;
    return !found;
  });
  return found;
}

void KeepSharedPixels(cv::Mat& mask, const cv::Mat& other) {
  ForEachRowPair(mask, other, [](uint8_t* a, const uint8_t* b, int width) {
    for (int x = 0; x < width; ++x) {
      a[x] &= b[x];
    }
    return true;
  });
}

void AddPixels(cv::Mat& mask, const cv::Mat& other) {
  ForEachRowPair(mask, other, [](uint8_t* a, const uint8_t* b, int width) {
    for (int x = 0; x < width; ++x) {
      a[x] |= b[x];
    }
    return true;
  });
}

}  // namespace quorbel
