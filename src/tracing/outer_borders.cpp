#include "tracing/outer_borders.hpp"

#include <algorithm>

#include "bits/bit_scan.hpp"
#include "tracing/byte_scan.hpp"

namespace quorbel::tracing {

namespace {

// OpenCV's chain codes: 0 is right, 2 up, 4 left, 6 down; a higher code turns anticlockwise.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// A row's mark bytes: kMarked where a pixel is marked, with kRight set where one of its marks is
// right-is-background (the sign bit, so that a block of them gives its right marks at once).
constexpr uint8_t kMarked = 0x01;
constexpr uint8_t kRight = 0x80;
// The mark byte of a mark, without a branch on its kind.
template <typename Mark>
uint8_t MarkByte(const Mark& mark) {
  return static_cast<uint8_t>(kMarked | static_cast<unsigned>(mark.RightIsBackground()) << 7);
}
static_assert(kRight == 1u << 7, "MarkByte shifts the right-is-background mark to kRight");

// The mark bytes are read in blocks of 64 columns, so the span is followed by one block of zeros.
constexpr int kBlock = 64;
// A row's marks are read through mark bytes when there are at least this many, lying closer than
// kDenseSpacing columns apart on average.
constexpr size_t kDenseMarks = 8;
constexpr size_t kDenseSpacing = 64;

// What a border step leaves at the pixel it turns on, by the code pointing back at the pixel it
// came from (`from`) and the code it leaves along: whether it keeps a mark, and the
// right-is-background bit of the mark (bit 31, as in BorderMark).
struct StepMark {
  uint32_t keeps;
  uint32_t rightBit;
};

constexpr StepMark StepMarkOf(int from, int code) {
  // A step entering from one neighbour on the row and leaving for the other keeps none; the turn
  // from `from` anticlockwise to `code` looked at code 0, the right neighbour, and passed it as
  // background when it wrapped past it.
  const bool alongRow = (from ^ code) == 4 && (from & 3) == 0;
  const bool passesRight = 1 <= code && code <= from;
  return StepMark{alongRow ? 0u : 1u, passesRight ? 1u << 31 : 0u};
}

struct StepMarks {
  StepMark entries[64];
};

constexpr StepMarks MakeStepMarks() {
  StepMarks marks{};
  for (int from = 0; from < 8; ++from) {
    for (int code = 0; code < 8; ++code) {
      marks.entries[from * 8 + code] = StepMarkOf(from, code);
    }
  }
  return marks;
}

constexpr StepMarks kStepMarks = MakeStepMarks();

// Orders the marks ahead of the scan as a min-heap on x.
struct FartherRight {
  template <typename Mark>
  bool operator()(const Mark& a, const Mark& b) const {
    return a.X() > b.X();
  }
};

// Reads the 8 neighbours of one pixel, treating everything beyond the window as background; a
// pixel away from the window's edges is read through fixed offsets.
class Neighbourhood {
 public:
  explicit Neighbourhood(const ByteWindow& image)
      : data_(image.data), stride_(image.stride), width_(image.width), height_(image.height) {
    for (int code = 0; code < 16; ++code) {
      offsets_[code] = kStepY[code & 7] * image.stride + kStepX[code & 7];
    }
  }

  const uint8_t* At(int x, int y) const { return data_ + y * stride_ + x; }

  // The pixel one step from `pixel` along `code`.
  const uint8_t* Step(const uint8_t* pixel, int code) const { return pixel + offsets_[code]; }

  // The first code after `from`, anticlockwise, of a foreground neighbour of (x, y), found at
  // `pixel`, whose neighbour at `from` is foreground.
  int NextAnticlockwise(const uint8_t* pixel, int x, int y, int from) const {
    int code = from;
    if (static_cast<unsigned>(x - 1) < static_cast<unsigned>(width_ - 2) &&
        static_cast<unsigned>(y - 1) < static_cast<unsigned>(height_ - 2)) {
      do {
        ++code;
      } while (pixel[offsets_[code]] == 0);
    } else {
      do {
        ++code;
      } while (!IsForegroundNearEdge(pixel, x, y, code & 7));
    }
    return code & 7;
  }

  bool IsForegroundNearEdge(const uint8_t* pixel, int x, int y, int code) const {
    return static_cast<unsigned>(x + kStepX[code]) < static_cast<unsigned>(width_) &&
           static_cast<unsigned>(y + kStepY[code]) < static_cast<unsigned>(height_) &&
           pixel[offsets_[code]] != 0;
  }

 private:
  const uint8_t* data_;
  ptrdiff_t stride_;
  int width_;
  int height_;
  // Twice round, so that a turn reads offsets_[code] without wrapping the code.
  ptrdiff_t offsets_[16];
};

}  // namespace

ByteWindow WindowOf(const cv::Mat& image) {
  CV_Assert(image.type() == CV_8UC1);
  return ByteWindow{image.data, static_cast<ptrdiff_t>(image.step[0]), image.cols, image.rows};
}

// Empties the marks, keeping their memory, with a ring of more than `distance` rows.
void OuterBorderTracer::ClearMarks(size_t distance) {
  marks_.Clear(distance);
  rowAhead_.clear();
}

void OuterBorderTracer::PushMarkAhead(Mark mark) {
  rowAhead_.push_back(mark);
  std::push_heap(rowAhead_.begin(), rowAhead_.end(), FartherRight{});
}

// Whether the sorted marks [marks, marks + count) mark every column of `extent`, where a row's
// foreground lies, as on a tall region one or two pixels wide: the scan then meets no unmarked
// foreground pixel, so it starts no border there and need not pass the marks.
bool OuterBorderTracer::MarkEveryColumn(const Mark* marks, uint32_t count, RowExtent extent) {
  if (count == 0 || marks[0].X() > extent.first || marks[count - 1].X() < extent.last) {
    return false;
  }
  for (uint32_t i = 1; i < count; ++i) {
    if (marks[i].X() - marks[i - 1].X() > 1) {
      return false;
    }
  }
  return true;
}

// Sorts a row's marks on x; the marks of one border often come in order or in reverse order.
void OuterBorderTracer::SortByX(std::vector<Mark>& marks) {
  const auto leftOf = [](const Mark& a, const Mark& b) { return a.X() < b.X(); };
  if (std::is_sorted(marks.begin(), marks.end(), leftOf)) {
    return;
  }
  // Marks come in the order the borders left them, which along one border is often the order of
  // x or its reverse. The order among marks at one pixel does not matter.
  if (std::is_sorted(marks.rbegin(), marks.rend(), leftOf)) {
    std::reverse(marks.begin(), marks.end());
    return;
  }
  std::sort(marks.begin(), marks.end(), leftOf);
}

// icvFetchContour for an outer border (is_hole 0) from `start`, whose left neighbour is
// background. Appends the points to `border` and records the marks the steps leave. Returns
// whether the start pixel ends with the right-is-background mark.
bool OuterBorderTracer::Follow(const ByteWindow& image, Start start, cv::Point offset,
                               ContourPoints points, Contour& border) {
  const Neighbourhood around(image);
  const uint8_t* pixel = around.At(start.x, start.y);
  // The second pixel: clockwise from the left neighbour, which is background.
  int code = 4;
  do {
    code = (code - 1) & 7;
  } while (code != 4 && !around.IsForegroundNearEdge(pixel, start.x, start.y, code));
  if (code == 4) {  // a single pixel
    border.push_back(cv::Point(start.x + offset.x, start.y + offset.y));
    return true;
  }
  // The border closes when its second pixel steps back to the start.
  const uint8_t* const second = around.Step(pixel, code);
  const int closingCode = code ^ 4;
  const bool every = points == ContourPoints::kEvery;
  bool startMark = false;
  int x = start.x;
  int y = start.y;
  int previousCode = code ^ 4;
  for (;;) {
    // Anticlockwise from the pixel this one was reached from, to the next border pixel.
    const int from = code;
    code = around.NextAnticlockwise(pixel, x, y, from);
    // A pixel entered from one neighbour on its row and left for the other lies inside a run,
    // so it is not a start, and the scan meets the mark of a pixel to its right after it (of
    // the right neighbour, or of the pixel the border came from): its mark is never read.
    const StepMark leaves = kStepMarks.entries[from * 8 + code];
    const bool kept = leaves.keeps != 0;
    const Mark mark{static_cast<uint32_t>(x) | leaves.rightBit};
    if (y > start.y) {
      marks_.Push(y, mark, kept);
    } else if (y == start.y && kept) {
      // The scan is on the start's row: a mark to its right waits in the heap, and the start
      // pixel's own is what the scan reads next.
      if (x > start.x) {
        PushMarkAhead(mark);
      } else if (x == start.x) {
        startMark = startMark || mark.RightIsBackground();
      }
    }
    if (every || code != previousCode) {
      border.push_back(cv::Point(x + offset.x, y + offset.y));
      previousCode = code;
    }
    if (pixel == second && code == closingCode) {
      break;
    }
    pixel = around.Step(pixel, code);
    x += kStepX[code];
    y += kStepY[code];
    code ^= 4;
  }
  return startMark;
}

// Scans the row from scan.x up to `until` over its sorted marks [marks, marksEnd) (all before
// `until`) and the marks ahead below `until`: after a right-is-background mark, or before the
// first mark, it looks for a border to follow up to the next mark; after a plain mark it is
// inside an outer border and goes straight to the next mark. A run start at a mark is marked, so
// it starts nothing. While the scan looks, the first foreground pixel it meets is a run start: a
// pixel whose right neighbour is foreground never turns the scan to looking, neither by its marks
// nor as a start, so the scan stops looking at the first pixel of a run (docs/internals.md, "The
// outer-border tracer", has the proof).
template <typename OnBorder>
void OuterBorderTracer::ScanSortedMarks(RowScan& scan, const Mark* marks, const Mark* marksEnd,
                                        int until, OnBorder&& onBorder) {
  for (;;) {
    int markX = marks != marksEnd ? marks->X() : until;
    if (!rowAhead_.empty() && rowAhead_.front().X() < markX) {
      markX = rowAhead_.front().X();
    }
    // The pixels outside the row's foreground are not read.
    const int from = std::max(scan.x, scan.foregroundFirst);
    const int end = std::min(markX, scan.foregroundEnd);
    if (scan.looking && from < end) {
      const int found = FirstForeground(scan.pixels, scan.width, from, end);
      if (found < end) {
        scan.looking = onBorder(Start{found, scan.y});
        scan.x = found + 1;
        continue;
      }
    }
    if (markX == until) {
      scan.x = until;
      return;
    }
    // The marks at one pixel combine: the right-is-background mark is kept.
    bool rightIsBackground = false;
    for (; marks != marksEnd && marks->X() == markX; ++marks) {
      rightIsBackground = rightIsBackground || marks->RightIsBackground();
    }
    while (!rowAhead_.empty() && rowAhead_.front().X() == markX) {
      rightIsBackground = rightIsBackground || rowAhead_.front().RightIsBackground();
      std::pop_heap(rowAhead_.begin(), rowAhead_.end(), FartherRight{});
      rowAhead_.pop_back();
    }
    scan.looking = rightIsBackground;
    scan.x = markX + 1;
  }
}

// Moves the marks ahead of the scan that lie before `end` into the mark bytes of columns
// [first, end).
void OuterBorderTracer::MoveMarksAheadToBytes(int first, int end) {
  while (!rowAhead_.empty() && rowAhead_.front().X() < end) {
    const Mark mark = rowAhead_.front();
    rowSpan_[static_cast<size_t>(mark.X() - first)] |= MarkByte(mark);
    std::pop_heap(rowAhead_.begin(), rowAhead_.end(), FartherRight{});
    rowAhead_.pop_back();
  }
}

// Writes the row's marks to mark bytes for columns [first, end): every marked byte, then the
// right-is-background ones over them, so that no byte is read back while they are written (the
// second write of a plain mark goes nowhere).
void OuterBorderTracer::WriteMarkBytes(int first, int end) {
  rowSpan_.assign(static_cast<size_t>(end - first) + kBlock, 0);
  uint8_t* const bytes = rowSpan_.data();
  for (const Mark& mark : row_) {
    bytes[mark.X() - first] = kMarked;
  }
  uint8_t nowhere = 0;
  for (const Mark& mark : row_) {
    *(mark.RightIsBackground() ? bytes + (mark.X() - first) : &nowhere) = kMarked | kRight;
  }
}

// The scan of ScanSortedMarks over columns [scan.x, end) whose marks are the mark bytes of
// columns [first, end), 64 columns at a time: the first unmarked foreground pixel of a block
// where the scan looks is found at once.
template <typename OnBorder>
void OuterBorderTracer::ScanMarkBytes(RowScan& scan, int first, int end, OnBorder&& onBorder) {
  MoveMarksAheadToBytes(first, end);
  const uint8_t* const pixels = scan.pixels;
  const uint8_t* const marks = rowSpan_.data();
  while (scan.x < end) {
    const int x = scan.x;
    const int count = std::min(kBlock, end - x);
    const uint64_t set =
        Mask64([&](int at) { return RowNonZero16(pixels, scan.width, at); }, x, count);
    const uint64_t marked =
        Mask64([&](int at) { return NonZeroByteMask16(marks + (at - first)); }, x, count);
    const uint64_t right =
        Mask64([&](int at) { return SignBitMask16(marks + (at - first)); }, x, count);
    const uint64_t borders = set & ~marked & LookingBits(marked, right, scan.looking);
    if (borders != 0) {
      const int found = x + LowestBit(borders);
      scan.looking = onBorder(Start{found, scan.y});
      scan.x = found + 1;
      MoveMarksAheadToBytes(first, end);
      continue;
    }
    if (marked != 0) {
      scan.looking = ((right >> HighestBit(marked)) & 1) != 0;
    }
    scan.x = x + count;
  }
}

// Row y of cvFindNextContour's raster scan in mode 0 (external borders only), whose foreground
// lies within `extent`. A row with many marks close together is scanned over its mark bytes, any
// other over its sorted marks.
template <typename OnBorder>
void OuterBorderTracer::ScanRow(const ByteWindow& image, int y, RowExtent extent,
                                OnBorder& onBorder) {
  RowScan scan{
      image.data + y * image.stride, image.width, extent.first, extent.last + 1, y, 0, true};
  BorderMarks::RowMarks& row = marks_.StartRow(y);
  if (row.count <= BorderMarks::kInlineMarks) {
    // Most rows a border crosses: their few marks sorted where they are, without a list.
    Mark marks[BorderMarks::kInlineMarks];
    const uint32_t count = BorderMarks::TakeInline(row, marks);
    if (!MarkEveryColumn(marks, count, extent)) {
      ScanSortedMarks(scan, marks, marks + count, image.width, onBorder);
    }
    return;
  }
  marks_.TakeChunks(row, row_);
  if (row_.size() >= kDenseMarks) {
    int first = row_.front().X();
    int last = first;
    for (const Mark& mark : row_) {
      first = std::min(first, mark.X());
      last = std::max(last, mark.X());
    }
    const int end = last + 1;
    if (static_cast<size_t>(end - first) <= kDenseSpacing * row_.size()) {
      WriteMarkBytes(first, end);
      ScanSortedMarks(scan, nullptr, nullptr, first, onBorder);
      ScanMarkBytes(scan, first, end, onBorder);
      ScanSortedMarks(scan, nullptr, nullptr, image.width, onBorder);
      return;
    }
  }
  SortByX(row_);
  ScanSortedMarks(scan, row_.data(), row_.data() + row_.size(), image.width, onBorder);
}

// The raster scan over every row of the window: calls onBorder(start) for every border that
// OpenCV follows, in the order it follows them, after its marks are recorded.
template <typename OnBorder>
void OuterBorderTracer::Search(const ByteWindow& image, OnBorder&& onBorder) {
  ClearMarks(0);
  for (int y = 0; y < image.height; ++y) {
    ScanRow(image, y, RowExtent{0, image.width - 1}, onBorder);
  }
}

// The same scan over the rows that have an extent, reading the pixels of the extent only. A row
// without foreground holds no marks, so it needs no scan. The borders pass each row from the
// first with an extent to the last (`rows`) about twice, and a border may leave marks on all of
// them before the scan reaches the second: a ring of rows for them all is taken at once rather
// than by doubling. Such rows mostly keep their marks inline.
template <typename OnBorder>
void OuterBorderTracer::SearchExtents(const ByteWindow& image,
                                      const std::vector<RowExtent>& extents, RowRange rows,
                                      OnBorder&& onBorder) {
  CV_Assert(extents.size() == static_cast<size_t>(image.height));
  ClearMarks(static_cast<size_t>(std::max(rows.end - rows.first - 1, 0)));
  for (int y = rows.first; y < rows.end; ++y) {
    const RowExtent extent = extents[static_cast<size_t>(y)];
    if (!extent.Empty()) {
      ScanRow(image, y, extent, onBorder);
    }
  }
}

void OuterBorderTracer::FindAll(const ByteWindow& image, cv::Point offset, ContourPoints points,
                                ContourList& borders) {
  size_t count = 0;
  Search(image, [&](Start start) {
    if (count == borders.size()) {
      borders.emplace_back();
    }
    Contour& border = borders[count++];
    border.clear();
    return Follow(image, start, offset, points, border);
  });
  borders.resize(count);
  std::reverse(borders.begin(), borders.end());
}

// The first contour cv::findContours lists is the border it follows last: every border the search
// finds is followed with its points, each over the one before.
template <typename SearchBorders>
bool OuterBorderTracer::FollowLast(const ByteWindow& image, cv::Point offset, ContourPoints points,
                                   Contour& border, SearchBorders&& search) {
  bool found = false;
  border.clear();
  search([&](Start start) {
    found = true;
    border.clear();
    return Follow(image, start, offset, points, border);
  });
  return found;
}

bool OuterBorderTracer::FindFirst(const ByteWindow& image, cv::Point offset, ContourPoints points,
                                  Contour& border) {
  return FollowLast(image, offset, points, border,
                    [&](auto&& onBorder) { Search(image, onBorder); });
}

bool OuterBorderTracer::FindFirstInExtents(const ByteWindow& image,
                                           const std::vector<RowExtent>& extents, cv::Point offset,
                                           ContourPoints points, Contour& border) {
  const auto holds = [](RowExtent extent) { return !extent.Empty(); };
  const auto first = std::find_if(extents.begin(), extents.end(), holds);
  const auto last = std::find_if(extents.rbegin(), std::make_reverse_iterator(first), holds);
  const RowRange rows{static_cast<int>(first - extents.begin()),
                      static_cast<int>(last.base() - extents.begin())};
  // Room for two points per row, as the borders pass each row about twice.
  border.reserve(2 * static_cast<size_t>(rows.end - rows.first));
  return FollowLast(image, offset, points, border,
                    [&](auto&& onBorder) { SearchExtents(image, extents, rows, onBorder); });
}

}  // namespace quorbel::tracing
