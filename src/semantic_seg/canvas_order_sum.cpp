#include "semantic_seg/canvas_order_sum.hpp"

#include <algorithm>
#include <cstdint>

namespace quorbel::semantic_seg {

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
