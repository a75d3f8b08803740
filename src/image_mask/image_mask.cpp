/*
 * Fills contours straight into one bit per pixel, then zeroes the image pixels whose bits stay
 * clear. FillPolygonSpans hands each contour's pixels and spans to a sink that only sets bits, so
 * overlaps join. Few morph steps are applied while blanking; otherwise the regions are finished
 * first.
 */
#include "image_mask/image_mask.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "fills/polygon_fill.hpp"
#include "image_mask/image_blanking.hpp"

namespace quorbel::image_mask {

bool IsAcceptedChannelCount(int32_t channels) {
  return channels == 1 || channels == 3 || channels == 4;
}

namespace {

// Sets the bits of the pixels and spans of a fill.
class RegionBitsSink {
 public:
  explicit RegionBitsSink(RegionBits& regions)
      : rows_(regions.Row(0)), wordsPerRow_(regions.WordsPerRow()) {}
  void Pixel(int32_t y, int32_t x) {
    // Column 70 is bit 6 of word 1.
    Row(y)[static_cast<uint32_t>(x) / 64] |= uint64_t{1} << (static_cast<uint32_t>(x) % 64);
  }
  void Span(int32_t y, int32_t left, int32_t right) {
    // The inclusive right column becomes an exclusive end, so columns 3 to 5 go in as 3 and 6.
    SetColumns(Row(y), left, int64_t{right} + 1);
  }

 private:
  uint64_t* Row(int32_t y) const { return rows_ + static_cast<size_t>(y) * wordsPerRow_; }

  // Points into the RegionBits given, which must outlive the sink.
  uint64_t* rows_;
  size_t wordsPerRow_;
};

}  // namespace

RegionBits FillRegionBits(int32_t width, int32_t height, const FlatContourSetView& contours) {
  RegionBits regions(width, height);
  RegionBitsSink sink(regions);
  const cv::Size size(width, height);
  contours.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    const Contour contour = ReadContour(contours.points, first, count);
    FillPolygonSpans(contour.data(), contour.size(), cv::Point(), size, sink);
  });
  return regions;
}

void BlankOutsideContours(cv::Mat& image, const FlatContourSetView& contours,
                          int32_t morphIterations) {
  RegionBits filled = FillRegionBits(image.cols, image.rows, contours);
  const int32_t steps = MorphStepCount(morphIterations, image.size());
  // The sign chooses growing or shrinking; zero iterations take the path below.
  if (morphIterations != 0 && steps <= kBitStepLimit) {
    BlankOutsideGrownOrShrunk(image, filled, steps, morphIterations > 0);
    return;
  }
  BlankClearPixels(image, GrowOrShrinkRegions(std::move(filled), morphIterations));
}

}  // namespace quorbel::image_mask
