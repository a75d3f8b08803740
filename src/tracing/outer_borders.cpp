#include "tracing/outer_borders.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUORBEL_TRACING_SSE2 1
#endif

#include "morphology/lowest_bit.hpp"

namespace quorbel::tracing {

namespace {

// OpenCV's chain codes: 0 is right, 2 up, 4 left, 6 down; a higher code turns anticlockwise.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

#ifdef QUORBEL_TRACING_SSE2
// Bit i set where byte i of the 16 is zero.
int ZeroBytes(const uint8_t* bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128()));
}
#endif

// Calls visit(x) for every non-zero byte of the first `width`, in order.
template <typename Visit>
void ForEachNonZero(const uint8_t* bytes, int width, Visit&& visit) {
  int x = 0;
#ifdef QUORBEL_TRACING_SSE2
  for (; x + 16 <= width; x += 16) {
    for (int found = ZeroBytes(bytes + x) ^ 0xffff; found != 0; found &= found - 1) {
      visit(x + LowestBit(static_cast<uint64_t>(found)));
    }
  }
#endif
  for (; x < width; ++x) {
    if (bytes[x] != 0) {
      visit(x);
    }
  }
}

// Calls visit(x) for every x of a row whose byte is non-zero and whose left neighbour is zero or
// beyond the row, in order.
template <typename Visit>
void ForEachRunStart(const uint8_t* row, int width, Visit&& visit) {
  int x = 0;
  bool previousSet = false;
#ifdef QUORBEL_TRACING_SSE2
  for (; x + 16 <= width; x += 16) {
    const int set = ZeroBytes(row + x) ^ 0xffff;
    for (int starts = set & ~((set << 1) | static_cast<int>(previousSet)); starts != 0;
         starts &= starts - 1) {
      visit(x + LowestBit(static_cast<uint64_t>(starts)));
    }
    previousSet = (set & 0x8000) != 0;
  }
#endif
  for (; x < width; ++x) {
    const bool set = row[x] != 0;
    if (set && !previousSet) {
      visit(x);
    }
    previousSet = set;
  }
}

// Whether a border step enters a pixel from one neighbour on its row (the code pointing back at
// it is `from`) and leaves it for the other (`code`).
bool PassesAlongRow(int from, int code) {
  return (from == 4 && code == 0) || (from == 0 && code == 4);
}

// Orders the marks ahead of the scan as a min-heap on x.
struct FartherRight {
  template <typename Mark>
  bool operator()(const Mark& a, const Mark& b) const {
    return a.x > b.x;
  }
};

// Reads the 8 neighbours of one pixel at a time, treating everything beyond the window as
// background; a pixel away from the window's edges is read through fixed offsets.
class Neighbourhood {
 public:
  explicit Neighbourhood(const ByteWindow& image) : image_(image) {
    for (int code = 0; code < 8; ++code) {
      offsets_[code] = kStepY[code] * image.stride + kStepX[code];
    }
  }

  void MoveTo(int x, int y) {
    x_ = x;
    y_ = y;
    pixel_ = image_.data + y * image_.stride + x;
    inner_ = static_cast<unsigned>(x - 1) < static_cast<unsigned>(image_.width - 2) &&
             static_cast<unsigned>(y - 1) < static_cast<unsigned>(image_.height - 2);
  }

  bool IsForeground(int code) const {
    if (inner_) {
      return pixel_[offsets_[code]] != 0;
    }
    const int x = x_ + kStepX[code];
    const int y = y_ + kStepY[code];
    return static_cast<unsigned>(x) < static_cast<unsigned>(image_.width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(image_.height) &&
           image_.data[y * image_.stride + x] != 0;
  }

 private:
  const ByteWindow& image_;
  ptrdiff_t offsets_[8];
  const uint8_t* pixel_ = nullptr;
  int x_ = 0;
  int y_ = 0;
  bool inner_ = false;
};

}  // namespace

ByteWindow WindowOf(const cv::Mat& image) {
  CV_Assert(image.type() == CV_8UC1);
  return ByteWindow{image.data, static_cast<ptrdiff_t>(image.step[0]), image.cols, image.rows};
}

inline void OuterBorderTracer::PushMark(int y, Mark mark) {
  const size_t distance = static_cast<size_t>(y - rowBase_);
  if (distance >= rowHeads_.size()) {
    GrowRows(distance);
  }
  if (links_.size() >= kNoLink) {
    throw std::length_error("too many border steps to keep");
  }
  uint32_t& head = rowHeads_[static_cast<size_t>(y) & (rowHeads_.size() - 1)];
  links_.push_back(Link{mark, head});
  head = static_cast<uint32_t>(links_.size() - 1);
}

void OuterBorderTracer::GrowRows(size_t distance) {
  size_t size = std::max<size_t>(rowHeads_.size(), 16);
  while (size <= distance) {
    size *= 2;
  }
  std::vector<uint32_t> grown(size, kNoLink);
  for (size_t row = 0; row < rowHeads_.size(); ++row) {
    const size_t absolute = static_cast<size_t>(rowBase_) + row;
    grown[absolute & (size - 1)] = rowHeads_[absolute & (rowHeads_.size() - 1)];
  }
  rowHeads_ = std::move(grown);
}

void OuterBorderTracer::TakeRow(int y, std::vector<Mark>& marks) {
  marks.clear();
  if (rowHeads_.empty()) {
    return;
  }
  uint32_t& head = rowHeads_[static_cast<size_t>(y) & (rowHeads_.size() - 1)];
  for (uint32_t link = head; link != kNoLink; link = links_[link].next) {
    marks.push_back(links_[link].mark);
  }
  head = kNoLink;
}

// Sorts a row's marks on x; the marks of one border often come in order or in reverse order.
void OuterBorderTracer::SortByX(std::vector<Mark>& marks) {
  const auto leftOf = [](const Mark& a, const Mark& b) { return a.x < b.x; };
  if (std::is_sorted(marks.begin(), marks.end(), leftOf)) {
    return;
  }
  // A row's marks come back in the reverse of their order of entry, which along one border is
  // often the order of x. The order among marks at one pixel does not matter.
  const auto rightOf = [](const Mark& a, const Mark& b) { return a.x > b.x; };
  if (std::is_sorted(marks.begin(), marks.end(), rightOf)) {
    std::reverse(marks.begin(), marks.end());
    return;
  }
  const auto [least, most] = std::minmax_element(marks.begin(), marks.end(), leftOf);
  const size_t span = static_cast<size_t>(most->x - least->x) + 1;
  if (marks.size() < 16 || span > 64 * marks.size()) {
    std::sort(marks.begin(), marks.end(), leftOf);
    return;
  }
  // Many marks close together (a comb, noise): one byte per column of their span, 1 for a mark
  // and 2 for the right-is-background mark, read back in order. Marks at one pixel combine.
  const int first = least->x;
  rowSpan_.assign(span, 0);
  for (const Mark& mark : marks) {
    rowSpan_[static_cast<size_t>(mark.x - first)] |= mark.rightIsBackground ? 2 : 1;
  }
  marks.clear();
  ForEachNonZero(rowSpan_.data(), static_cast<int>(span), [&](int x) {
    marks.push_back(
        Mark{static_cast<uint32_t>(first + x), (rowSpan_[static_cast<size_t>(x)] & 2u) >> 1});
  });
}

// Keeps the mark a border step leaves at (x, y) where the scan will still read it: on rows below
// the start, or to the right of the start on its row. The start pixel's own mark is what the scan
// reads next, so it is returned through `startMark`.
inline void OuterBorderTracer::AddMark(Start start, int x, int y, bool rightIsBackground,
                                       bool& startMark) {
  if (y > start.y) {
    PushMark(y, Mark{static_cast<uint32_t>(x), rightIsBackground});
  } else if (y == start.y) {
    if (x > start.x) {
      rowAhead_.push_back(Mark{static_cast<uint32_t>(x), rightIsBackground});
      std::push_heap(rowAhead_.begin(), rowAhead_.end(), FartherRight{});
    } else if (x == start.x) {
      startMark = startMark || rightIsBackground;
    }
  }
}

// icvFetchContour for an outer border (is_hole 0) from `start`, whose left neighbour is
// background. Writes the points to `border` when it is not null; with kMarks, records the marks
// the steps leave. Returns whether the start pixel ends with the right-is-background mark.
template <bool kMarks>
bool OuterBorderTracer::Follow(const ByteWindow& image, Start start, cv::Point offset,
                               ContourPoints points, Contour* border) {
  Neighbourhood around(image);
  around.MoveTo(start.x, start.y);
  // The second pixel: clockwise from the left neighbour, which is background.
  int code = 4;
  do {
    code = (code - 1) & 7;
  } while (code != 4 && !around.IsForeground(code));
  if (code == 4) {  // a single pixel
    if (border != nullptr) {
      border->push_back(cv::Point(start.x + offset.x, start.y + offset.y));
    }
    return true;
  }
  const int secondX = start.x + kStepX[code];
  const int secondY = start.y + kStepY[code];
  const bool every = points == ContourPoints::kEvery;
  bool startMark = false;
  int x = start.x;
  int y = start.y;
  int previousCode = code ^ 4;
  for (;;) {
    // Anticlockwise from the pixel this one was reached from, to the next border pixel.
    const int from = code;
    do {
      ++code;
    } while (!around.IsForeground(code & 7));
    code &= 7;
    if constexpr (kMarks) {
      // A pixel entered from one neighbour on its row and left for the other lies inside a run,
      // so it is not a start, and the scan meets the mark of a pixel to its right after it (of
      // the right neighbour, or of the pixel the border came from): its mark is never read.
      if (!PassesAlongRow(from, code)) {
        // The right neighbour was looked at (and is background) when the turn passed code 0.
        AddMark(start, x, y, static_cast<unsigned>(code - 1) < static_cast<unsigned>(from),
                startMark);
      }
    }
    if (code != previousCode || every) {
      if (border != nullptr) {
        border->push_back(cv::Point(x + offset.x, y + offset.y));
      }
      previousCode = code;
    }
    const int nextX = x + kStepX[code];
    const int nextY = y + kStepY[code];
    if (nextX == start.x && nextY == start.y && x == secondX && y == secondY) {
      break;
    }
    x = nextX;
    y = nextY;
    around.MoveTo(x, y);
    code = (code + 4) & 7;
  }
  return startMark;
}

// Clears the marks of an earlier search.
void OuterBorderTracer::ResetMarks() {
  std::fill(rowHeads_.begin(), rowHeads_.end(), kNoLink);
  links_.clear();
  rowBase_ = 0;
  rowAhead_.clear();
}

// Row y of cvFindNextContour's raster scan in mode 0 (external borders only), for a row `width`
// pixels wide whose run starts forEachStart(visit) hands to visit(x) in order: calls
// onBorder(start) for every border that OpenCV follows from the row, in the order it follows them,
// after its marks are recorded. A row without foreground holds no marks, so it needs no scan.
template <typename ForEachStart, typename OnBorder>
void OuterBorderTracer::ScanRow(int y, int width, ForEachStart&& forEachStart, OnBorder& onBorder) {
  rowBase_ = y;
  TakeRow(y, row_);
  SortByX(row_);
  const std::vector<Mark>& marks = row_;
  size_t nextMark = 0;
  // The last marked pixel the scan has passed on this row, if any.
  int lastMarkX = -1;
  bool lastMarkRightIsBackground = false;
  const auto passMarksBefore = [&](int x) {
    for (;;) {
      Mark mark;
      if (!rowAhead_.empty() && rowAhead_.front().x < x &&
          (nextMark == marks.size() || rowAhead_.front().x <= marks[nextMark].x)) {
        mark = rowAhead_.front();
        std::pop_heap(rowAhead_.begin(), rowAhead_.end(), FartherRight{});
        rowAhead_.pop_back();
      } else if (nextMark < marks.size() && marks[nextMark].x < x) {
        mark = marks[nextMark++];
      } else {
        return;
      }
      if (mark.x != lastMarkX) {
        lastMarkX = mark.x;
        lastMarkRightIsBackground = mark.rightIsBackground;
      } else {
        lastMarkRightIsBackground = lastMarkRightIsBackground || mark.rightIsBackground;
      }
    }
  };
  forEachStart([&](int x) {
    passMarksBefore(x);
    const bool marked = (nextMark < marks.size() && marks[nextMark].x == x) ||
                        (!rowAhead_.empty() && rowAhead_.front().x == x);
    const bool insideOuterBorder = lastMarkX >= 0 && !lastMarkRightIsBackground;
    if (marked || insideOuterBorder) {
      return;
    }
    const Start start{x, y};
    lastMarkRightIsBackground = onBorder(start);
    lastMarkX = x;
  });
  passMarksBefore(width);
}

// The raster scan over every row of the window, reading its bytes.
template <typename OnBorder>
void OuterBorderTracer::Search(const ByteWindow& image, OnBorder&& onBorder) {
  ResetMarks();
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* const pixels = image.data + y * image.stride;
    ScanRow(
        y, image.width, [&](auto&& visit) { ForEachRunStart(pixels, image.width, visit); },
        onBorder);
  }
}

// The same scan over the rows that have an extent, reading the bytes of the extent only. The
// pixel left of an extent is background, as the row's left end is to the plain scan.
template <typename OnBorder>
void OuterBorderTracer::SearchExtents(const ByteWindow& image,
                                      const std::vector<RowExtent>& extents, OnBorder&& onBorder) {
  CV_Assert(extents.size() == static_cast<size_t>(image.height));
  ResetMarks();
  for (int y = 0; y < image.height; ++y) {
    const RowExtent extent = extents[static_cast<size_t>(y)];
    if (extent.Empty()) {
      continue;
    }
    const uint8_t* const pixels = image.data + y * image.stride + extent.first;
    ScanRow(
        y, image.width,
        [&](auto&& visit) {
          ForEachRunStart(pixels, extent.last - extent.first + 1,
                          [&](int x) { visit(extent.first + x); });
        },
        onBorder);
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
    return Follow<true>(image, start, offset, points, &border);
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
    return Follow<true>(image, start, offset, points, &border);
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
  // The borders pass each row that holds foreground about twice, and most steps leave a mark:
  // room for as many marks and points is taken at once rather than by doubling.
  const auto rows = static_cast<size_t>(
      std::count_if(extents.begin(), extents.end(), [](RowExtent e) { return !e.Empty(); }));
  links_.reserve(2 * rows);
  border.reserve(2 * rows);
  return FollowLast(image, offset, points, border,
                    [&](auto&& onBorder) { SearchExtents(image, extents, onBorder); });
}

}  // namespace quorbel::tracing
