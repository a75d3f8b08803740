#include "semantic_seg/region_runs.hpp"

#include <algorithm>
#include <numeric>

#include "fills/polygon_fill.hpp"

namespace quorbel::semantic_seg {
namespace {

// OpenCV's chain codes: 0 is right, then anticlockwise (up is -y) in steps of 45 degrees.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

template <typename Pieces>
struct PieceSink {
  Pieces& pieces;
  void Span(int32_t y, int32_t left, int32_t right) const {
    pieces.push_back({y, ColumnRun{left, right + 1}});
  }
  void Pixel(int32_t y, int32_t x) const { pieces.push_back({y, ColumnRun{x, x + 1}}); }
};

bool BeginsBefore(const ColumnRun& a, const ColumnRun& b) {
  return a.begin < b.begin;
}

uint32_t Root(std::vector<uint32_t>& parent, uint32_t run) {
  while (parent[run] != run) {
    parent[run] = parent[parent[run]];
    run = parent[run];
  }
  return run;
}

}  // namespace

bool RegionRuns::FillOneRegion(const Contour& contour, cv::Point origin, cv::Size size) {
  origin_ = origin;
  // As ScratchFill: straight runs merged, every point in the window, so nothing is clipped.
  MergeStraightRuns(contour, size, merged_, -origin);
  CollectPieces(merged_, size);
  UniteRows(size.height);
  return IsOneRegionWithoutHoles();
}

void RegionRuns::CollectPieces(const Contour& contour, cv::Size size) {
  interior_.clear();
  edges_.clear();
  PieceSink<std::vector<Piece>> interior{interior_};
  FillBetweenEdges(contour.data(), contour.size(), cv::Point(0, 0), size, interior);
  PieceSink<std::vector<Piece>> edges{edges_};
  DrawPolygonEdges(contour.data(), contour.size(), cv::Point(0, 0), size, edges);
}

// The interior spans come in row order and the edge runs in none: the edge runs are put in row
// order by counting, and each row's pieces, taken in order of their first column, are united into
// the row's maximal runs.
void RegionRuns::UniteRows(int32_t height) {
  const size_t rows = static_cast<size_t>(height);
  std::vector<uint32_t>& edgeStart = edgeStart_;
  edgeStart.assign(rows + 1, 0);
  for (const Piece& piece : edges_) {
    ++edgeStart[static_cast<size_t>(piece.y) + 1];
  }
  std::partial_sum(edgeStart.begin(), edgeStart.end(), edgeStart.begin());
  edgesByRow_.resize(edges_.size());
  rowStart_.assign(rows + 1, 0);
  for (const Piece& piece : edges_) {
    // rowStart_ counts the runs placed per row so far.
    const size_t y = static_cast<size_t>(piece.y);
    edgesByRow_[edgeStart[y] + rowStart_[y]++] = piece;
  }
  runs_.clear();
  int64_t count = 0;
  size_t inside = 0;
  std::vector<ColumnRun>& rowEdges = rowEdges_;
  for (size_t y = 0; y < rows; ++y) {
    rowStart_[y] = static_cast<uint32_t>(runs_.size());
    rowEdges.clear();
    for (uint32_t k = edgeStart[y]; k < edgeStart[y + 1]; ++k) {
      rowEdges.push_back(edgesByRow_[k].run);
    }
    std::sort(rowEdges.begin(), rowEdges.end(), BeginsBefore);
    ColumnRun current{0, -1};
    const auto unite = [&](const ColumnRun& run) {
      if (current.end >= run.begin) {
        current.end = std::max(current.end, run.end);
        return;
      }
      if (current.end >= 0) {
        runs_.push_back(current);
        count += current.end - current.begin;
      }
      current = run;
    };
    auto edge = rowEdges.begin();
    for (; inside < interior_.size() && static_cast<size_t>(interior_[inside].y) == y; ++inside) {
      const ColumnRun& span = interior_[inside].run;
      for (; edge != rowEdges.end() && edge->begin < span.begin; ++edge) {
        unite(*edge);
      }
      unite(span);
    }
    for (; edge != rowEdges.end(); ++edge) {
      unite(*edge);
    }
    if (current.end >= 0) {
      runs_.push_back(current);
      count += current.end - current.begin;
    }
  }
  rowStart_[rows] = static_cast<uint32_t>(runs_.size());
  count_ = static_cast<int32_t>(count);
}

// The runs of each two rows that share or touch a column across the rows (8-connected) are
// joined: one region without a hole is exactly the runs joined as a tree, every join linking two
// parts not yet linked, and all of them linked in the end (docs/internals.md).
bool RegionRuns::IsOneRegionWithoutHoles() {
  const size_t total = runs_.size();
  parent_.resize(total);
  std::iota(parent_.begin(), parent_.end(), 0u);
  size_t joins = 0;
  for (size_t y = 0; y + 2 < rowStart_.size(); ++y) {
    uint32_t above = rowStart_[y], below = rowStart_[y + 1];
    const uint32_t aboveEnd = rowStart_[y + 1], belowEnd = rowStart_[y + 2];
    while (above < aboveEnd && below < belowEnd) {
      const ColumnRun& a = runs_[above];
      const ColumnRun& b = runs_[below];
      if (b.begin <= a.end && a.begin <= b.end) {
        const uint32_t rootA = Root(parent_, above), rootB = Root(parent_, below);
        if (rootA == rootB) {
          return false;  // a cycle of runs closes around a hole
        }
        parent_[rootA] = rootB;
        ++joins;
      }
      if (a.end < b.end) {
        ++above;
      } else {
        ++below;
      }
    }
  }
  return total == 0 || joins + 1 == total;
}

// From the run the row's last look-up ended at: a border moves by one pixel at a step, so the run
// it asks for next is that one or a neighbour, also on rows that hold many runs.
bool RegionRuns::IsForeground(int32_t x, int32_t y) {
  if (y < 0 || static_cast<size_t>(y) + 1 >= rowStart_.size()) {
    return false;
  }
  const uint32_t first = rowStart_[static_cast<size_t>(y)];
  const uint32_t end = rowStart_[static_cast<size_t>(y) + 1];
  if (first == end) {
    return false;
  }
  uint32_t& near = nearRun_[static_cast<size_t>(y)];
  uint32_t run = near;
  while (run > first && runs_[run].begin > x) {
    --run;
  }
  while (run + 1 < end && runs_[run].end <= x) {
    ++run;
  }
  near = run;
  return runs_[run].begin <= x && x < runs_[run].end;
}

// icvFetchContour for an outer border from the first pixel, whose left neighbour is background,
// as the tracer's Follow reads it from bytes: the second pixel clockwise from the left, then each
// next one anticlockwise from the pixel before, until the second pixel steps back to the first.
void RegionRuns::Trace(Contour& contour) {
  contour.clear();
  nearRun_.assign(rowStart_.begin(), rowStart_.end() - 1);
  size_t row = 0;
  while (row + 1 < rowStart_.size() && rowStart_[row] == rowStart_[row + 1]) {
    ++row;
  }
  if (row + 1 >= rowStart_.size()) {
    return;
  }
  const int32_t startX = runs_[rowStart_[row]].begin, startY = static_cast<int32_t>(row);
  int code = 4;
  do {
    code = (code - 1) & 7;
  } while (code != 4 && !IsForeground(startX + kStepX[code], startY + kStepY[code]));
  if (code == 4) {  // a single pixel
    contour.emplace_back(startX + origin_.x, startY + origin_.y);
    return;
  }
  const int32_t secondX = startX + kStepX[code], secondY = startY + kStepY[code];
  const int closingCode = code ^ 4;
  contour.reserve(2 * (rowStart_.size() - row));
  int32_t x = startX, y = startY;
  for (;;) {
    do {
      code = (code + 1) & 7;
    } while (!IsForeground(x + kStepX[code], y + kStepY[code]));
    contour.emplace_back(x + origin_.x, y + origin_.y);
    if (x == secondX && y == secondY && code == closingCode) {
      return;
    }
    x += kStepX[code];
    y += kStepY[code];
    code ^= 4;
  }
}

}  // namespace quorbel::semantic_seg
