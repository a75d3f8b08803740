// PostProcessContourMerge, step by step: fill every input contour into one canvas, close it with
// a kernelSize square, trace the outline of every region, and label each region by the input
// contours it covers, measured on full-canvas masks.
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "quorbel_reference.hpp"
#include "reference_plumbing.hpp"

namespace quorbel::reference {
namespace {

struct LabelAndScore {
  int32_t label;
  float score;
};

// The per-contour attributes of the input set, read-only, indexed like its contours.
struct InputAttributes {
  const int32_t* labels;
  const float* scores;
  const int32_t* priorities;
};

// The label and score of the region filled with 1 in `regionMask`: every input contour is filled
// with 1 into `inputMask`, added to the region in `sumImage` and counted.
LabelAndScore ChooseRegionLabel(const cv::Mat& regionMask, const std::vector<Polygon>& inputs,
                                const InputAttributes& attributes, cv::Mat& inputMask,
                                cv::Mat& sumImage) {
  int32_t candidateLabel = -1;
  float candidateScore = 0.0f;
  int32_t bestPriority = 0;
  int32_t fallbackLabel = 0;
  float fallbackScore = 0.0f;
  int32_t fallbackArea = 0;

  for (size_t j = 0; j < inputs.size(); ++j) {
    inputMask.setTo(0);
    FillPolygon(inputMask, inputs[j], 1);
    const int32_t area = cv::countNonZero(inputMask);
    sumImage.setTo(0);
    cv::add(regionMask, inputMask, sumImage);
    const int32_t unionCount = cv::countNonZero(sumImage);
    cv::threshold(sumImage, sumImage, 1.0, 255, cv::THRESH_BINARY);
    const int32_t intersection = cv::countNonZero(sumImage);

    // An empty contour's coverage is 0 / 0, which is never above the bound.
    const bool covered =
        area > 0 && static_cast<float>(intersection) / static_cast<float>(area) > 0.95f;
    if (!covered) {
      continue;
    }
    const int32_t priority = attributes.priorities[j];
    const float overlap = static_cast<float>(intersection) / static_cast<float>(unionCount);
    if (priority > 1 && overlap > 0.3f) {
      if (priority > bestPriority) {
        bestPriority = priority;
        candidateLabel = attributes.labels[j];
        candidateScore = attributes.scores[j];
      }
    } else if (area > fallbackArea) {
      fallbackArea = area;
      fallbackLabel = attributes.labels[j];
      fallbackScore = attributes.scores[j];
    }
  }
  if (candidateLabel == -1) {
    return LabelAndScore{fallbackLabel, fallbackScore};
  }
  return LabelAndScore{candidateLabel, candidateScore};
}

}  // namespace

bool PostProcessContourMerge(int32_t contourCount, const int32_t* points,
                             const int32_t* pointCounts, const int32_t* labels, const float* scores,
                             const int32_t* priorities, int32_t width, int32_t height,
                             int32_t kernelSize, int32_t* mergedCount, int32_t* mergedPoints,
                             int32_t* mergedPointCounts, int32_t* mergedLabels, float* mergedScores,
                             int32_t mergedPointCapacity) {
  return FalseOnError([&] {
    const int32_t n = contourCount;
    const int64_t writablePoints = n > 0 ? int64_t{mergedPointCapacity} - 2 : 0;
    if (mergedCount == nullptr || Missing(pointCounts, n) || Missing(labels, n) ||
        Missing(scores, n) || Missing(priorities, n) || Missing(mergedPointCounts, n) ||
        Missing(mergedLabels, n) || Missing(mergedScores, n) ||
        Missing(mergedPoints, writablePoints)) {
      return false;
    }

    // The union canvas, width first, with every input contour filled by its own call.
    cv::Mat canvas = cv::Mat::zeros(cv::Size(width, height), CV_8UC1);
    if (n < 0) {
      throw std::length_error("negative contour count");
    }
    const std::vector<int32_t> firsts = FirstPointIndices(n, pointCounts);
    std::vector<Polygon> inputs;
    for (int32_t i = 0; i < n; ++i) {
      inputs.push_back(ContourAt(points, firsts[static_cast<size_t>(i)], pointCounts[i]));
      FillPolygon(canvas, inputs.back(), 255);
    }

    // The closing with a kernelSize square anchored at kernelSize / 2. OpenCV refuses a size
    // below 1.
    const cv::Mat square = cv::getStructuringElement(
        cv::MORPH_RECT, cv::Size(kernelSize, kernelSize), cv::Point(-1, -1));
    cv::morphologyEx(canvas, canvas, cv::MORPH_CLOSE, square, cv::Point(-1, -1), 1,
                     cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());

    // The outlines, visited from outline 0 along the hierarchy's next links.
    std::vector<Polygon> outlines;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(canvas, outlines, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE,
                     cv::Point(0, 0));
    std::vector<int> visits;
    for (int outline = outlines.empty() ? -1 : 0; outline >= 0;
         outline = hierarchy.at(static_cast<size_t>(outline))[0]) {
      visits.push_back(outline);
    }
    const auto m = static_cast<int32_t>(visits.size());
    if (m > n) {
      *mergedCount = m;
      return false;
    }

    cv::Mat inputMask(canvas.size(), CV_8UC1);
    cv::Mat sumImage(canvas.size(), CV_8UC1);
    const InputAttributes attributes{labels, scores, priorities};
    int64_t written = 0;
    for (int32_t g = 0; g < m; ++g) {
      const int outline = visits[static_cast<size_t>(g)];
      canvas.setTo(0);
      cv::drawContours(canvas, outlines, outline, cv::Scalar(1, 0, 0, 0), cv::FILLED, cv::LINE_8,
                       hierarchy, 0, cv::Point(0, 0));
      const LabelAndScore chosen =
          ChooseRegionLabel(canvas, inputs, attributes, inputMask, sumImage);
      const Polygon& outlinePoints = outlines[static_cast<size_t>(outline)];
      const auto pointCount = static_cast<int64_t>(outlinePoints.size());
      if (written + pointCount >= int64_t{mergedPointCapacity} - 1) {
        *mergedCount = m;
        return false;
      }
      written = WritePolygon(outlinePoints, mergedPoints, written);
      mergedPointCounts[g] = static_cast<int32_t>(pointCount);
      mergedLabels[g] = chosen.label;
      mergedScores[g] = chosen.score;
    }
    *mergedCount = m;
    return true;
  });
}

}  // namespace quorbel::reference
