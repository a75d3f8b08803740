#include "semantic_seg/canvas_order_sum.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quorbel::semantic_seg {
namespace {

constexpr uint32_t kExponentBits = 0x7F800000u;  // all set: an infinity or a NaN

bool IsFinite(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & kExponentBits) != kExponentBits;
}

// The flat index of the blocks of `map` that hold a value that is not finite, in increasing order.
std::vector<int64_t> NonFiniteBlocks(const cv::Mat& map) {
  std::vector<int64_t> blocks;
  const float* const values = map.ptr<float>();
  const int64_t total = static_cast<int64_t>(map.total());
  for (int64_t start = 0; start < total; start += CanvasOrderSum::kBlock) {
    const int64_t end = std::min(total, start + CanvasOrderSum::kBlock);
    bool finite = true;
    for (int64_t i = start; i < end; ++i) {
      finite = finite && IsFinite(values[i]);
    }
    if (!finite) {
      blocks.push_back(start / CanvasOrderSum::kBlock);
    }
  }
  return blocks;
}

// Asks for the cache line at `address` ahead of its use, where the compiler offers a way.
void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

}  // namespace

CanvasOrderSum::CanvasOrderSum(const cv::Mat& map, bool finite) : map_(map) {
  CV_Assert(map.type() == CV_32FC1 && map.isContinuous());
  if (!finite) {
    nonFiniteBlocks_ = NonFiniteBlocks(map);
  }
}

void CanvasOrderSum::ListBlocks(const cv::Rect& window, const std::vector<RowExtent>& extents) {
  ranges_.clear();
  auto add = [this](int64_t first, int64_t last) {
    if (!ranges_.empty() && first <= ranges_.back().last + 1) {
      ranges_.back().last = std::max(ranges_.back().last, last);
    } else {
      ranges_.push_back({first, last, 0});
    }
  };
  // Rows lie in increasing flat order, so the first blocks of the rows' set pixels increase, and
  // the non-finite blocks before each row's first block are added before it.
  const int64_t width = map_.cols;
  size_t next = 0;
  for (int y = window.y; y < window.y + window.height; ++y) {
    const RowExtent extent = extents[static_cast<size_t>(y - window.y)];
    if (extent.Empty()) {
      continue;
    }
    const int64_t first = y * width + window.x + extent.first;
    const int64_t firstBlock = first / kBlock;
    for (; next < nonFiniteBlocks_.size() && nonFiniteBlocks_[next] < firstBlock; ++next) {
      add(nonFiniteBlocks_[next], nonFiniteBlocks_[next]);
    }
    add(firstBlock, (first + extent.last - extent.first) / kBlock);
  }
  for (; next < nonFiniteBlocks_.size(); ++next) {
    add(nonFiniteBlocks_[next], nonFiniteBlocks_[next]);
  }
  int64_t slot = 0;
  for (BlockRange& range : ranges_) {
    range.slot = slot;
    slot += range.last - range.first + 1;
  }
}

// Zeroes what the pass wrote into the packed run: the extents' products, or the whole run when
// the background held NaN products too.
void CanvasOrderSum::ClearPackedRun(int64_t length) {
  float* const packed = blocks_.ptr<float>();
  if (nonFiniteBlocks_.empty()) {
    for (const ExtentSlot& slot : extentSlots_) {
      std::fill(packed + slot.start, packed + slot.start + slot.length, 0.0f);
    }
  } else {
    std::fill(packed, packed + length, 0.0f);
  }
  extentSlots_.clear();
}

ProductSum CanvasOrderSum::SumProducts(const cv::Mat& windowMask, const cv::Rect& window,
                                       const std::vector<RowExtent>& extents) {
  CV_Assert(windowMask.type() == CV_8UC1 && windowMask.size() == window.size());
  CV_Assert(extents.size() == static_cast<size_t>(window.height));
  CV_Assert((window & cv::Rect(0, 0, map_.cols, map_.rows)) == window);
  ProductSum result;
  if (window.empty()) {
    return result;
  }
  ListBlocks(window, extents);
  if (ranges_.empty()) {
    return result;  // zeros only: the canvas sums to +0
  }
  const int64_t total = static_cast<int64_t>(map_.total());
  const BlockRange& lastRange = ranges_.back();
  // The canvas's own partial last block keeps its real length.
  const int64_t length =
      std::min(total - lastRange.first * kBlock, (lastRange.last - lastRange.first + 1) * kBlock) +
      lastRange.slot * kBlock;
  if (blocks_.cols < length) {
    const int64_t capacity = std::min(total, std::max(length, 2 * int64_t{blocks_.cols}));
    blocks_ = cv::Mat::zeros(1, static_cast<int>(capacity), CV_32FC1);
  }
  float* const packed = blocks_.ptr<float>();
  const float* const mapData = map_.ptr<float>();

  // One pass in canvas order over the listed blocks: each row's extent gets the mask's products,
  // and the rest of the blocks the products of a zero canvas with the map (a zero for a finite
  // value, a NaN otherwise), which the canvas holds there too. Non-zero products are counted as
  // cv::countNonZero counts them (a NaN is not zero, -0 is). The packed run is all +0 before the
  // pass and again after it, so over a map of finite values only the extents are written.
  int32_t nonZero = 0;
  size_t rangeIndex = 0;
  int64_t written = ranges_[0].first * kBlock;  // canvas index up to which the range is written
  auto slotOf = [&](int64_t index) {
    const BlockRange& range = ranges_[rangeIndex];
    return packed + range.slot * kBlock + (index - range.first * kBlock);
  };
  auto writeBackground = [&](int64_t end) {
    float* const destination = slotOf(written);
    if (nonFiniteBlocks_.empty()) {
      // Over finite values only: the run's +0 adds and counts as the canvas's +0 and -0 do.
      written = end;
      return;
    }
    int32_t count = 0;
    for (int64_t i = 0; i < end - written; ++i) {
      const float product = 0.0f * mapData[written + i];
      destination[i] = product;
      count += product != 0.0f ? 1 : 0;
    }
    nonZero += count;
    written = end;
  };
  auto rangeEnd = [&] { return std::min(total, (ranges_[rangeIndex].last + 1) * kBlock); };
  auto nextRange = [&] {
    writeBackground(rangeEnd());
    ++rangeIndex;
    written = rangeIndex < ranges_.size() ? ranges_[rangeIndex].first * kBlock : written;
  };
  const int64_t width = map_.cols;
  for (int y = window.y; y < window.y + window.height; ++y) {
    const RowExtent extent = extents[static_cast<size_t>(y - window.y)];
    // The rows of a thin region lie far apart on the map: their values are asked for early.
    constexpr int kRowsAhead = 8;
    if (y + kRowsAhead < window.y + window.height) {
      const RowExtent ahead = extents[static_cast<size_t>(y + kRowsAhead - window.y)];
      Prefetch(mapData + (y + kRowsAhead) * width + window.x + std::max(ahead.first, 0));
    }
    if (extent.Empty()) {
      continue;
    }
    const int64_t first = y * width + window.x + extent.first;
    while (ranges_[rangeIndex].last < first / kBlock) {
      nextRange();
    }
    writeBackground(first);
    float* const destination = slotOf(first);
    const uint8_t* const maskRow = windowMask.ptr<uint8_t>(y - window.y) + extent.first;
    const float* const mapRow = mapData + first;
    const int spanLength = extent.last - extent.first + 1;
    int32_t count = 0;
    for (int x = 0; x < spanLength; ++x) {
      // The same single-precision product as multiplying a 0.0/1.0 float canvas by the map.
      const float product = static_cast<float>(maskRow[x]) * mapRow[x];
      destination[x] = product;
      count += product != 0.0f ? 1 : 0;
    }
    nonZero += count;
    written = first + spanLength;
    if (nonFiniteBlocks_.empty()) {
      // Filled in place: a slot built aside and copied in whole is read back before its two
      // fields' stores have landed, which stalls a pass of short extents.
      ExtentSlot& slot = extentSlots_.emplace_back();
      slot.start = destination - packed;
      slot.length = spanLength;
    }
  }
  while (rangeIndex < ranges_.size()) {
    nextRange();
  }

  const cv::Mat run = blocks_.colRange(0, static_cast<int>(length));
  result.sum = cv::sum(run)[0];
  result.nonZeroCount = nonZero;
  ClearPackedRun(length);
  return result;
}

}  // namespace quorbel::semantic_seg
