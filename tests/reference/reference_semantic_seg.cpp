// PostProcessOneMaskForSemanticSeg, step by step: threshold the map, take its outer contours,
// score and filter each region on a map-sized canvas, map it into the image, filter and re-trace
// it on an image-sized canvas, then write the largest first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "quorbel_reference.hpp"
#include "reference_plumbing.hpp"

namespace quorbel::reference {
namespace {

// One region that passed both area filters. imageArea is the pixel count of the filled region on
// the image canvas and serves as the sort key; outline is in image coordinates.
struct AcceptedRegion {
  int32_t imageArea;
  float score;
  Polygon outline;
};

// Both bounds inclusive; a negative bound is switched off.
bool AreaPasses(int32_t area, int32_t lowest, int32_t highest) {
  // Zero is a live bound, unlike a negative one: with highest 0 any area above 0 is refused.
  return (lowest < 0 || area >= lowest) && (highest < 0 || area <= highest);
}

// Truncation toward zero of a mapped coordinate. Only degenerate geometries leave the int32
// range: such a value saturates, and NaN becomes 0.
int32_t TruncateTowardZero(float value) {
  // NaN can arrive from a map rectangle of width 0: the scale is then infinite, and a point on its
  // start gives 0 times infinity. The clamp in MapCoordinate passes NaN through, because its
  // comparisons are all false.
  if (std::isnan(value)) {
    return 0;
  }
  // The limits are applied in double because float cannot hold INT32_MAX exactly. A value of 3e9
  // becomes 2147483647 before the cast, which would otherwise be undefined.
  const double limited =
      std::min(std::max(static_cast<double>(value), double{INT32_MIN}), double{INT32_MAX});
  return static_cast<int32_t>(limited);
}

// One coordinate of the map-to-image mapping, every operand a float: difference, scale, clamp
// to [0, roiSize], offset, truncation.
int32_t MapCoordinate(int32_t value, int32_t maskRoiStart, float scale, int32_t roiStart,
                      int32_t roiSize) {
  // With maskRoiStart 10, scale 4, roiStart 100 and roiSize 256, value 15 gives 20 and maps to
  // 120. Value 8 gives -8, is clamped to 0 and maps to 100; value 80 gives 280, is clamped to 256
  // and maps to 356, so the far end itself can be reached.
  const float scaled = (static_cast<float>(value) - static_cast<float>(maskRoiStart)) * scale;
  const float clamped = std::min(std::max(scaled, 0.0f), static_cast<float>(roiSize));
  return TruncateTowardZero(static_cast<float>(roiStart) + clamped);
}

// Each region is scored in map space first and only then moved into the image, because the move
// overwrites its points. The result keeps the order of the contour search; sorting and the limit
// on the number of contours are left to the caller.
std::vector<AcceptedRegion> AcceptRegions(const cv::Mat& map, const MaskGeometry& geometry,
                                          float threshold, const ContourAreaFilter& filter) {
  std::vector<Polygon> regions;
  std::vector<cv::Vec4i> hierarchy;
  {
    cv::Mat binarised;
    // The comparison is strict, so a probability equal to the threshold counts as background.
    cv::threshold(map, binarised, threshold, 255, cv::THRESH_BINARY);
    // The contour search does not accept a float image in this mode, so the 0 and 255 values are
    // converted to 8 bits.
    binarised.convertTo(binarised, CV_8U, 1, 0);
    cv::findContours(binarised, regions, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE,
                     cv::Point(0, 0));
  }

  // Both operands are cast before dividing: 150 over 60 gives 2.5, where integer division would
  // give 2.
  const float scaleX =
      static_cast<float>(geometry.roiWidth) / static_cast<float>(geometry.maskRoiWidth);
  const float scaleY =
      static_cast<float>(geometry.roiHeight) / static_cast<float>(geometry.maskRoiHeight);
  cv::Mat maskCanvas(geometry.maskHeight, geometry.maskWidth, CV_32FC1);
  cv::Mat imageCanvas(geometry.imageHeight, geometry.imageWidth, CV_8UC1);

  std::vector<AcceptedRegion> accepted;
  for (int i = 0; i < static_cast<int>(regions.size()); ++i) {
    // One canvas serves all regions, so without clearing it the previous region would add to this
    // sum and area.
    maskCanvas.setTo(0);
    cv::drawContours(maskCanvas, regions, i, cv::Scalar(1.0), cv::FILLED, cv::LINE_8, hierarchy, 0,
                     cv::Point(0, 0));
    // The 1s inside the region become its probabilities and the rest stays 0. Holes are filled as
    // well: eight pixels of 0.9 around one of 0.1 give sum 7.3 and area 9, but a centre of exactly
    // 0 is not counted and leaves area 8.
    cv::multiply(maskCanvas, map, maskCanvas, 1);
    const double probabilitySum = cv::sum(maskCanvas)[0];
    const int32_t maskArea = cv::countNonZero(maskCanvas);
    // The test for an empty area stands apart from the filter, whose bounds may be off, and keeps
    // the division for the score below from meeting 0.
    if (maskArea <= 0 || !AreaPasses(maskArea, filter.minMaskArea, filter.maxMaskArea)) {
      continue;
    }

    for (cv::Point& point : regions[i]) {
      point = cv::Point(
          MapCoordinate(point.x, geometry.maskRoiLeft, scaleX, geometry.roiLeft, geometry.roiWidth),
          MapCoordinate(point.y, geometry.maskRoiTop, scaleY, geometry.roiTop, geometry.roiHeight));
    }
    imageCanvas.setTo(0);
    cv::drawContours(imageCanvas, regions, i, cv::Scalar(255), cv::FILLED, cv::LINE_8, hierarchy, 0,
                     cv::Point(0, 0));
    const int32_t imageArea = cv::countNonZero(imageCanvas);
    if (imageArea <= 0 || !AreaPasses(imageArea, filter.minImageArea, filter.maxImageArea)) {
      continue;
    }

    // Tracing the filled pixels again gives an outline clipped to the image and without the
    // repeats that mapping can create: at scale 0.5 with zero offsets, points 4 and 5 both land on
    // 2.
    std::vector<Polygon> retraced;
    std::vector<cv::Vec4i> retracedHierarchy;
    cv::findContours(imageCanvas, retraced, retracedHierarchy, cv::RETR_EXTERNAL,
                     cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    if (!retraced.empty()) {
      const float score = static_cast<float>(probabilitySum / maskArea);
      accepted.push_back(AcceptedRegion{imageArea, score, std::move(retraced.front())});
    }
  }
  return accepted;
}

}  // namespace

bool PostProcessOneMaskForSemanticSeg(const float* probabilityMap, const MaskGeometry* geometry,
                                      float threshold, const ContourAreaFilter* filter,
                                      int32_t* pointCounts, int32_t* points, float* scores) {
  return FalseOnError([&] {
    if (geometry == nullptr || filter == nullptr) {
      return false;
    }
    const int32_t maxContours = filter->maxContours;
    const int64_t mapPixels = int64_t{geometry->maskHeight} * geometry->maskWidth;
    // These tests come before any write. Points is only tested for null; no capacity is passed in,
    // so the caller must provide room for every outline written.
    if (Missing(probabilityMap, mapPixels) || Missing(pointCounts, maxContours) ||
        Missing(points, maxContours) || Missing(scores, maxContours)) {
      return false;
    }

    // Slots that receive no contour keep the count 0, which tells the caller where the results
    // end; their scores are left untouched.
    for (int32_t k = 0; k < maxContours; ++k) {
      pointCounts[k] = 0;
    }
    const cv::Mat map(geometry->maskHeight, geometry->maskWidth, CV_32FC1,
                      const_cast<float*>(probabilityMap));
    std::vector<AcceptedRegion> accepted = AcceptRegions(map, *geometry, threshold, *filter);
    // Sorting before the cut below means that maxContours keeps the largest regions. Equal areas
    // stay in search order, so the output order is repeatable.
    std::stable_sort(
        accepted.begin(), accepted.end(),
        [](const AcceptedRegion& a, const AcceptedRegion& b) { return a.imageArea > b.imageArea; });

    // Outlines are packed back to back: after one of 4 points, the next starts at point 4, which
    // is entry 8 of the array. The counts are what lets a reader find each start again.
    int64_t nextPoint = 0;
    for (int32_t k = 0; k < maxContours && k < static_cast<int32_t>(accepted.size()); ++k) {
      scores[k] = accepted[k].score;
      nextPoint = WritePolygon(accepted[k].outline, points, nextPoint);
      pointCounts[k] = static_cast<int32_t>(accepted[k].outline.size());
    }
    return true;
  });
}

}  // namespace quorbel::reference
