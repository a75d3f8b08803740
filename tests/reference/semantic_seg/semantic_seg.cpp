/*
 * Turns a probability map into scored outlines at image resolution. ExtractScoredContours
 * binarises the map, finds the outer regions and takes each through two stages: scoring on a
 * map-sized canvas, then mapping through RegionMapping, filling and re-tracing on an image-sized
 * canvas. An area test in each stage can drop the region. Both canvases are reused, so they are
 * cleared before each drawing, and a region must be scored before its points are mapped, since
 * mapping overwrites them in place.
 */
#include "semantic_seg/semantic_seg.hpp"

#include <algorithm>
#include <limits>

#include <opencv2/imgproc.hpp>

namespace quorbel::reference::semantic_seg {
namespace {

using Hierarchy = std::vector<cv::Vec4i>;

// 255 where the probability is strictly above the threshold, else 0, as 8-bit.
cv::Mat BinariseProbabilityMap(const cv::Mat& probabilityMap, float threshold) {
  cv::Mat binarised;
  cv::threshold(probabilityMap, binarised, static_cast<double>(threshold), 255, cv::THRESH_BINARY);
  binarised.convertTo(binarised, CV_8U, 1, 0);
  return binarised;
}

// Only outer borders are returned, so holes are lost and a later fill covers them. Contours and
// hierarchy match index for index and must be passed on together.
void FindOuterContours(const cv::Mat& binary, ContourList& contours, Hierarchy& hierarchy) {
  cv::findContours(binary, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE,
                   cv::Point(0, 0));
}

void DrawFilledContour(cv::Mat& canvas, const ContourList& contours, int index, double colour,
                       const Hierarchy& hierarchy) {
  cv::drawContours(canvas, contours, index, cv::Scalar(colour), cv::FILLED, cv::LINE_8, hierarchy,
                   0, cv::Point(0, 0));
}

// The score means something only when maskArea is above 0, so callers test the area first.
struct MaskScore {
  int32_t maskArea = 0;
  float score = 0.0f;
};

// Mean probability over the non-zero pixels of region `index` filled into the map-space canvas.
MaskScore ScoreRegion(cv::Mat& canvas, const cv::Mat& probabilityMap, const ContourList& contours,
                      int index, const Hierarchy& hierarchy) {
  canvas.setTo(0);
  DrawFilledContour(canvas, contours, index, 1.0, hierarchy);
  // Multiplying the 1s of the filled region by the map leaves its probabilities and zeros
  // elsewhere. Pixels of probability exactly 0 therefore drop out of the area: values 0.75, 0.25
  // and 0 give sum 1, area 2 and score 0.5.
  cv::multiply(canvas, probabilityMap, canvas, 1);
  const double sum = cv::sum(canvas)[0];
  MaskScore result;
  result.maskArea = cv::countNonZero(canvas);
  result.score = static_cast<float>(sum / result.maskArea);
  return result;
}

}  // namespace

// The casts come before the divisions, so a width of 100 over 40 scales by 2.5 and not by 2.
RegionMapping::RegionMapping(const MaskGeometry& geometry)
    : scaleX_(static_cast<float>(geometry.roiWidth) / static_cast<float>(geometry.maskRoiWidth)),
      scaleY_(static_cast<float>(geometry.roiHeight) / static_cast<float>(geometry.maskRoiHeight)),
      roiLeft_(static_cast<float>(geometry.roiLeft)),
      roiTop_(static_cast<float>(geometry.roiTop)),
      roiWidth_(static_cast<float>(geometry.roiWidth)),
      roiHeight_(static_cast<float>(geometry.roiHeight)),
      maskRoiLeft_(static_cast<float>(geometry.maskRoiLeft)),
      maskRoiTop_(static_cast<float>(geometry.maskRoiTop)) {}

int32_t TruncateToInt32(float value) {
  // 2^31 is exactly representable; every float below it and at or above -2^31 truncates safely.
  constexpr float kLimit = 2147483648.0f;
  // NaN is the one value unequal to itself. It has to be caught first, because both range tests
  // below are false for it and it would reach the cast.
  if (value != value) {
    return 0;
  }
  if (value >= kLimit) {
    return std::numeric_limits<int32_t>::max();
  }
  // The comparison is strict because -2^31 is itself a valid int32, whereas 2^31 above is not.
  if (value < -kLimit) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

// With maskRoiLeft 20, scale 2, roiLeft 50 and roiWidth 80, x 30 maps to 70, x 10 is clamped to
// the left edge 50, and x 70 is clamped to 130, which is roiLeft plus the full width.
cv::Point RegionMapping::Map(cv::Point point) const {
  const float scaledX = (static_cast<float>(point.x) - maskRoiLeft_) * scaleX_;
  const float scaledY = (static_cast<float>(point.y) - maskRoiTop_) * scaleY_;
  const float x = roiLeft_ + std::min(std::max(scaledX, 0.0f), roiWidth_);
  const float y = roiTop_ + std::min(std::max(scaledY, 0.0f), roiHeight_);
  return {TruncateToInt32(x), TruncateToInt32(y)};
}

// With bounds 10 and -1, area 9 fails while 10 and anything larger pass. A bound of 0 is still
// active.
bool AreaWithinBounds(int32_t area, int32_t minArea, int32_t maxArea) {
  if (minArea >= 0 && area < minArea) {
    return false;
  }
  return !(maxArea >= 0 && area > maxArea);
}

std::vector<ScoredContour> ExtractScoredContours(const cv::Mat& probabilityMap,
                                                 const MaskGeometry& geometry, float threshold,
                                                 const ContourAreaFilter& filter) {
  ContourList regions;
  Hierarchy hierarchy;
  {
    const cv::Mat binarised = BinariseProbabilityMap(probabilityMap, threshold);
    FindOuterContours(binarised, regions, hierarchy);
  }

  const RegionMapping mapping(geometry);
  cv::Mat maskCanvas(geometry.maskHeight, geometry.maskWidth, CV_32FC1);
  cv::Mat imageCanvas(geometry.imageHeight, geometry.imageWidth, CV_8UC1);
  std::vector<ScoredContour> accepted;
  ContourList traced;
  Hierarchy tracedHierarchy;

  for (int i = 0; i < static_cast<int>(regions.size()); ++i) {
    const MaskScore mask = ScoreRegion(maskCanvas, probabilityMap, regions, i, hierarchy);
    // An empty region is dropped here whatever the filter says, before its score is used.
    if (mask.maskArea <= 0 ||
        !AreaWithinBounds(mask.maskArea, filter.minMaskArea, filter.maxMaskArea)) {
      continue;
    }

    // The points are replaced in place, so regions[i] is in image coordinates from here on while
    // later regions are still in map coordinates. Drawing by index keeps the two apart.
    for (cv::Point& point : regions[i]) {
      point = mapping.Map(point);
    }
    imageCanvas.setTo(0);
    DrawFilledContour(imageCanvas, regions, i, 255, hierarchy);
    // Counted after mapping and clipping to the canvas, so parts outside the image do not add to
    // the area.
    const int32_t imageArea = cv::countNonZero(imageCanvas);
    if (imageArea <= 0 || !AreaWithinBounds(imageArea, filter.minImageArea, filter.maxImageArea)) {
      continue;
    }

    FindOuterContours(imageCanvas, traced, tracedHierarchy);
    if (traced.empty()) {
      continue;
    }
    // Moving the outline out is fine although traced outlives the iteration, because the next
    // search refills it.
    accepted.push_back(ScoredContour{imageArea, mask.score, std::move(traced.front())});
  }
  return accepted;
}

void SortLargestFirst(std::vector<ScoredContour>& contours) {
  // The comparison must stay strict: with >= equal areas would each precede the other, which the
  // sort does not allow.
  std::stable_sort(contours.begin(), contours.end(),
                   [](const ScoredContour& a, const ScoredContour& b) { return a.area > b.area; });
}

}  // namespace quorbel::reference::semantic_seg
