#include "contour_wrap/closed_fill.hpp"

#include <algorithm>
#include <cstddef>

#include "bits/bit_scan.hpp"
#include "fills/polygon_fill.hpp"
#include "morphology/region_bits.hpp"

namespace quorbel {
namespace {

constexpr uint64_t kAllSet = ~uint64_t{0};

// The rows of a window as bits, 64 columns to a word as in RegionBits (bits past the last column
// clear), between `pad` rows above and `pad` rows below that stand for what lies beyond the
// window. Rows are numbered from -pad to Rows() + pad - 1; the window's are 0 to Rows() - 1.
class PaddedRows {
 public:
  // All clear, in `bits` (reused).
  PaddedRows(std::vector<uint64_t>& bits, int64_t rows, int64_t columns, int64_t pad)
      : rows_(rows), pad_(pad), words_(static_cast<size_t>((columns + 63) / 64)) {
    bits.assign(static_cast<size_t>(rows + 2 * pad) * words_, 0);
    data_ = bits.data();
  }

  int64_t Rows() const { return rows_; }
  int64_t Pad() const { return pad_; }
  size_t Words() const { return words_; }
  uint64_t* Row(int64_t y) { return data_ + static_cast<size_t>(y + pad_) * words_; }

  // Every word of the rows above the window set to `above`, of those below it to `below`.
  void FillPads(uint64_t above, uint64_t below) {
    std::fill(Row(-pad_), Row(0), above);
    std::fill(Row(rows_), Row(rows_ + pad_), below);
  }

 private:
  int64_t rows_;
  int64_t pad_;
  size_t words_;
  uint64_t* data_ = nullptr;
};

// Receives a fill's pixels and spans (FillPolygonSpans) in canvas coordinates and sets them in
// the window's rows grown by `radius` columns either way, clipped to the canvas: the dilation
// along the row, which is the union of the pixels' own.
struct RowGrownFill {
  PaddedRows& rows;
  cv::Point origin;
  int64_t radius;
  int64_t canvasWidth;

  void Pixel(int32_t y, int32_t x) { Span(y, x, x); }
  void Span(int32_t y, int32_t left, int32_t right) {
    const int64_t from = std::max<int64_t>(left - radius, 0);
    const int64_t to = std::min<int64_t>(int64_t{right} + radius + 1, canvasWidth);
    SetColumns(rows.Row(y - origin.y), from - origin.x, to - origin.x);
  }
};

// Combines (`op`: | for the dilation, & for the erosion) every window row with the rows up to
// `radius` above and below it, in place. What lies beyond the window is `above` above it and
// `below` below it; the pad rows are overwritten. Doubling passes first combine each row with the
// `covered` - 1 rows below it, for the largest power of two `covered` <= 2 * radius + 1, as far as
// the pad rows reach (the rows further down are left as they are and never read again); then the
// rows y - radius to y + radius are those of two such combinations, starting at y - radius and at
// y + radius - covered + 1. Both start at or above y (covered > radius), so a pass from the
// bottom up writes each row after its last read.
template <typename Op>
void CombineAcrossRows(PaddedRows& rows, int64_t radius, uint64_t above, uint64_t below, Op op) {
  rows.FillPads(above, below);
  // Rows follow one another in memory, so row y + k lies k rows of words after row y.
  const auto words = static_cast<int64_t>(rows.Words());
  uint64_t* const top = rows.Row(-rows.Pad());
  const int64_t allWords = (rows.Rows() + 2 * rows.Pad()) * words;
  int64_t covered = 1;
  for (; 2 * covered <= 2 * radius + 1; covered *= 2) {
    // The words of the rows whose 2 * covered rows from themselves on lie within the pads.
    const int64_t apart = covered * words, combined = allWords - 2 * apart + words;
    for (int64_t i = 0; i < combined; ++i) {
      top[i] = op(top[i], top[i + apart]);
    }
  }
  uint64_t* const window = rows.Row(0);
  const int64_t upper = -radius * words, lower = (radius - covered + 1) * words;
  for (int64_t i = rows.Rows() * words - 1; i >= 0; --i) {
    window[i] = op(window[i + upper], window[i + lower]);
  }
}

// Appends the maximal runs of set bits of one window row, whose column 0 is canvas column
// `originX`, as canvas runs, each worn away by `radius` columns on every side that does not lie
// on the canvas edge; runs worn away entirely are dropped. That is the erosion along the row:
// beside a run lie clear pixels of the window, or clear canvas pixels beyond it, or the canvas
// edge, beyond which the erosion sees set pixels. A run starts and ends where a bit differs from
// the one before it.
void AppendRowErodedRuns(const uint64_t* row, size_t words, int64_t originX, int64_t canvasWidth,
                         int64_t radius, RowRunImage& out) {
  const auto append = [&](int64_t begin, int64_t end) {
    begin += originX;
    end += originX;
    const int64_t from = begin == 0 ? begin : begin + radius;
    const int64_t to = end == canvasWidth ? end : end - radius;
    if (from < to) {
      out.Append({static_cast<int32_t>(from), static_cast<int32_t>(to)});
    }
  };
  bool inRun = false;
  int64_t begin = 0;
  uint64_t carry = 0;  // the last bit of the word before
  for (size_t i = 0; i < words; ++i) {
    const uint64_t word = row[i];
    uint64_t changes = word ^ ((word << 1) | carry);
    carry = word >> 63;
    while (changes != 0) {
      const int64_t column = static_cast<int64_t>(i) * 64 + LowestBit(changes);
      changes &= changes - 1;
      if (inRun) {
        append(begin, column);
      } else {
        begin = column;
      }
      inRun = !inRun;
    }
  }
  if (inRun) {
    append(begin, static_cast<int64_t>(words) * 64);
  }
}

// True when columns left to right of row y are all set in `runs`. Runs are maximal, so they are
// when they lie within the last run starting at or before `left`.
bool SpanWithin(const RowRunImage& runs, int64_t y, int32_t left, int32_t right) {
  const RowRunImage::RowView row = runs.Row(y);
  const ColumnRun* after = std::upper_bound(
      row.begin(), row.end(), left, [](int32_t x, const ColumnRun& run) { return x < run.begin; });
  return after != row.begin() && (after - 1)->end > right;
}

// Receives a fill's pixels and spans (FillPolygonSpans) and notes whether all lie within runs.
struct WithinRuns {
  const RowRunImage& runs;
  bool within = true;

  void Pixel(int32_t y, int32_t x) { Span(y, x, x); }
  void Span(int32_t y, int32_t left, int32_t right) {
    within = within && SpanWithin(runs, y, left, right);
  }
};

}  // namespace

FillClosing::FillClosing(cv::Size canvasSize, int32_t radius)
    : canvasSize_(canvasSize), radius_(radius) {}

RowRunImage FillClosing::Close(std::initializer_list<const Contour*> polygons,
                               const PointBounds& bounds) {
  // The fills lie within `bounds`, so the dilation lies within the window and so does the
  // closing, which the dilation holds.
  const cv::Rect window = CanvasWindow(bounds, radius_, canvasSize_);
  if (window.empty()) {
    return RowRunImage(canvasSize_.width, canvasSize_.height, 0, 0);
  }
  PaddedRows rows(bits_, window.height, window.width, radius_);
  RowGrownFill fill{rows, window.tl(), radius_, canvasSize_.width};
  for (const Contour* polygon : polygons) {
    FillPolygonSpans(polygon->data(), polygon->size(), cv::Point(0, 0), canvasSize_, fill);
  }
  // Beyond the window the dilation sees clear canvas pixels or, beyond the canvas edge,
  // background; the erosion sees clear canvas pixels, the dilation holding none outside the
  // window, or, beyond the canvas edge, foreground.
  const auto unite = [](uint64_t a, uint64_t b) { return a | b; };
  const auto intersect = [](uint64_t a, uint64_t b) { return a & b; };
  CombineAcrossRows(rows, radius_, 0, 0, unite);
  const uint64_t aboveWindow = window.y == 0 ? kAllSet : 0;
  const uint64_t belowWindow = window.y + window.height == canvasSize_.height ? kAllSet : 0;
  CombineAcrossRows(rows, radius_, aboveWindow, belowWindow, intersect);

  RowRunImage closed(canvasSize_.width, canvasSize_.height, window.y, window.height);
  for (int64_t y = 0; y < window.height; ++y) {
    const size_t first = closed.StartRow();
    AppendRowErodedRuns(rows.Row(y), rows.Words(), window.x, canvasSize_.width, radius_, closed);
    closed.FinishRow(window.y + y, first);
  }
  return closed;
}

bool FillLiesWithin(const Contour& polygon, const RowRunImage& runs) {
  // The fill lies within the rectangle of its points on the canvas: when the runs hold all of the
  // rectangle, they hold the fill.
  const cv::Size canvasSize(runs.Width(), runs.Height());
  const cv::Rect rectangle = PolygonFillBounds(polygon, canvasSize);
  bool rectangleWithin = true;
  for (int y = rectangle.y; rectangleWithin && y < rectangle.y + rectangle.height; ++y) {
    rectangleWithin = SpanWithin(runs, y, rectangle.x, rectangle.x + rectangle.width - 1);
  }
  if (rectangleWithin) {
    return true;
  }
  WithinRuns sink{runs};
  FillPolygonSpans(polygon.data(), polygon.size(), cv::Point(0, 0), canvasSize, sink);
  return sink.within;
}

}  // namespace quorbel
