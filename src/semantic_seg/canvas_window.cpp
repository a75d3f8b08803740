#include "semantic_seg/canvas_window.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <opencv2/imgproc/imgproc_c.h>
#include <opencv2/imgproc.hpp>

#include "raster/polygon_fill.hpp"

namespace quorbel::semantic_seg {

cv::Mat MakeWindowCanvas(int rows, int cols) {
  constexpr int kRowPadding = 64;
  if (rows < 0 || cols < 0 || cols > std::numeric_limits<int>::max() - kRowPadding) {
    return cv::Mat(rows, cols, CV_8UC1);  // refused, or too wide to pad, as a plain image
  }
  const cv::Mat padded(rows, cols + kRowPadding, CV_8UC1);
  return padded.colRange(0, cols);
}

void ClearWindow(cv::Mat& canvas, const cv::Rect& window) {
  CV_Assert(canvas.type() == CV_8UC1);
  for (int y = window.y; y < window.y + window.height; ++y) {
    std::memset(canvas.ptr<uint8_t>(y) + window.x, 0, static_cast<size_t>(window.width));
  }
}

namespace {

// A step along a row, a column or a diagonal; zero steps are not straight.
bool IsStraightStep(cv::Point step) {
  return (step.x != 0 || step.y != 0) &&
         (step.x == 0 || step.y == 0 || std::abs(step.x) == std::abs(step.y));
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

bool SameDirection(cv::Point a, cv::Point b) {
  return Sign(a.x) == Sign(b.x) && Sign(a.y) == Sign(b.y);
}

}  // namespace

void MergeStraightRuns(const Contour& contour, cv::Size canvasSize, Contour& merged,
                       cv::Point shift) {
  const auto onCanvas = [&](cv::Point point) {
    return static_cast<unsigned>(point.x) < static_cast<unsigned>(canvasSize.width) &&
           static_cast<unsigned>(point.y) < static_cast<unsigned>(canvasSize.height);
  };
  merged.resize(contour.size());
  if (contour.empty()) {
    return;
  }
  // kept points are merged[0, count); runOpen says whether the last one may still give way to a
  // longer run in the direction of runStep, the step that led to it.
  size_t count = 1;
  merged[0] = contour[0] + shift;
  bool previousOnCanvas = onCanvas(merged[0]);
  bool runOpen = false;
  cv::Point runStep;
  for (size_t i = 1; i < contour.size(); ++i) {
    const cv::Point point = contour[i] + shift;
    const bool pointOnCanvas = onCanvas(point);
    if (pointOnCanvas && previousOnCanvas) {
      // Differences of points on one canvas cannot overflow.
      const cv::Point step = point - merged[count - 1];
      const bool straight = IsStraightStep(step);
      if (runOpen && straight && SameDirection(step, runStep)) {
        merged[count - 1] = point;  // the run goes on: the dropped point lies on the new edge
        continue;
      }
      runOpen = straight;
      runStep = step;
    } else {
      runOpen = false;
    }
    merged[count++] = point;
    previousOnCanvas = pointOnCanvas;
  }
  merged.resize(count);
}

void PolygonFill::Fill(cv::Mat& canvas, const Contour& contour, double colour, cv::Point shift) {
  if (contour.empty()) {
    return;
  }
  MergeStraightRuns(contour, canvas.size(), polygon_, shift);
  FillPolygon(canvas, polygon_, cv::Scalar(colour));
}

void FindOuterContours(const cv::Mat& image, cv::Point offset, ContourList& contours,
                       std::vector<cv::Vec4i>& hierarchy) {
  cv::findContours(image, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, offset);
}

FirstOuterContour::FirstOuterContour() : storage_(cvCreateMemStorage(0)) {}

bool FirstOuterContour::Find(cv::Mat& scratch, cv::Point offset, Contour& contour) {
  CV_Assert(scratch.type() == CV_8UC1);
  cvClearMemStorage(storage_);
  CvMat image = cvMat(scratch);
  CvSeq* first = nullptr;
  cvFindContours(&image, storage_, &first, sizeof(CvContour), CV_RETR_EXTERNAL,
                 CV_CHAIN_APPROX_NONE, cvPoint(offset.x, offset.y));
  if (first == nullptr) {
    return false;
  }
  contour.resize(static_cast<size_t>(first->total));
  cvCvtSeqToArray(first, contour.data());
  return true;
}

ProductSum CanvasOrderSum::SumProducts(const cv::Mat& windowMask, const cv::Mat& map,
                                       const cv::Rect& window) {
  CV_Assert(windowMask.type() == CV_8UC1 && map.type() == CV_32FC1 &&
            windowMask.size() == window.size());
  CV_Assert(map.isContinuous());
  CV_Assert((window & cv::Rect(0, 0, map.cols, map.rows)) == window);
  ProductSum result;
  if (window.empty()) {
    return result;
  }
  const int64_t width = map.cols;
  const int64_t total = static_cast<int64_t>(map.total());
  const int64_t lastBlock = (total - 1) / kBlock;

  // The blocks that the window's rows touch, in flat order. Rows lie in increasing flat order, so
  // a row can only share blocks with the rows just before it, at its start.
  int64_t blockCount = 0;
  int64_t previousBlock = -1;
  for (int y = window.y; y < window.y + window.height; ++y) {
    const int64_t first = y * width + window.x;
    const int64_t firstBlock = std::max(first / kBlock, previousBlock + 1);
    const int64_t endBlock = (first + window.width - 1) / kBlock;
    blockCount += std::max<int64_t>(endBlock - firstBlock + 1, 0);
    previousBlock = std::max(previousBlock, endBlock);
  }
  int64_t length = blockCount * kBlock;
  if (previousBlock == lastBlock) {
    length -= (lastBlock + 1) * kBlock - total;  // the canvas's own partial last block
  }
  if (blocks_.cols < length) {
    const int64_t capacity = std::min(total, std::max(length, 2 * int64_t{blocks_.cols}));
    blocks_.create(1, static_cast<int>(capacity), CV_32FC1);
  }
  float* const packed = blocks_.ptr<float>();

  // Block b of the canvas sits at slot slotOf(b) of the packed run; within a row's blocks the
  // slots are consecutive, so each row's products form one contiguous piece, and the pieces come
  // in increasing order. What lies between them is zero.
  int64_t slotOfPrevious = -1;
  previousBlock = -1;
  int64_t filledUpTo = 0;
  int32_t nonZero = 0;
  const float* const mapData = map.ptr<float>();
  for (int y = window.y; y < window.y + window.height; ++y) {
    const int64_t first = y * width + window.x;
    const int64_t firstBlock = first / kBlock;
    const int64_t endBlock = (first + window.width - 1) / kBlock;
    const int64_t firstSlot = firstBlock <= previousBlock
                                  ? slotOfPrevious - (previousBlock - firstBlock)
                                  : slotOfPrevious + 1;
    const int64_t start = firstSlot * kBlock + first % kBlock;
    std::fill(packed + filledUpTo, packed + start, 0.0f);
    float* const destination = packed + start;
    const uint8_t* const maskRow = windowMask.ptr<uint8_t>(y - window.y);
    const float* const mapRow = mapData + first;
    int32_t rowNonZero = 0;
    for (int x = 0; x < window.width; ++x) {
      // The same single-precision product as multiplying a 0.0/1.0 float canvas by the map, and
      // counted as cv::countNonZero counts (a negative zero is zero).
      const float product = static_cast<float>(maskRow[x]) * mapRow[x];
      destination[x] = product;
      rowNonZero += product != 0.0f ? 1 : 0;
    }
    nonZero += rowNonZero;
    filledUpTo = start + window.width;
    if (endBlock > previousBlock) {
      slotOfPrevious = firstSlot + (endBlock - firstBlock);
      previousBlock = endBlock;
    }
  }
  std::fill(packed + filledUpTo, packed + length, 0.0f);

  const cv::Mat run = blocks_.colRange(0, static_cast<int>(length));
  result.sum = cv::sum(run)[0];
  result.nonZeroCount = nonZero;
  return result;
}

}  // namespace quorbel::semantic_seg
