#include "tracing/border_marks.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quorbel::tracing {

void BorderMarks::Clear(size_t distance) {
  if (rows_.empty() || distance > rowMask_) {
    rows_.assign(RingSize(distance), kNoMarks);
    rowMask_ = rows_.size() - 1;
  } else {
    std::fill(rows_.begin(), rows_.end(), kNoMarks);
  }
  chunkNext_.clear();
  freeChunk_ = kNoChunk;
  rowBase_ = 0;
}

// A chunk that ends a chain: a freed one if any, else a new one from the pool.
uint32_t BorderMarks::TakeChunk() {
  uint32_t chunk = freeChunk_;
  if (chunk != kNoChunk) {
    freeChunk_ = chunkNext_[chunk];
  } else {
    if (chunkNext_.size() >= kNoChunk - 1) {
      throw std::length_error("too many border steps to keep");
    }
    chunk = static_cast<uint32_t>(chunkNext_.size());
    chunkNext_.push_back(kNoChunk);
    if (chunkMarks_.size() < chunkNext_.size() * kChunkMarks) {
      chunkMarks_.resize(2 * chunkNext_.size() * kChunkMarks);
    }
  }
  chunkNext_[chunk] = kNoChunk;
  return chunk;
}

// The ring's next size for a mark `distance` rows below the scan: a power of two above it, and
// no smaller than the ring.
size_t BorderMarks::RingSize(size_t distance) const {
  size_t size = std::max<size_t>(rows_.size(), 16);
  while (size <= distance) {
    size *= 2;
  }
  return size;
}

void BorderMarks::GrowRows(size_t distance) {
  const size_t size = RingSize(distance);
  std::vector<RowMarks> grown(size, kNoMarks);
  for (size_t row = 0; row < rows_.size(); ++row) {
    const size_t absolute = static_cast<size_t>(rowBase_) + row;
    grown[absolute & (size - 1)] = rows_[absolute & (rows_.size() - 1)];
  }
  rows_ = std::move(grown);
  rowMask_ = size - 1;
}

void BorderMarks::TakeChunks(RowMarks& row, std::vector<BorderMark>& marks) {
  marks.resize(row.count);
  BorderMark* to = marks.data();
  for (uint32_t chunk = row.slots[0]; chunk != row.slots[1]; chunk = chunkNext_[chunk]) {
    std::memcpy(to, chunkMarks_.data() + static_cast<size_t>(chunk) * kChunkMarks,
                sizeof(BorderMark) * kChunkMarks);
    to += kChunkMarks;
  }
  std::memcpy(to, chunkMarks_.data() + static_cast<size_t>(row.slots[1]) * kChunkMarks,
              sizeof(BorderMark) * static_cast<size_t>(marks.data() + marks.size() - to));
  chunkNext_[row.slots[1]] = freeChunk_;
  freeChunk_ = row.slots[0];
  row = kNoMarks;
}

}  // namespace quorbel::tracing
