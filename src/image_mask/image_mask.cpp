#include "image_mask/image_mask.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "raster/polygon_run_fill.hpp"

namespace quorbel::image_mask {

bool IsAcceptedChannelCount(int32_t channels) {
  return channels == 1 || channels == 3 || channels == 4;
}

namespace {

// Sets the bits of the pixels and spans of a fill, each widened by `widen` columns on either side
// within the row when kWidened (else widen is 0).
template <bool kWidened>
class RegionBitsSink {
 public:
  RegionBitsSink(RegionBits& regions, int32_t widen)
      : rows_(regions.Row(0)),
        wordsPerRow_(regions.WordsPerRow()),
        width_(regions.Width()),
        widen_(widen) {}
  void Pixel(int32_t y, int32_t x) {
    if (kWidened) {
      Span(y, x, x);
      return;
    }
    Row(y)[static_cast<uint32_t>(x) / 64] |= uint64_t{1} << (static_cast<uint32_t>(x) % 64);
  }
  void Span(int32_t y, int32_t left, int32_t right) {
    if (kWidened) {
      SetColumns(Row(y), std::max<int64_t>(int64_t{left} - widen_, 0),
                 std::min<int64_t>(int64_t{right} + 1 + widen_, width_));
      return;
    }
    SetColumns(Row(y), left, int64_t{right} + 1);
  }

 private:
  uint64_t* Row(int32_t y) const { return rows_ + static_cast<size_t>(y) * wordsPerRow_; }

  uint64_t* rows_;
  size_t wordsPerRow_;
  int32_t width_;
  int32_t widen_;
};

template <bool kWidened>
void FillContours(RegionBits& regions, const FlatContourSetView& contours, int32_t widen) {
  RegionBitsSink<kWidened> sink(regions, widen);
  const cv::Size size(regions.Width(), regions.Height());
  contours.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    const Contour contour = ReadContour(contours.points, first, count);
    FillPolygonSpans(contour.data(), contour.size(), cv::Point(), size, sink);
  });
}

}  // namespace

RegionBits FillRegionBits(int32_t width, int32_t height, const FlatContourSetView& contours,
                          int32_t widen) {
  RegionBits regions(width, height);
  if (widen == 0) {
    FillContours<false>(regions, contours, 0);
  } else {
    FillContours<true>(regions, contours, widen);
  }
  return regions;
}

RegionBits MaskRegions(int32_t width, int32_t height, const FlatContourSetView& contours,
                       int32_t morphIterations) {
  const int32_t steps = MorphStepCount(morphIterations, cv::Size(width, height));
  // Growing by the square is growing along the rows, then across them; growing along the rows
  // spreads over the union of the fill's spans, so each span is widened as it is set.
  if (morphIterations > 0 && steps <= kBitStepLimit) {
    RegionBits regions = FillRegionBits(width, height, contours, steps);
    GrowBitsAcrossRows(regions, steps);
    return regions;
  }
  return GrowOrShrinkRegions(FillRegionBits(width, height, contours, 0), morphIterations);
}

}  // namespace quorbel::image_mask
