// The overlap exports, step by step: PostProcessContourShortestDistanceAndIouIos measures a
// target contour's mask against each contour's mask or the whole set's (pixel counts, then an
// exhaustive closest-pair search between outer boundaries); PostProcessCompleteOrganOrPruneLesion-
// Contour grows an organ's mask by the contours that share a pixel with it, or clips each lesion
// to it.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "quorbel_reference.hpp"
#include "reference_plumbing.hpp"

namespace quorbel::reference {
namespace {

// The record of an empty compared region.
ContourPairMeasure EmptyRegionRecord() {
  const int32_t far = std::numeric_limits<int32_t>::max();
  return ContourPairMeasure{0.0f, 0.0f, 0.0f, std::numeric_limits<float>::max(), far, far};
}

std::vector<Polygon> OuterContours(const cv::Mat& mask, int method) {
  std::vector<Polygon> contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, method, cv::Point(0, 0));
  return contours;
}

// MeasureContourPair: overlap ratios from pixel counts of the two 0/1 masks and, only when they
// share no pixel, the closest pair of outer boundary points, visited as compared contour, target
// contour, compared point, target point; a pair replaces the best only when strictly closer.
ContourPairMeasure MeasureContourPair(cv::Size imageSize, const cv::Mat& comparedMask,
                                      const cv::Mat& targetMask, int32_t targetArea) {
  const int32_t comparedArea = cv::countNonZero(comparedMask);
  if (comparedArea == 0) {
    return EmptyRegionRecord();
  }
  cv::Mat sum = cv::Mat::zeros(imageSize, CV_8UC1);
  cv::add(comparedMask, targetMask, sum);
  const int32_t unionArea = cv::countNonZero(sum);
  if (unionArea == 0) {
    return EmptyRegionRecord();
  }
  cv::threshold(sum, sum, 1.0, 255.0, cv::THRESH_BINARY);
  const int32_t shared = cv::countNonZero(sum);
  sum.release();

  ContourPairMeasure record{};
  record.iou = static_cast<float>(shared) / static_cast<float>(unionArea);
  record.iosCompared = static_cast<float>(shared) / static_cast<float>(comparedArea);
  record.iosTarget = static_cast<float>(shared) / static_cast<float>(targetArea);
  if (shared > 0) {
    return record;
  }

  const std::vector<Polygon> comparedBoundaries =
      OuterContours(comparedMask, cv::CHAIN_APPROX_NONE);
  const std::vector<Polygon> targetBoundaries = OuterContours(targetMask, cv::CHAIN_APPROX_NONE);
  float best = 2147483648.0f;
  for (const Polygon& a : comparedBoundaries) {
    for (const Polygon& b : targetBoundaries) {
      for (const cv::Point& p : a) {
        for (const cv::Point& q : b) {
          const int32_t dx = p.x - q.x;
          const int32_t dy = p.y - q.y;
          const double x = dx;
          const double y = dy;
          const auto d = static_cast<float>(std::sqrt(x * x + y * y));
          if (d < best) {
            best = d;
            record.deltaX = std::abs(dx);
            record.deltaY = std::abs(dy);
          }
        }
      }
    }
  }
  record.shortestDistance = best;
  return record;
}

// The outer contours (CHAIN_APPROX_SIMPLE) of the pixels that the organ mask and a contour's mask
// share: their sum thresholded above 1. None when they share no pixel.
std::vector<Polygon> SharedOutlines(const cv::Mat& organMask, const cv::Mat& contourMask) {
  cv::Mat sum = cv::Mat::zeros(organMask.size(), CV_8UC1);
  cv::add(organMask, contourMask, sum);
  cv::threshold(sum, sum, 1.0, 255.0, cv::THRESH_BINARY);
  return OuterContours(sum, cv::CHAIN_APPROX_SIMPLE);
}

// A fresh 0/1 mask of contour i of a flat set whose first-point indices are `firsts`.
cv::Mat ContourMask(cv::Size imageSize, const std::vector<int32_t>& firsts, size_t i,
                    const int32_t* points, const int32_t* pointCounts) {
  return FillOneContourMask(cv::Mat::zeros(imageSize, CV_8UC1), firsts[i], points, pointCounts[i]);
}

// CompleteOrganContour: one pass in set order; a contour that shares a pixel with the organ as
// grown so far is filled into the organ mask itself. Then the merged region's outer contour with
// the most points, the earliest on a tie (empty only if the mask were).
Polygon CompleteOrganContour(cv::Mat& organMask, int32_t contourCount, const int32_t* points,
                             const int32_t* pointCounts) {
  const std::vector<int32_t> firsts = FirstPointIndices(contourCount, pointCounts);
  for (size_t i = 0; i < firsts.size(); ++i) {
    const cv::Mat piece = ContourMask(organMask.size(), firsts, i, points, pointCounts);
    if (!SharedOutlines(organMask, piece).empty()) {
      FillOneContourMask(organMask, firsts[i], points, pointCounts[i]);
    }
  }
  Polygon longest;
  for (Polygon& outline : OuterContours(organMask, cv::CHAIN_APPROX_SIMPLE)) {
    if (outline.size() > longest.size()) {
      longest = std::move(outline);
    }
  }
  return longest;
}

// PruneLesionContours: for every lesion, the first outer contour of its part inside the
// unchanged organ, or an empty contour when it has none.
std::vector<Polygon> PruneLesionContours(const cv::Mat& organMask, int32_t contourCount,
                                         const int32_t* points, const int32_t* pointCounts) {
  const std::vector<int32_t> firsts = FirstPointIndices(contourCount, pointCounts);
  std::vector<Polygon> clipped(firsts.size());
  for (size_t i = 0; i < firsts.size(); ++i) {
    const cv::Mat lesion = ContourMask(organMask.size(), firsts, i, points, pointCounts);
    std::vector<Polygon> inside = SharedOutlines(organMask, lesion);
    if (!inside.empty()) {
      clipped[i] = std::move(inside.front());
    }
  }
  return clipped;
}

}  // namespace

bool PostProcessContourShortestDistanceAndIouIos(int32_t setCount, const int32_t* setPoints,
                                                 const int32_t* setPointCounts,
                                                 const int32_t* targetPoints,
                                                 int32_t targetPointCount, int32_t width,
                                                 int32_t height, uint8_t wholeSet,
                                                 ContourPairMeasure* measures) {
  return FalseOnError([&] {
    const bool oneRecord = wholeSet != 0;
    if (Missing(targetPoints, targetPointCount) || Missing(setPointCounts, setCount) ||
        Missing(measures, oneRecord ? 1 : setCount)) {
      return false;
    }
    const cv::Size imageSize(width, height);
    const cv::Mat targetMask =
        FillOneContourMask(cv::Mat::zeros(imageSize, CV_8UC1), 0, targetPoints, targetPointCount);
    const int32_t targetArea = cv::countNonZero(targetMask);
    if (targetArea < 1) {
      return true;
    }

    std::vector<ContourPairMeasure> records;
    if (oneRecord) {
      const cv::Mat wholeSetMask =
          FillContoursMask(cv::Mat::zeros(imageSize, CV_8UC1), setCount, setPoints, setPointCounts);
      records.push_back(MeasureContourPair(imageSize, wholeSetMask, targetMask, targetArea));
    } else {
      if (setCount < 0) {
        throw std::length_error("negative contour count");
      }
      const std::vector<int32_t> firsts = FirstPointIndices(setCount, setPointCounts);
      for (size_t i = 0; i < firsts.size(); ++i) {
        const cv::Mat compared = ContourMask(imageSize, firsts, i, setPoints, setPointCounts);
        records.push_back(MeasureContourPair(imageSize, compared, targetMask, targetArea));
      }
    }
    for (size_t r = 0; r < records.size(); ++r) {
      measures[r] = records[r];
    }
    return true;
  });
}

bool PostProcessCompleteOrganOrPruneLesionContour(
    const int32_t* organPoints, int32_t organPointCount, const int32_t* contourPoints,
    const int32_t* contourPointCounts, int32_t contourCount, int32_t width, int32_t height,
    uint8_t completeOrgan, int32_t* organOutPoints, int32_t* organOutPointCount,
    int32_t* lesionOutPoints, int32_t* lesionOutPointCounts) {
  return FalseOnError([&] {
    const bool completing = completeOrgan != 0;
    const bool outputsMissing =
        completing
            ? organOutPoints == nullptr || organOutPointCount == nullptr
            : Missing(lesionOutPoints, contourCount) || Missing(lesionOutPointCounts, contourCount);
    if (Missing(organPoints, organPointCount) || Missing(contourPointCounts, contourCount) ||
        outputsMissing) {
      return false;
    }
    const cv::Size imageSize(width, height);
    cv::Mat organMask =
        FillOneContourMask(cv::Mat::zeros(imageSize, CV_8UC1), 0, organPoints, organPointCount);
    if (cv::countNonZero(organMask) == 0) {
      return false;
    }

    // Both behaviours finish their work before the first write.
    if (completing) {
      const Polygon organ =
          CompleteOrganContour(organMask, contourCount, contourPoints, contourPointCounts);
      if (!organ.empty()) {
        WritePolygon(organ, organOutPoints, 0);
        *organOutPointCount = static_cast<int32_t>(organ.size());
      }
      return true;
    }
    const std::vector<Polygon> lesions =
        PruneLesionContours(organMask, contourCount, contourPoints, contourPointCounts);
    int64_t nextPoint = 0;
    for (size_t i = 0; i < lesions.size(); ++i) {
      lesionOutPointCounts[i] = static_cast<int32_t>(lesions[i].size());
      nextPoint = WritePolygon(lesions[i], lesionOutPoints, nextPoint);
    }
    return true;
  });
}

}  // namespace quorbel::reference
