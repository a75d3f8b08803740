/*
 * Fills a contour into a 0/1 mask no larger than the contour's clipped bounds: the bounds are
 * computed first, a zeroed buffer of that size is taken, and the polygon is drawn shifted into it.
 */
#include "windows/region_mask.hpp"

#include <stdexcept>
#include <utility>

#include "fills/polygon_fill.hpp"

namespace quorbel {
namespace {

RegionMask FillRegion(cv::Rect roi, cv::Mat canvas, const Contour& contour) {
  RegionMask region{roi, std::move(canvas)};
  if (!roi.empty()) {
    FillPolygon(region.mask, contour, cv::Scalar(1, 0, 0, 0), -roi.tl());
  }
  return region;
}

}  // namespace

void RequireCanvasSize(cv::Size imageSize) {
  if (imageSize.width < 0 || imageSize.height < 0) {
    throw std::invalid_argument("negative image size");
  }
}

RegionMask RasteriseRegion(cv::Size imageSize, const Contour& contour, ScratchMask& scratch) {
  const cv::Rect roi = PolygonFillBounds(contour, imageSize);
  // An empty roi leaves scratch alone, so a mask taken from it earlier stays valid.
  return FillRegion(roi, roi.empty() ? cv::Mat() : scratch.Zeroed(roi.size()), contour);
}

RegionMask RasteriseRegion(cv::Size imageSize, const Contour& contour) {
  const cv::Rect roi = PolygonFillBounds(contour, imageSize);
  return FillRegion(roi, roi.empty() ? cv::Mat() : cv::Mat::zeros(roi.size(), CV_8UC1), contour);
}

}  // namespace quorbel
