#include "tracing/run_windows.hpp"

#include <algorithm>
#include <numeric>

#include "fills/polygon_fill.hpp"
#include "tracing/outer_contours.hpp"

namespace quorbel {
namespace {

// A run of one row, for sorting the runs of many windows into rows.
struct PlacedRun {
  int32_t y;
  ColumnRun run;
};

// Collects the pixels and spans of a fill (FillPolygonSpans) as runs, in no order.
struct PlacedRunSink {
  std::vector<PlacedRun>& placed;

  void Pixel(int32_t y, int32_t x) { placed.push_back({y, {x, x + 1}}); }
  void Span(int32_t y, int32_t left, int32_t right) { placed.push_back({y, {left, right + 1}}); }
};

// Disjoint sets over run indices, with path halving.
class RunSets {
 public:
  explicit RunSets(size_t count) : parent_(count) {
    std::iota(parent_.begin(), parent_.end(), size_t{0});
  }
  size_t Find(size_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void Join(size_t a, size_t b) { parent_[Find(a)] = Find(b); }

 private:
  std::vector<size_t> parent_;
};

// Joins the runs of row y with the runs of row y + 1 that they touch, diagonally included.
void JoinTouchingRuns(const RowRunImage& regions, int64_t y, RunSets& sets) {
  const RowRunImage::RowSpan upper = regions.SpanOf(y), lower = regions.SpanOf(y + 1);
  const ColumnRun* runs = regions.RunData();
  size_t a = 0, b = 0;
  while (a < upper.count && b < lower.count) {
    const ColumnRun& x = runs[upper.first + a];
    const ColumnRun& z = runs[lower.first + b];
    if (x.begin <= z.end && z.begin <= x.end) {
      sets.Join(upper.first + a, lower.first + b);
    }
    if (x.end < z.end) {
      ++a;
    } else {
      ++b;
    }
  }
}

// The rectangles of the 8-connected groups of runs, each grown by one pixel and clipped to the
// canvas.
std::vector<cv::Rect> GrownGroupRectangles(const RowRunImage& regions) {
  RunSets sets(regions.RunCount());
  const int64_t top = regions.Top(), bottom = top + regions.BandRows();
  for (int64_t y = top; y + 1 < bottom; ++y) {
    JoinTouchingRuns(regions, y, sets);
  }
  std::vector<cv::Rect> byRoot(regions.RunCount());
  std::vector<size_t> roots;
  for (int64_t y = top; y < bottom; ++y) {
    const RowRunImage::RowSpan span = regions.SpanOf(y);
    for (size_t i = span.first; i < span.first + span.count; ++i) {
      const ColumnRun& run = regions.RunData()[i];
      const cv::Rect own(run.begin, static_cast<int>(y), run.end - run.begin, 1);
      const size_t root = sets.Find(i);
      if (byRoot[root].empty()) {
        roots.push_back(root);
        byRoot[root] = own;
      } else {
        byRoot[root] |= own;
      }
    }
  }
  const cv::Rect canvas(0, 0, regions.Width(), regions.Height());
  std::vector<cv::Rect> rectangles;
  rectangles.reserve(roots.size());
  for (const size_t root : roots) {
    const cv::Rect& r = byRoot[root];
    rectangles.push_back(cv::Rect(r.x - 1, r.y - 1, r.width + 2, r.height + 2) & canvas);
  }
  return rectangles;
}

// The rectangles joined until no two meet: each result holds every group whose grown rectangle
// meets it, and no pixel of any other group.
std::vector<cv::Rect> JoinMeetingRectangles(std::vector<cv::Rect> rectangles) {
  bool joined = true;
  while (joined) {
    joined = false;
    std::vector<cv::Rect> apart;
    for (const cv::Rect& r : rectangles) {
      cv::Rect current = r;
      for (auto it = apart.begin(); it != apart.end();) {
        if (!(current & *it).empty()) {
          current |= *it;
          it = apart.erase(it);
          joined = true;
        } else {
          ++it;
        }
      }
      apart.push_back(current);
    }
    rectangles = std::move(apart);
  }
  return rectangles;
}

}  // namespace

RowRunImage FilledRunsOfContours(const ContourList& contours, cv::Size canvasSize) {
  std::vector<PlacedRun> placed;
  PlacedRunSink sink{placed};
  for (const Contour& contour : contours) {
    FillPolygonSpans(contour.data(), contour.size(), cv::Point(0, 0), canvasSize, sink);
  }
  std::sort(placed.begin(), placed.end(), [](const PlacedRun& a, const PlacedRun& b) {
    return a.y != b.y ? a.y < b.y : a.run.begin < b.run.begin;
  });
  if (placed.empty()) {
    return RowRunImage(canvasSize.width, canvasSize.height, 0, 0);
  }
  const int32_t top = placed.front().y;
  RowRunImage united(canvasSize.width, canvasSize.height, top, placed.back().y - top + 1);
  united.Reserve(placed.size());
  for (size_t i = 0; i < placed.size();) {
    const int32_t y = placed[i].y;
    const size_t first = united.StartRow();
    ColumnRun current = placed[i].run;
    for (++i; i < placed.size() && placed[i].y == y; ++i) {
      // Runs that overlap or touch make one maximal run.
      if (placed[i].run.begin <= current.end) {
        current.end = std::max(current.end, placed[i].run.end);
      } else {
        united.Append(current);
        current = placed[i].run;
      }
    }
    united.Append(current);
    united.FinishRow(y, first);
  }
  return united;
}

void TraceOuterOutlinesOfRuns(const RowRunImage& regions, ContourList& outlines,
                              std::vector<cv::Vec4i>& hierarchy) {
  outlines.clear();
  hierarchy.clear();
  for (const cv::Rect& window : JoinMeetingRectangles(GrownGroupRectangles(regions))) {
    cv::Mat painted = cv::Mat::zeros(window.size(), CV_8UC1);
    PaintRuns(regions, painted, window.tl(), 255);
    ContourList own;
    FindOuterContours(painted, ContourPoints::kEvery, window.tl(), own);
    for (Contour& outline : own) {
      outlines.push_back(std::move(outline));
    }
  }
  // The whole-canvas search lists the outer borders in the reverse of the raster order of the
  // pixels where it meets them, the first point of each.
  std::sort(outlines.begin(), outlines.end(), [](const Contour& a, const Contour& b) {
    return a.front().y != b.front().y ? a.front().y > b.front().y : a.front().x > b.front().x;
  });
  const int n = static_cast<int>(outlines.size());
  for (int i = 0; i < n; ++i) {
    hierarchy.emplace_back(i + 1 < n ? i + 1 : -1, i - 1, -1, -1);
  }
}

}  // namespace quorbel
