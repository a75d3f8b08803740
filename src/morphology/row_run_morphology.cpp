#include "morphology/row_run_morphology.hpp"

#include <algorithm>
#include <cstring>

#include "bits/bit_scan.hpp"

namespace quorbel {
namespace {

using RowSpan = RowRunImage::RowSpan;

// The row combinations may write into one of their inputs: they first make room for every run
// they can append, so that no run moves while they read.

// Appends row `span` of `from` to `out` as it is.
void CopyRow(const RowRunImage& from, RowSpan span, RowRunImage& out) {
  out.EnsureRoom(span.count);
  const ColumnRun* runs = from.RunData() + span.first;
  for (size_t i = 0; i < span.count; ++i) {
    out.Append(runs[i]);
  }
}

// Appends the pixels set in either row, as maximal runs. The merge picks and joins runs without
// branching on their columns, which follow no pattern a processor could predict.
void UniteRows(const RowRunImage& first, RowSpan a, const RowRunImage& second, RowSpan b,
               RowRunImage& out) {
  if (a.count == 0 || b.count == 0) {
    CopyRow(a.count == 0 ? second : first, a.count == 0 ? b : a, out);
    return;
  }
  const size_t room = a.count + b.count;
  ColumnRun* const united = out.AppendSlots(room);
  const ColumnRun* x = first.RunData() + a.first;
  const ColumnRun* const xEnd = x + a.count;
  const ColumnRun* y = second.RunData() + b.first;
  const ColumnRun* const yEnd = y + b.count;
  size_t count = 0;
  ColumnRun current = x->begin <= y->begin ? *x++ : *y++;
  const auto take = [&](ColumnRun next) {
    const bool apart = next.begin > current.end;
    united[count] = current;
    count += apart;
    current.begin = apart ? next.begin : current.begin;
    current.end = apart ? next.end : std::max(current.end, next.end);
  };
  while (x != xEnd && y != yEnd) {
    const bool fromFirst = x->begin <= y->begin;
    const ColumnRun next = fromFirst ? *x : *y;
    x += fromFirst;
    y += !fromFirst;
    take(next);
  }
  for (; x != xEnd; ++x) {
    take(*x);
  }
  for (; y != yEnd; ++y) {
    take(*y);
  }
  united[count++] = current;
  out.Drop(room - count);
}

// Appends the pixels set in both rows. Pieces of maximal runs that neither overlap nor touch are
// again maximal runs.
void IntersectRows(const RowRunImage& first, RowSpan a, const RowRunImage& second, RowSpan b,
                   RowRunImage& out) {
  out.EnsureRoom(a.count + b.count);
  const ColumnRun* x = first.RunData() + a.first;
  const ColumnRun* const xEnd = x + a.count;
  const ColumnRun* y = second.RunData() + b.first;
  const ColumnRun* const yEnd = y + b.count;
  while (x != xEnd && y != yEnd) {
    const int32_t begin = std::max(x->begin, y->begin);
    const int32_t end = std::min(x->end, y->end);
    if (begin < end) {
      out.Append({begin, end});
    }
    if (x->end < y->end) {
      ++x;
    } else {
      ++y;
    }
  }
}

// The first column from x on whose byte is non-zero, or width.
int SkipClearBytes(const uint8_t* row, int x, int width) {
  while (x + 64 <= width && AllZero64(row + x)) {
    x += 64;
  }
  while (x + 16 <= width) {
    const unsigned set = NonZeroByteMask16(row + x);
    if (set != 0) {
      return x + LowestBit(set);
    }
    x += 16;
  }
  while (x < width && row[x] == 0) {
    ++x;
  }
  return x;
}

// The first column from x on whose byte is zero, or width.
int SkipSetBytes(const uint8_t* row, int x, int width) {
  while (x + 64 <= width && NoneZero64(row + x)) {
    x += 64;
  }
  while (x + 16 <= width) {
    const unsigned clear = ZeroByteMask16(row + x);
    if (clear != 0) {
      return x + LowestBit(clear);
    }
    x += 16;
  }
  while (x < width && row[x] != 0) {
    ++x;
  }
  return x;
}

int32_t ClampColumn(int64_t column, int32_t width) {
  return static_cast<int32_t>(std::clamp<int64_t>(column, 0, width));
}

// Every row of `image` dilated along the row: a pixel is set when a pixel from `reach.before`
// columns left of it to `reach.after` right of it is, so each run grows by `reach.after` on its
// left and `reach.before` on its right, up to the image edge.
RowRunImage DilateRows(const RowRunImage& image, SquareReach reach) {
  RowRunImage out(image.Width(), image.Height(), image.Top(), image.BandRows());
  out.Reserve(image.RunCount());
  for (int64_t y = image.Top(); y < int64_t{image.Top()} + image.BandRows(); ++y) {
    const size_t first = out.StartRow();
    bool open = false;
    ColumnRun current{0, 0};
    for (const ColumnRun& run : image.Row(y)) {
      const ColumnRun grown{ClampColumn(run.begin - reach.after, image.Width()),
                            ClampColumn(run.end + reach.before, image.Width())};
      if (open && grown.begin <= current.end) {
        current.end = std::max(current.end, grown.end);
      } else {
        if (open) {
          out.Append(current);
        }
        current = grown;
        open = true;
      }
    }
    if (open) {
      out.Append(current);
    }
    out.FinishRow(y, first);
  }
  return out;
}

// Every row of `image` eroded along the row: a pixel stays when every pixel of its row from
// `reach.before` columns left of it to `reach.after` right of it, inside the image, is set. A
// maximal run loses `reach.before` pixels on its left and `reach.after` on its right, except on a
// side that lies on the image edge.
RowRunImage ErodeRows(const RowRunImage& image, SquareReach reach) {
  RowRunImage out(image.Width(), image.Height(), image.Top(), image.BandRows());
  out.Reserve(image.RunCount());
  for (int64_t y = image.Top(); y < int64_t{image.Top()} + image.BandRows(); ++y) {
    const size_t first = out.StartRow();
    for (const ColumnRun& run : image.Row(y)) {
      const int32_t begin =
          run.begin == 0 ? 0 : ClampColumn(run.begin + reach.before, image.Width());
      const int32_t end = run.end == image.Width()
                              ? image.Width()
                              : ClampColumn(run.end - reach.after, image.Width());
      if (begin < end) {
        out.Append({begin, end});
      }
    }
    out.FinishRow(y, first);
  }
  return out;
}

// For every row y of [first, last] for which `windowOf` gives a window [lo, hi] (within
// [first, last]), combines rows lo to hi of `rows` into row y of `out`; rows without a window stay
// clear. Windows are at most `block` rows long and shorter only where they end at `first` or
// `last`. Blocks of `block` rows from `first` on, with the running combinations from each block's
// start (prefix) and to its end (suffix), make any window the combination of at most two of them,
// whatever the block's length (van Herk, Gil and Werman).
template <typename WindowOf, typename Combine>
void CombineRowWindows(const RowRunImage& rows, int64_t first, int64_t last, int64_t block,
                       WindowOf windowOf, Combine combine, RowRunImage& out) {
  const auto bandRows = static_cast<int32_t>(last - first + 1);
  RowRunImage prefix(rows.Width(), rows.Height(), static_cast<int32_t>(first), bandRows);
  RowRunImage suffix(rows.Width(), rows.Height(), static_cast<int32_t>(first), bandRows);
  prefix.Reserve(2 * rows.RunCount());
  suffix.Reserve(2 * rows.RunCount());
  for (int64_t y = first; y <= last; ++y) {
    const size_t start = prefix.StartRow();
    if ((y - first) % block == 0) {
      CopyRow(rows, rows.SpanOf(y), prefix);
    } else {
      combine(prefix, prefix.SpanOf(y - 1), rows, rows.SpanOf(y), prefix);
    }
    prefix.FinishRow(y, start);
  }
  for (int64_t y = last; y >= first; --y) {
    const size_t start = suffix.StartRow();
    if (y == last || (y - first) % block == block - 1) {
      CopyRow(rows, rows.SpanOf(y), suffix);
    } else {
      combine(rows, rows.SpanOf(y), suffix, suffix.SpanOf(y + 1), suffix);
    }
    suffix.FinishRow(y, start);
  }
  out.Reserve(2 * rows.RunCount());
  for (int64_t y = first; y <= last; ++y) {
    int64_t lo = 0;
    int64_t hi = 0;
    if (!windowOf(y, lo, hi)) {
      continue;
    }
    const size_t start = out.StartRow();
    if ((lo - first) / block == (hi - first) / block) {
      // One block: the window starts at the block's start, or it is cut short at `last` and then
      // the suffix from lo runs exactly to hi.
      if ((lo - first) % block == 0) {
        CopyRow(prefix, prefix.SpanOf(hi), out);
      } else {
        CopyRow(suffix, suffix.SpanOf(lo), out);
      }
    } else {
      combine(suffix, suffix.SpanOf(lo), prefix, prefix.SpanOf(hi), out);
    }
    out.FinishRow(y, start);
  }
}

}  // namespace

RowRunImage::RowRunImage(int32_t width, int32_t height, int32_t top, int32_t bandRows)
    : width_(width), height_(height) {
  const int64_t first = std::clamp<int64_t>(top, 0, std::max(height, 0));
  const int64_t last = std::clamp<int64_t>(int64_t{top} + bandRows, first, std::max(height, 0));
  top_ = static_cast<int32_t>(first);
  spans_.resize(static_cast<size_t>(last - first));
}

RowRunImage::RowSpan RowRunImage::SpanOf(int64_t y) const {
  const int64_t index = y - top_;
  if (index < 0 || index >= static_cast<int64_t>(spans_.size())) {
    return {};
  }
  return spans_[static_cast<size_t>(index)];
}

RowRunImage::RowView RowRunImage::Row(int64_t y) const {
  const RowSpan span = SpanOf(y);
  const ColumnRun* begin = runs_.data() + span.first;
  return {begin, begin + span.count};
}

void RowRunImage::FinishRow(int64_t y, size_t first) {
  spans_[static_cast<size_t>(y - top_)] = {first, runs_.size() - first};
}

cv::Rect RowRunImage::Bounds() const {
  int64_t top = -1, bottom = -1;
  int32_t left = width_, right = 0;
  for (size_t i = 0; i < spans_.size(); ++i) {
    const RowView row = Row(int64_t{top_} + static_cast<int64_t>(i));
    if (row.empty()) {
      continue;
    }
    if (top < 0) {
      top = top_ + static_cast<int64_t>(i);
    }
    bottom = top_ + static_cast<int64_t>(i);
    left = std::min(left, row.begin()->begin);
    right = std::max(right, (row.end() - 1)->end);
  }
  if (top < 0) {
    return {};
  }
  return {left, static_cast<int>(top), right - left, static_cast<int>(bottom - top + 1)};
}

RowRunImage RunsOfMask(const cv::Mat& window, cv::Point origin, cv::Size imageSize) {
  CV_Assert(window.type() == CV_8UC1);
  RowRunImage runs(imageSize.width, imageSize.height, origin.y, window.rows);
  for (int wy = 0; wy < window.rows; ++wy) {
    const size_t first = runs.StartRow();
    AppendNonZeroRuns(window.ptr<uint8_t>(wy), 0, window.cols, origin.x, runs);
    runs.FinishRow(int64_t{origin.y} + wy, first);
  }
  return runs;
}

void AppendNonZeroRuns(const uint8_t* row, int begin, int end, int32_t offset, RowRunImage& out) {
  int x = SkipClearBytes(row, begin, end);
  while (x < end) {
    const int runBegin = x;
    x = SkipSetBytes(row, x, end);
    out.Append({runBegin + offset, x + offset});
    x = SkipClearBytes(row, x, end);
  }
}

void PaintRuns(const RowRunImage& runs, cv::Mat& window, cv::Point origin, uint8_t value) {
  CV_Assert(window.type() == CV_8UC1);
  for (int wy = 0; wy < window.rows; ++wy) {
    uint8_t* row = window.ptr<uint8_t>(wy);
    for (const ColumnRun& run : runs.Row(int64_t{origin.y} + wy)) {
      const int64_t begin = std::max<int64_t>(int64_t{run.begin} - origin.x, 0);
      const int64_t end = std::min<int64_t>(int64_t{run.end} - origin.x, window.cols);
      if (begin < end) {
        std::memset(row + begin, value, static_cast<size_t>(end - begin));
      }
    }
  }
}

RowRunImage DilateRuns(const RowRunImage& image, SquareReach reach) {
  if (reach.Side() <= 1 || image.Empty()) {
    return image;
  }
  const RowRunImage rows = DilateRows(image, reach);
  // Rows beyond the image edge hold nothing: windows are simply cut at the edge.
  const int64_t first = std::max<int64_t>(int64_t{image.Top()} - reach.after, 0);
  const int64_t last = std::min<int64_t>(int64_t{image.Top()} + image.BandRows() - 1 + reach.before,
                                         int64_t{image.Height()} - 1);
  RowRunImage out(image.Width(), image.Height(), static_cast<int32_t>(first),
                  static_cast<int32_t>(last - first + 1));
  const auto windowOf = [&](int64_t y, int64_t& lo, int64_t& hi) {
    lo = std::max(y - reach.before, first);
    hi = std::min(y + reach.after, last);
    return true;
  };
  CombineRowWindows(rows, first, last, reach.Side(), windowOf, UniteRows, out);
  return out;
}

RowRunImage ErodeRuns(const RowRunImage& image, SquareReach reach) {
  if (reach.Side() <= 1 || image.Empty()) {
    return image;
  }
  const RowRunImage rows = ErodeRows(image, reach);
  const int64_t first = image.Top();
  const int64_t last = int64_t{image.Top()} + image.BandRows() - 1;
  RowRunImage out(image.Width(), image.Height(), image.Top(), image.BandRows());
  // Rows beyond the image edge count as set and drop out of the window; a row of the image
  // outside the band is clear and clears every row whose window reaches it.
  const auto windowOf = [&](int64_t y, int64_t& lo, int64_t& hi) {
    lo = std::max<int64_t>(y - reach.before, 0);
    hi = std::min<int64_t>(y + reach.after, int64_t{image.Height()} - 1);
    return lo >= first && hi <= last;
  };
  CombineRowWindows(rows, first, last, reach.Side(), windowOf, IntersectRows, out);
  return out;
}

RowRunImage DilateRuns(const RowRunImage& image, int64_t radius) {
  return DilateRuns(image, SquareReach::Centred(radius));
}

RowRunImage ErodeRuns(const RowRunImage& image, int64_t radius) {
  return ErodeRuns(image, SquareReach::Centred(radius));
}

RowRunImage CloseRunsWithSquareOfSide(const RowRunImage& image, int64_t side) {
  const SquareReach reach = SquareReach::OfSide(side);
  return ErodeRuns(DilateRuns(image, reach), reach);
}

}  // namespace quorbel
