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
  if (finite) {
    return;
  }
  const float* const values = map.ptr<float>();
  const int64_t total = static_cast<int64_t>(map.total());
  const int64_t fullBlocks = total / kBlock;
  for (int64_t block = 0; block < fullBlocks; ++block) {
    for (int64_t place = 0; place < kBlock; ++place) {
      if (!IsFinite(values[block * kBlock + place])) {
        nonFiniteAt_[static_cast<size_t>(place)].push_back(block);
      }
    }
  }
  for (int64_t i = fullBlocks * kBlock; i < total; ++i) {
    partialBlockNonFinite_ = partialBlockNonFinite_ || !IsFinite(values[i]);
    nonFiniteCount_ += IsFinite(values[i]) ? 0 : 1;
  }
  for (const std::vector<int64_t>& blocks : nonFiniteAt_) {
    nonFiniteCount_ += static_cast<int64_t>(blocks.size());
  }
  finite_ = nonFiniteCount_ == 0;
  for (const std::vector<int64_t>& blocks : nonFiniteAt_) {
    if (!blocks.empty()) {
      endBlocks_.push_back(blocks.front());
      endBlocks_.push_back(blocks.back());
    }
  }
  if (partialBlockNonFinite_) {
    endBlocks_.push_back(fullBlocks);
  }
  std::sort(endBlocks_.begin(), endBlocks_.end());
  endBlocks_.erase(std::unique(endBlocks_.begin(), endBlocks_.end()), endBlocks_.end());
}

void CanvasOrderSum::ListBlocks(const cv::Rect& window, const std::vector<RowExtent>& extents) {
  ranges_.clear();
  // Rows lie in increasing flat order, so the blocks of the rows' set pixels increase.
  const int64_t width = map_.cols;
  for (int y = window.y; y < window.y + window.height; ++y) {
    const RowExtent extent = extents[static_cast<size_t>(y - window.y)];
    if (extent.Empty()) {
      continue;
    }
    const int64_t first = y * width + window.x + extent.first;
    const int64_t firstBlock = first / kBlock;
    const int64_t lastBlock = (first + extent.last - extent.first) / kBlock;
    if (!ranges_.empty() && firstBlock <= ranges_.back().last + 1) {
      ranges_.back().last = std::max(ranges_.back().last, lastBlock);
    } else {
      ranges_.push_back({firstBlock, lastBlock, 0});
    }
  }
  if (!finite_) {
    AddNonFiniteBlocks();
  }
  int64_t slot = 0;
  for (BlockRange& range : ranges_) {
    range.slot = slot;
    slot += range.last - range.first + 1;
  }
}

bool CanvasOrderSum::InRanges(int64_t block) const {
  const auto range = std::lower_bound(ranges_.begin(), ranges_.end(), block,
                                      [](const BlockRange& r, int64_t b) { return r.last < b; });
  return range != ranges_.end() && range->first <= block;
}

void CanvasOrderSum::AddNonFiniteBlocks() {
  extraBlocks_.clear();
  // Mostly the region's blocks hold none of the map's first and last ones, which then serve.
  if (std::none_of(endBlocks_.begin(), endBlocks_.end(),
                   [this](int64_t b) { return InRanges(b); })) {
    extraBlocks_ = endBlocks_;
  } else {
    ListNonFiniteBlocksOutsideRanges();
  }
  MergeExtraBlocks();
}

void CanvasOrderSum::ListNonFiniteBlocksOutsideRanges() {
  for (const std::vector<int64_t>& blocks : nonFiniteAt_) {
    // Blocks inside the ranges are summed whole anyway; skipping them costs the ranges' blocks.
    const auto first =
        std::find_if_not(blocks.begin(), blocks.end(), [this](int64_t b) { return InRanges(b); });
    if (first == blocks.end()) {
      continue;
    }
    extraBlocks_.push_back(*first);
    extraBlocks_.push_back(*std::find_if_not(blocks.rbegin(), blocks.rend(),
                                             [this](int64_t b) { return InRanges(b); }));
  }
  const int64_t partialBlock = static_cast<int64_t>(map_.total()) / kBlock;
  if (partialBlockNonFinite_ && !InRanges(partialBlock)) {
    extraBlocks_.push_back(partialBlock);
  }
  std::sort(extraBlocks_.begin(), extraBlocks_.end());
  extraBlocks_.erase(std::unique(extraBlocks_.begin(), extraBlocks_.end()), extraBlocks_.end());
}

void CanvasOrderSum::MergeExtraBlocks() {
  if (extraBlocks_.empty()) {
    return;
  }
  std::vector<BlockRange>& merged = mergedRanges_;
  merged.clear();
  size_t next = 0;
  auto add = [&merged](int64_t first, int64_t last) {
    if (!merged.empty() && first <= merged.back().last + 1) {
      merged.back().last = std::max(merged.back().last, last);
    } else {
      merged.push_back({first, last, 0});
    }
  };
  for (const BlockRange& range : ranges_) {
    for (; next < extraBlocks_.size() && extraBlocks_[next] < range.first; ++next) {
      add(extraBlocks_[next], extraBlocks_[next]);
    }
    add(range.first, range.last);
  }
  for (; next < extraBlocks_.size(); ++next) {
    add(extraBlocks_[next], extraBlocks_[next]);
  }
  ranges_.swap(merged);
}

float* CanvasOrderSum::PackedRun(int64_t length) {
  if (blocks_.cols < length) {
    const int64_t capacity =
        std::min(static_cast<int64_t>(map_.total()), std::max(length, 2 * int64_t{blocks_.cols}));
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(float);
    if (ZeroedBytes::IsNeverReused(bytes)) {
      blocks_.release();
      largeBlocks_.Replace(bytes, bytes, true);
      blocks_ = cv::Mat(1, static_cast<int>(capacity), CV_32FC1, largeBlocks_.Data());
    } else {
      blocks_.create(1, static_cast<int>(capacity), CV_32FC1);
    }
  }
  return blocks_.ptr<float>();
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
  float* const packed = PackedRun(length);
  const float* const mapData = map_.ptr<float>();

  // One pass in canvas order over the listed blocks: each row's extent gets the mask's products,
  // and the rest of the blocks the products of a zero canvas with the map (a zero for a finite
  // value, a NaN otherwise), which the canvas holds there too. Non-zero products are counted as
  // cv::countNonZero counts them (a NaN is not zero, -0 is); the blocks left out hold a NaN
  // product for each value that is not finite there, counted as those of the whole map less
  // those of the listed blocks. The pass writes every place of the packed run once, in order, so
  // the run needs no clearing before it or after it.
  int32_t nonZero = 0;
  int64_t listedNonFinite = 0;
  size_t rangeIndex = 0;
  int64_t written = ranges_[0].first * kBlock;  // canvas index up to which the range is written
  auto slotOf = [&](int64_t index) {
    const BlockRange& range = ranges_[rangeIndex];
    return packed + range.slot * kBlock + (index - range.first * kBlock);
  };
  auto writeBackground = [&](int64_t end) {
    float* const destination = slotOf(written);
    if (finite_) {
      // Over finite values only: a +0 adds and counts as the canvas's +0 and -0 do.
      std::fill(destination, destination + (end - written), 0.0f);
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
    listedNonFinite += count;  // each a NaN product of a value that is not finite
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
    if (!finite_) {
      listedNonFinite +=
          std::count_if(mapRow, mapRow + spanLength, [](float value) { return !IsFinite(value); });
    }
  }
  while (rangeIndex < ranges_.size()) {
    nextRange();
  }

  const cv::Mat run = blocks_.colRange(0, static_cast<int>(length));
  result.sum = cv::sum(run)[0];
  result.nonZeroCount = nonZero + static_cast<int32_t>(nonFiniteCount_ - listedNonFinite);
  return result;
}

}  // namespace quorbel::semantic_seg
