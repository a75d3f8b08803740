// Contour merge: fill a labelled contour set into one canvas, close it with a square
// element so that contours lying close together fuse, trace the outer outline of every region,
// and give each region the label and score of one input contour inside it.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel::contour_merge {

// An input contour is covered by a region when more than this fraction of its pixels lie in it.
constexpr float kCoveredFraction = 0.95f;
// A covered contour of priority above kCandidatePriorityFloor is a priority candidate when its
// intersection with the region is more than this fraction of their union.
constexpr float kCandidateOverlap = 0.3f;
constexpr int32_t kCandidatePriorityFloor = 1;

// The result of BuildMergedOutlines.
struct MergedOutlines {
  ContourList inputContours;         // contour i of the input set, read once
  ContourList outlines;              // outer outlines of the closed canvas, as traced
  std::vector<cv::Vec4i> hierarchy;  // next, previous, first child, parent per outline
  std::vector<int32_t> visitList;    // outline indices in visit order; its length is M
  cv::Mat unionCanvas;               // the closed union, reused as the region mask

  // M, the number of merged contours.
  int32_t MergedCount() const { return static_cast<int32_t>(visitList.size()); }
  // The outline of merged contour `position` (an index into the visit list).
  const Contour& Outline(int32_t position) const;
};

// Fills every input contour on its own into a zero width x height canvas, closes it in place with
// a kernelSize x kernelSize rectangle anchored at kernelSize / 2, traces the outer outlines with
// their hierarchy and lists them along the hierarchy's next links. Raises std::length_error for a
// negative contour or point count and std::invalid_argument for a kernelSize below 1; OpenCV
// raises for sizes it refuses.
MergedOutlines BuildMergedOutlines(const FlatContourSetView& input, int32_t width, int32_t height,
                                   int32_t kernelSize);

// Clears `regionMask` and draws outline `outlineIndex` filled into it with value 1 (holes
// included, maximum level 0).
void DrawRegionMask(cv::Mat& regionMask, const ContourList& outlines,
                    const std::vector<cv::Vec4i>& hierarchy, int32_t outlineIndex);

// The per-contour attributes of the input set, read-only, indexed like its contours.
struct ContourAttributesView {
  const int32_t* labels = nullptr;
  const float* scores = nullptr;
  const int32_t* priorities = nullptr;
};

// Pixel counts of one input contour against one region.
struct ContourRegionMeasure {
  int32_t area = 0;               // pixels of the contour filled on its own
  int32_t unionCount = 0;         // pixels in the region or the contour
  int32_t intersectionCount = 0;  // pixels in both

  // intersection / area and intersection / union, in float32.
  float Coverage() const;
  float Overlap() const;
  // Coverage above kCoveredFraction; false for an empty contour (its coverage is not a number).
  bool IsCovered() const;
};

// The running choice for one region, reset for every region.
struct RegionLabelChoice {
  int32_t candidateLabel = -1;  // label of the best priority candidate so far; -1 means none
  float candidateScore = 0.0f;
  int32_t bestPriority = 0;
  int32_t fallbackLabel = 0;  // label of the largest other covered contour so far
  float fallbackScore = 0.0f;
  int32_t fallbackArea = 0;

  // Weighs one input contour against the choice so far: a covered contour becomes the candidate
  // if it is a priority candidate of higher priority, else the fallback if it is larger. Ties keep
  // the earlier contour; an uncovered contour changes nothing.
  void Consider(const ContourRegionMeasure& measure, int32_t label, float score, int32_t priority);
};

struct RegionLabel {
  int32_t label = 0;
  float score = 0.0f;
};

// The result of a choice: the candidate when candidateLabel is not -1, else the fallback.
RegionLabel ResolveRegionLabel(const RegionLabelChoice& choice);

// Measures input contour `contour` against `regionMask` (a 0/1 mask): fills the contour with 1
// into `inputMask` (cleared first) and overlaps the two in `sumImage` (cleared first).
ContourRegionMeasure MeasureContourAgainstRegion(const cv::Mat& regionMask, const Contour& contour,
                                                 cv::Mat& inputMask, cv::Mat& sumImage);

// The label and score of one region: every input contour in order is measured against the
// region mask and considered. `inputMask` and `sumImage` are working images of the mask's size.
RegionLabel ChooseRegionLabel(const cv::Mat& regionMask, const ContourList& inputContours,
                              const ContourAttributesView& attributes, cv::Mat& inputMask,
                              cv::Mat& sumImage);

// Labels the merged regions one after another. Holds the input mask and the sum image, allocated
// once for all regions, and reuses the union canvas of `merged` as the region mask.
class RegionLabeller {
 public:
  RegionLabeller(MergedOutlines& merged, const ContourAttributesView& attributes);

  // Draws the region mask of merged contour `position` and chooses its label and score.
  RegionLabel LabelRegion(int32_t position);

 private:
  MergedOutlines& merged_;
  ContourAttributesView attributes_;
  cv::Mat inputMask_;
  cv::Mat sumImage_;
};

// Whether n more points fit after `pointsWritten` points. The bound is
// mergedPointCapacity - 1: they fit only while pointsWritten + n <= mergedPointCapacity - 2.
// Computed in 64 bits, so any int32 capacity is safe.
bool FitsPointCapacity(int64_t pointsWritten, int64_t n, int32_t mergedPointCapacity);

}  // namespace quorbel::contour_merge
