#include "contour_merge/contour_merge.hpp"

#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "contour_exchange/contour_mask.hpp"
#include "contour_exchange/guard.hpp"

namespace quorbel::reference::contour_merge {
namespace {

// The visit order: from outline 0 along the hierarchy's next links until a negative link.
std::vector<int32_t> BuildVisitList(const std::vector<cv::Vec4i>& hierarchy) {
  std::vector<int32_t> visitList;
  if (hierarchy.empty()) {
    return visitList;
  }
  const int64_t outlineCount = static_cast<int64_t>(hierarchy.size());
  for (int32_t index = 0; index >= 0; index = hierarchy[static_cast<size_t>(index)][0]) {
    // External retrieval links every outline once; anything else is a broken hierarchy.
    if (index >= outlineCount || static_cast<int64_t>(visitList.size()) >= outlineCount) {
      throw std::logic_error("contour hierarchy does not form a list");
    }
    visitList.push_back(index);
  }
  return visitList;
}

}  // namespace

const Contour& MergedOutlines::Outline(int32_t position) const {
  return outlines.at(static_cast<size_t>(visitList.at(static_cast<size_t>(position))));
}

MergedOutlines BuildMergedOutlines(const FlatContourSetView& input, int32_t width, int32_t height,
                                   int32_t kernelSize) {
  MergedOutlines merged;
  // The union canvas, width first.
  merged.unionCanvas = cv::Mat::zeros(cv::Size(width, height), CV_8UC1);

  // The input contour list (a negative count is a length error), each contour filled on its
  // own so that overlaps join.
  merged.inputContours = input.ReadAll();
  for (const Contour& contour : merged.inputContours) {
    FillPolygon(merged.unionCanvas, contour, cv::Scalar(255, 0, 0, 0));
  }

  // The structuring element, anchored at (kernelSize / 2, kernelSize / 2).
  if (kernelSize < 1) {
    throw std::invalid_argument("kernelSize below 1");
  }
  cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernelSize, kernelSize),
                                              cv::Point(-1, -1));

  // The closing, in place; an even element shifts the result by (1, 1).
  cv::morphologyEx(merged.unionCanvas, merged.unionCanvas, cv::MORPH_CLOSE, element,
                   cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  element.release();

  // The outer outlines, every boundary pixel kept.
  cv::findContours(merged.unionCanvas, merged.outlines, merged.hierarchy, cv::RETR_EXTERNAL,
                   cv::CHAIN_APPROX_NONE, cv::Point(0, 0));

  merged.visitList = BuildVisitList(merged.hierarchy);
  return merged;
}

void DrawRegionMask(cv::Mat& regionMask, const ContourList& outlines,
                    const std::vector<cv::Vec4i>& hierarchy, int32_t outlineIndex) {
  regionMask.setTo(0);
  cv::drawContours(regionMask, outlines, outlineIndex, cv::Scalar(1, 0, 0, 0), cv::FILLED,
                   cv::LINE_8, hierarchy, 0, cv::Point(0, 0));
}

float ContourRegionMeasure::Coverage() const {
  return static_cast<float>(intersectionCount) / static_cast<float>(area);
}

float ContourRegionMeasure::Overlap() const {
  return static_cast<float>(intersectionCount) / static_cast<float>(unionCount);
}

bool ContourRegionMeasure::IsCovered() const {
  // An empty contour has coverage 0 / 0, not a number, which compares false: decided without
  // forming it, so the result does not hang on NaN comparisons surviving the compiler's options.
  return area > 0 && Coverage() > kCoveredFraction;
}

void RegionLabelChoice::Consider(const ContourRegionMeasure& measure, int32_t label, float score,
                                 int32_t priority) {
  if (!measure.IsCovered()) {
    return;
  }
  if (priority > kCandidatePriorityFloor && measure.Overlap() > kCandidateOverlap) {
    if (priority > bestPriority) {
      bestPriority = priority;
      candidateLabel = label;
      candidateScore = score;
    }
  } else if (measure.area > fallbackArea) {
    fallbackArea = measure.area;
    fallbackLabel = label;
    fallbackScore = score;
  }
}

RegionLabel ResolveRegionLabel(const RegionLabelChoice& choice) {
  // The label alone is tested: a candidate whose own label is -1 reads as no candidate.
  if (choice.candidateLabel == -1) {
    return RegionLabel{choice.fallbackLabel, choice.fallbackScore};
  }
  return RegionLabel{choice.candidateLabel, choice.candidateScore};
}

ContourRegionMeasure MeasureContourAgainstRegion(const cv::Mat& regionMask, const Contour& contour,
                                                 cv::Mat& inputMask, cv::Mat& sumImage) {
  inputMask.setTo(0);
  FillPolygon(inputMask, contour, cv::Scalar(1, 0, 0, 0));
  ContourRegionMeasure measure;
  measure.area = cv::countNonZero(inputMask);
  const MaskOverlap overlap = OverlapMasks(regionMask, inputMask, sumImage);
  measure.unionCount = overlap.unionCount;
  measure.intersectionCount = overlap.intersectionCount;
  return measure;
}

RegionLabel ChooseRegionLabel(const cv::Mat& regionMask, const ContourList& inputContours,
                              const ContourAttributesView& attributes, cv::Mat& inputMask,
                              cv::Mat& sumImage) {
  const int64_t count = static_cast<int64_t>(inputContours.size());
  RequireArray(attributes.labels, count, "labels");
  RequireArray(attributes.scores, count, "scores");
  RequireArray(attributes.priorities, count, "priorities");
  RegionLabelChoice choice;
  for (size_t j = 0; j < inputContours.size(); ++j) {
    const ContourRegionMeasure measure =
        MeasureContourAgainstRegion(regionMask, inputContours[j], inputMask, sumImage);
    choice.Consider(measure, attributes.labels[j], attributes.scores[j], attributes.priorities[j]);
  }
  return ResolveRegionLabel(choice);
}

RegionLabeller::RegionLabeller(MergedOutlines& merged, const ContourAttributesView& attributes)
    : merged_(merged),
      attributes_(attributes),
      inputMask_(cv::Mat::zeros(merged.unionCanvas.size(), CV_8UC1)),
      sumImage_(cv::Mat::zeros(merged.unionCanvas.size(), CV_8UC1)) {}

RegionLabel RegionLabeller::LabelRegion(int32_t position) {
  const int32_t outlineIndex = merged_.visitList.at(static_cast<size_t>(position));
  DrawRegionMask(merged_.unionCanvas, merged_.outlines, merged_.hierarchy, outlineIndex);
  return ChooseRegionLabel(merged_.unionCanvas, merged_.inputContours, attributes_, inputMask_,
                           sumImage_);
}

bool FitsPointCapacity(int64_t pointsWritten, int64_t n, int32_t mergedPointCapacity) {
  return pointsWritten + n <= int64_t{mergedPointCapacity} - 2;
}

}  // namespace quorbel::reference::contour_merge
