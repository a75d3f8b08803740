// The tracer's store of pending marks: the marks that followed borders leave on rows the raster
// scan has yet to reach, kept per row in a ring of rows that spans the rows from the scan to the
// lowest pending mark, a row's first three in its ring entry and the rest in chunks of one pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorbel::tracing {

// A pending mark: the column of a pixel a border visited, and whether the border found the
// pixel's right neighbour to be background. 4 bytes, since the marks of a long border are written
// and read once each.
struct BorderMark {
  uint32_t bits;  // the column in the low 31 bits, the right-is-background mark in bit 31

  int X() const { return static_cast<int>(bits & 0x7fffffffu); }
  bool RightIsBackground() const { return (bits >> 31) != 0; }
};

class BorderMarks {
 public:
  // The pending marks of one row, in the order pushed: `count` marks, held in `slots` while there
  // are at most kInlineMarks, and otherwise in a chain of chunks of kChunkMarks marks from chunk
  // slots[0] to chunk slots[1], every one full but the last, which has room for one more. Most
  // rows a border crosses hold one or two marks, which then take no chunk.
  struct RowMarks {
    uint32_t count;
    uint32_t slots[3];
  };
  static constexpr uint32_t kInlineMarks = 3;
  static constexpr uint32_t kChunkMarks = 16;

  // Empties the ring and the pool, keeping their memory, with a ring of more than `distance` rows
  // (at least one): a ring too small is replaced by a clear one of the size, not grown and
  // cleared.
  void Clear(size_t distance);

  // The marks of row y, which the scan reaches now: only rows from y on may get marks after this.
  RowMarks& StartRow(int y) {
    rowBase_ = y;
    return rows_[static_cast<size_t>(y) & rowMask_];
  }

  // Writes `mark` to row y's pending marks (y at or below the row last started), keeping it only
  // when `kept`: a border step writes its mark either way, which spares a branch on the turn
  // taken. A row in chunks always has room in its last chunk. More than 2^32 - 2 chunks at once,
  // or 2^32 - 16 marks on one row, raise std::length_error.
  void Push(int y, BorderMark mark, bool kept) {
    const size_t distance = static_cast<size_t>(y - rowBase_);
    if (distance > rowMask_) {
      GrowRows(distance);
    }
    RowMarks& row = rows_[static_cast<size_t>(y) & rowMask_];
    if (row.count < kInlineMarks) {
      row.slots[row.count] = mark.bits;
      row.count += static_cast<uint32_t>(kept);
    } else if (row.count > kInlineMarks) {
      chunkMarks_[static_cast<size_t>(row.slots[1]) * kChunkMarks + row.count % kChunkMarks] = mark;
      row.count += static_cast<uint32_t>(kept);
      if (kept && row.count % kChunkMarks == 0) {
        ExtendChain(row);
      }
    } else if (kept) {
      MoveInlineMarksToChunk(row, mark);
    }
  }

  // Moves the marks of a row that holds at most kInlineMarks to `marks`, sorted on x, and returns
  // their count. The order among marks at one pixel does not matter.
  static uint32_t TakeInline(RowMarks& row, BorderMark* marks) {
    const uint32_t count = row.count;
    for (uint32_t i = 0; i < kInlineMarks; ++i) {
      marks[i] = BorderMark{row.slots[i]};
    }
    row = kNoMarks;
    const auto order = [](BorderMark& a, BorderMark& b) {
      if (b.X() < a.X()) {
        std::swap(a, b);
      }
    };
    static_assert(kInlineMarks == 3, "three compare-and-swaps sort the inline marks");
    if (count >= 2) {
      order(marks[0], marks[1]);
    }
    if (count == 3) {
      order(marks[1], marks[2]);
      order(marks[0], marks[1]);
    }
    return count;
  }

  // Moves the marks of a row in chunks to `marks`, in the order pushed, and frees the chunks.
  void TakeChunks(RowMarks& row, std::vector<BorderMark>& marks);

 private:
  static constexpr uint32_t kNoChunk = UINT32_MAX;
  static constexpr RowMarks kNoMarks = {0, {0, 0, 0}};

  void MoveInlineMarksToChunk(RowMarks& row, BorderMark mark);
  void ExtendChain(RowMarks& row);
  uint32_t TakeChunk();
  size_t RingSize(size_t distance) const;
  void GrowRows(size_t distance);

  // Pending marks of rows rowBase_ and below: the row y's in rows_[y & rowMask_], a chunk c
  // at chunkMarks_[c * kChunkMarks] and followed by chunkNext_[c], for the chunkNext_.size()
  // chunks in use (chunkMarks_ may hold more). The chunks of a taken row go to the chain at
  // freeChunk_, so that a call allocates rarely.
  std::vector<RowMarks> rows_;
  size_t rowMask_ = 0;
  std::vector<BorderMark> chunkMarks_;
  std::vector<uint32_t> chunkNext_;
  uint32_t freeChunk_ = kNoChunk;
  int rowBase_ = 0;
};

// The push's two slower steps, inline as the push is: taken every few marks, a call would cost
// about what they do.

// Moves the kInlineMarks marks of a row to a chunk, followed by `mark`.
inline void BorderMarks::MoveInlineMarksToChunk(RowMarks& row, BorderMark mark) {
  const uint32_t chunk = TakeChunk();
  BorderMark* marks = chunkMarks_.data() + static_cast<size_t>(chunk) * kChunkMarks;
  for (uint32_t i = 0; i < kInlineMarks; ++i) {
    marks[i] = BorderMark{row.slots[i]};
  }
  marks[kInlineMarks] = mark;
  row.slots[0] = chunk;
  row.slots[1] = chunk;
  row.count = kInlineMarks + 1;
}

// Adds an empty chunk to the chain of a row whose last chunk is full.
inline void BorderMarks::ExtendChain(RowMarks& row) {
  if (row.count > UINT32_MAX - kChunkMarks) {
    throw std::length_error("too many border steps to keep");
  }
  const uint32_t chunk = TakeChunk();
  chunkNext_[row.slots[1]] = chunk;
  row.slots[1] = chunk;
}

}  // namespace quorbel::tracing
