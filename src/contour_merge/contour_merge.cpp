#include "contour_merge/contour_merge.hpp"

#include <algorithm>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "contour_exchange/guard.hpp"
#include "fills/polygon_fill.hpp"
#include "morphology/square_closing.hpp"
#include "tracing/outer_contours.hpp"
#include "tracing/run_windows.hpp"
#include "windows/canvas_window.hpp"
#include "windows/mask_pixels.hpp"

namespace quorbel::contour_merge {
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

void CloseUnionCanvas(cv::Mat& canvas, int32_t kernelSize) {
  if (kernelSize < 1) {
    throw std::invalid_argument("kernelSize below 1");
  }
  if (canvas.empty()) {
    // OpenCV refuses to close an empty image; refuse before building an element for it.
    throw std::invalid_argument("empty canvas");
  }
  // A square spanning the canvas needs no element of kernelSize^2 bytes, and a large one is
  // closed on runs, whose cost does not grow with its side.
  if (CloseWithSpanningSquare(canvas, kernelSize)) {
    return;
  }
  if (kernelSize < kRunClosingSide || !CloseTwoLevelWithSquareAsRuns(canvas, kernelSize)) {
    CloseWithSquare(canvas, canvas, kernelSize);
  }
}

const Contour& MergedOutlines::Outline(int32_t position) const {
  return outlines.at(static_cast<size_t>(visitList.at(static_cast<size_t>(position))));
}

MergedOutlines BuildMergedOutlines(const FlatContourSetView& input, int32_t width, int32_t height,
                                   int32_t kernelSize) {
  return BuildMergedOutlines(input, width, height, kernelSize, MergeLayout::kChosen);
}

MergedOutlines BuildMergedOutlines(const FlatContourSetView& input, int32_t width, int32_t height,
                                   int32_t kernelSize, MergeLayout layout) {
  MergedOutlines merged;
  merged.canvasSize = cv::Size(width, height);
  // The input contour list (a negative count is a length error).
  merged.inputContours = input.ReadAll();
  if (kernelSize < 1) {
    throw std::invalid_argument("kernelSize below 1");
  }
  if (layout == MergeLayout::kChosen) {
    layout = MergeInWindowsPays(merged.inputContours, merged.canvasSize, kernelSize)
                 ? MergeLayout::kWindows
                 : MergeLayout::kCanvas;
  }
  if (layout == MergeLayout::kWindows && !merged.canvasSize.empty()) {
    // The same union and closing as row runs, searched in windows around the closed regions.
    const RowRunImage closed = CloseRunsWithSquareOfSide(
        FilledRunsOfContours(merged.inputContours, merged.canvasSize), kernelSize);
    TraceOuterOutlinesOfRuns(closed, merged.outlines, merged.hierarchy);
  } else {
    // The union canvas, width first, each contour filled on its own so that overlaps join.
    merged.unionCanvas = cv::Mat::zeros(merged.canvasSize, CV_8UC1);
    for (const Contour& contour : merged.inputContours) {
      FillPolygon(merged.unionCanvas, contour, cv::Scalar(255, 0, 0, 0));
    }
    CloseUnionCanvas(merged.unionCanvas, kernelSize);
    // The outer outlines, every boundary pixel kept.
    FindOuterContours(merged.unionCanvas, ContourPoints::kEvery, cv::Point(0, 0), merged.outlines,
                      &merged.hierarchy);
  }
  merged.visitList = BuildVisitList(merged.hierarchy);
  return merged;
}

int32_t DrawRegionMaskWithin(cv::Mat& window, const cv::Rect& bounds, const ContourList& outlines,
                             const std::vector<cv::Vec4i>& hierarchy, int32_t outlineIndex) {
  // Traced outline points all lie on the canvas, so nothing is clipped: the fill drawn translated
  // into the window is the whole-canvas fill, which lies within the outline's rectangle.
  cv::drawContours(window, outlines, outlineIndex, cv::Scalar(1, 0, 0, 0), cv::FILLED, cv::LINE_8,
                   hierarchy, 0, -bounds.tl());
  return CountSetPixels(window);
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

InputFootprints::InputFootprints(const ContourList& contours, cv::Size canvasSize,
                                 int64_t keptFillBytes)
    : contours_(contours), footprints_(contours.size()) {
  // Where each contour can have pixels, and which fills are kept where in the one buffer.
  std::vector<int64_t> keptOffsets(contours.size(), -1);
  int64_t keptBytes = 0;
  cv::Size scratchSize(0, 0);
  for (size_t j = 0; j < contours.size(); ++j) {
    const cv::Rect bounds = PolygonFillBounds(contours[j], canvasSize);
    footprints_[j].bounds = bounds;
    if (bounds.empty()) {
      continue;  // no pixel on the canvas: area 0
    }
    const int64_t bytes = int64_t{bounds.width} * bounds.height;
    if (bytes <= keptFillBytes - keptBytes) {
      keptOffsets[j] = keptBytes;
      keptBytes += bytes;
    } else {
      scratchSize.width = std::max(scratchSize.width, bounds.width);
      scratchSize.height = std::max(scratchSize.height, bounds.height);
    }
  }
  keptPixels_.assign(static_cast<size_t>(keptBytes), 0);
  if (!scratchSize.empty()) {
    scratch_ = cv::Mat(scratchSize, CV_8UC1);
  }

  // Each contour filled once, on its own, with 1; its area counted within its bounds.
  for (size_t j = 0; j < contours.size(); ++j) {
    InputFootprint& footprint = footprints_[j];
    if (footprint.bounds.empty()) {
      continue;
    }
    if (keptOffsets[j] >= 0) {
      footprint.fill = cv::Mat(footprint.bounds.size(), CV_8UC1,
                               keptPixels_.data() + static_cast<size_t>(keptOffsets[j]));
      FillPolygon(footprint.fill, contours[j], cv::Scalar(1, 0, 0, 0), -footprint.bounds.tl());
      footprint.area = CountSetPixels(footprint.fill);
    } else {
      footprint.area = CountSetPixels(DrawIntoScratch(j));
    }
  }
}

cv::Mat InputFootprints::FillWithinBounds(size_t j) {
  const InputFootprint& footprint = footprints_.at(j);
  return footprint.fill.empty() ? DrawIntoScratch(j) : footprint.fill;
}

cv::Mat InputFootprints::DrawIntoScratch(size_t j) {
  const InputFootprint& footprint = footprints_[j];
  cv::Mat window = scratch_(cv::Rect(cv::Point(0, 0), footprint.bounds.size()));
  window.setTo(0);
  FillPolygon(window, contours_[j], cv::Scalar(1, 0, 0, 0), -footprint.bounds.tl());
  return window;
}

int64_t KeptFillBudget(cv::Size canvasSize) {
  return int64_t{canvasSize.width} * canvasSize.height;
}

namespace {

// The pixels that contour j's rectangle shares with the region's.
int64_t SharedPixels(const InputFootprint& input, const RegionMask& region) {
  const cv::Rect shared = input.bounds & region.roi;
  return int64_t{shared.width} * shared.height;
}

// Whether contour j can be covered by the region at all. Its intersection with the region lies
// in the rectangles' overlap, so it is at most SharedPixels; converting to float32 and dividing by
// the same positive area both keep order, so when that bound's coverage is not above
// kCoveredFraction, neither is the contour's. A contour without pixels is never covered.
bool CanBeCovered(const InputFootprint& input, const RegionMask& region) {
  return input.area > 0 &&
         static_cast<float>(SharedPixels(input, region)) / static_cast<float>(input.area) >
             kCoveredFraction;
}

}  // namespace

ContourRegionMeasure MeasureFootprintAgainstRegion(const RegionMask& region, int32_t regionArea,
                                                   InputFootprints& inputs, size_t j) {
  const InputFootprint& input = inputs[j];
  ContourRegionMeasure measure;
  measure.area = input.area;
  const cv::Rect shared = input.bounds & region.roi;
  if (!shared.empty()) {
    const cv::Mat fill = inputs.FillWithinBounds(j);
    measure.intersectionCount =
        CountSharedPixels(region.mask(shared - region.roi.tl()), fill(shared - input.bounds.tl()));
  }
  // Both are 0/1 masks, so the union of the whole-canvas masks is what either has, less what
  // they share.
  measure.unionCount =
      static_cast<int32_t>(int64_t{regionArea} + measure.area - measure.intersectionCount);
  return measure;
}

RegionLabel ChooseRegionLabel(const RegionMask& region, int32_t regionArea, InputFootprints& inputs,
                              const ContourAttributesView& attributes) {
  const int64_t count = static_cast<int64_t>(inputs.Count());
  RequireArray(attributes.labels, count, "labels");
  RequireArray(attributes.scores, count, "scores");
  RequireArray(attributes.priorities, count, "priorities");
  RegionLabelChoice choice;
  for (size_t j = 0; j < inputs.Count(); ++j) {
    // A contour that cannot be covered changes nothing: it is not measured.
    if (!CanBeCovered(inputs[j], region)) {
      continue;
    }
    const ContourRegionMeasure measure =
        MeasureFootprintAgainstRegion(region, regionArea, inputs, j);
    choice.Consider(measure, attributes.labels[j], attributes.scores[j], attributes.priorities[j]);
  }
  return ResolveRegionLabel(choice);
}

RegionLabeller::RegionLabeller(MergedOutlines& merged, const ContourAttributesView& attributes)
    : merged_(merged),
      attributes_(attributes),
      inputs_(merged.inputContours, merged.canvasSize, KeptFillBudget(merged.canvasSize)),
      dirtyBounds_(cv::Point(0, 0), merged.unionCanvas.size()) {}

RegionLabel RegionLabeller::LabelRegion(int32_t position) {
  const int32_t outlineIndex = merged_.visitList.at(static_cast<size_t>(position));
  const cv::Rect bounds = cv::boundingRect(merged_.outlines.at(static_cast<size_t>(outlineIndex)));
  cv::Mat window;
  if (merged_.unionCanvas.empty()) {
    regionScratch_.create(bounds.size(), CV_8UC1);
    regionScratch_.setTo(0);
    window = regionScratch_;
  } else {
    // The region mask holds the previous region (or the closed union) only within dirtyBounds_.
    merged_.unionCanvas(dirtyBounds_).setTo(0);
    window = merged_.unionCanvas(bounds);
    dirtyBounds_ = bounds;
  }
  const int32_t area =
      DrawRegionMaskWithin(window, bounds, merged_.outlines, merged_.hierarchy, outlineIndex);
  const RegionMask region{bounds, window};
  return ChooseRegionLabel(region, area, inputs_, attributes_);
}

bool FitsPointCapacity(int64_t pointsWritten, int64_t n, int32_t mergedPointCapacity) {
  return pointsWritten + n <= int64_t{mergedPointCapacity} - 2;
}

MergedWriteExtent WrittenExtent(const MergedOutlines& merged, int32_t contourCount,
                                int32_t mergedPointCapacity) {
  MergedWriteExtent extent;
  if (merged.MergedCount() > contourCount) {
    return extent;
  }
  for (; extent.regions < merged.MergedCount(); ++extent.regions) {
    const auto n = static_cast<int64_t>(merged.Outline(extent.regions).size());
    if (!FitsPointCapacity(extent.points, n, mergedPointCapacity)) {
      break;
    }
    extent.points += n;
  }
  return extent;
}

std::vector<RegionLabel> LabelRegions(MergedOutlines& merged,
                                      const ContourAttributesView& attributes,
                                      int32_t regionCount) {
  std::vector<RegionLabel> labels;
  if (regionCount <= 0) {
    return labels;
  }
  labels.reserve(static_cast<size_t>(regionCount));
  RegionLabeller labeller(merged, attributes);
  for (int32_t position = 0; position < regionCount; ++position) {
    labels.push_back(labeller.LabelRegion(position));
  }
  return labels;
}

bool MergeInWindowsPays(const ContourList& contours, cv::Size canvasSize, int32_t kernelSize) {
  constexpr int64_t kLargeCanvas = int64_t{1} << 22;
  constexpr int64_t kCoverShare = 16;
  const int64_t canvasArea = int64_t{canvasSize.width} * canvasSize.height;
  if (canvasArea < kLargeCanvas) {
    return false;
  }
  int64_t covered = 0;
  for (const Contour& contour : contours) {
    const cv::Rect bounds = PolygonFillBounds(contour, canvasSize);
    if (bounds.empty()) {
      continue;
    }
    covered += (int64_t{bounds.width} + kernelSize) * (int64_t{bounds.height} + kernelSize);
    if (covered * kCoverShare > canvasArea) {
      return false;
    }
  }
  return true;
}

}  // namespace quorbel::contour_merge
