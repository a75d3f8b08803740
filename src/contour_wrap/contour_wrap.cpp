#include "contour_wrap/contour_wrap.hpp"

#include <algorithm>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "fills/polygon_fill.hpp"
#include "morphology/square_closing.hpp"
#include "tracing/outer_contours.hpp"

namespace quorbel::contour_wrap {
namespace {

// The first outer contour of `image` in the order cv::findContours gives, with `offset` added to
// its points, or nothing when the image holds no region.
std::optional<Contour> TraceFirstOuterContour(const cv::Mat& image, cv::Point offset) {
  ContourList outlines = FindOuterContours(image, ContourPoints::kStraightRunEnds, offset);
  if (outlines.empty()) {
    return std::nullopt;
  }
  return std::move(outlines.front());
}

}  // namespace

cv::Mat FillAndCloseContours(cv::Mat canvas, const ContourList& contours) {
  for (const Contour& contour : contours) {
    FillPolygon(canvas, contour, cv::Scalar(255, 0, 0, 0));
  }
  cv::Mat closed;
  CloseWithSquare(canvas, closed, kClosingSize);
  return closed;
}

// The 15 x 15 square of FillAndCloseContours, its anchor at the centre, reaches 7 pixels each way.
ClosedOutlineTracer::ClosedOutlineTracer(int32_t height, int32_t width)
    : height_(height), width_(width), closing_(cv::Size(width, height), kClosingSize / 2) {}

std::optional<Contour> ClosedOutlineTracer::TraceRuns(const RowRunImage& closed) {
  const cv::Rect bounds = closed.Bounds();
  if (bounds.empty()) {
    return std::nullopt;
  }
  PointBounds closedPixels;
  closedPixels.left = bounds.x;
  closedPixels.top = bounds.y;
  closedPixels.right = int64_t{bounds.x} + bounds.width - 1;
  closedPixels.bottom = int64_t{bounds.y} + bounds.height - 1;
  const cv::Rect window = CanvasWindow(closedPixels, 1, cv::Size(width_, height_));
  cv::Mat raster = scratch_.Zeroed(window.size());
  PaintRuns(closed, raster, window.tl(), 255);
  return TraceFirstOuterContour(raster, window.tl());
}

std::optional<Contour> ClosedOutlineTracer::TraceOnWholeCanvas(const ContourList& contours) const {
  const cv::Mat closed = FillAndCloseContours(cv::Mat::zeros(height_, width_, CV_8UC1), contours);
  return TraceFirstOuterContour(closed, cv::Point(0, 0));
}

const std::optional<Contour>& ClosedOutlineTracer::TraceOuter(const Contour& outer,
                                                              const PointBounds& bounds) {
  if (NoPixels()) {
    outerOutline_ = TraceOnWholeCanvas({outer});
    return outerOutline_;
  }
  outerBounds_ = bounds;
  outerClosed_ = closing_.Close({&outer}, bounds);
  outerOutline_ = TraceRuns(outerClosed_);
  return outerOutline_;
}

const std::optional<Contour>& ClosedOutlineTracer::TraceOuterWith(const Contour& outer,
                                                                  const Contour& inner,
                                                                  const PointBounds& innerBounds) {
  if (NoPixels()) {
    unionOutline_ = TraceOnWholeCanvas({outer, inner});
    return unionOutline_;
  }
  if (outerOutline_ && FillLiesWithin(inner, outerClosed_)) {
    return outerOutline_;
  }
  PointBounds both = outerBounds_;
  both.Add(innerBounds);
  unionOutline_ = TraceRuns(closing_.Close({&outer, &inner}, both));
  return unionOutline_;
}

OutlinePointTest::OutlinePointTest(const Contour& outline)
    : outline_(outline), bounds_(BoundsOfContour(outline)) {
  // Outlines lie on the canvas, so their coordinates are never negative. Up to 2^24 they are
  // exact as floats.
  constexpr int64_t kExactInFloat = int64_t{1} << 24;
  exact_ = !bounds_.Empty() && bounds_.left >= 0 && bounds_.top >= 0 &&
           bounds_.right <= kExactInFloat && bounds_.bottom <= kExactInFloat;
  if (!exact_) {
    return;
  }
  const size_t count = outline.size();
  runs_.reserve((count + kEdgesPerRun - 1) / kEdgesPerRun);
  for (size_t first = 0; first < count; first += kEdgesPerRun) {
    EdgeRun run{outline[first == 0 ? count - 1 : first - 1].y, 0};
    run.bottom = run.top;
    for (size_t i = first; i < std::min(count, first + kEdgesPerRun); ++i) {
      run.top = std::min(run.top, outline[i].y);
      run.bottom = std::max(run.bottom, outline[i].y);
    }
    runs_.push_back(run);
  }
}

// cv::pointPolygonTest without the distance, on the integer branch it takes for an integer point:
// true on an edge, else by the parity of the edges that cross the point's row right of it. An
// edge whose rows do not reach the point's row neither crosses it nor holds the point, so it
// changes nothing, and runs of such edges are skipped.
bool OutlinePointTest::InsideOrOnExactly(cv::Point at) const {
  const size_t count = outline_.size();
  int crossings = 0;
  for (size_t r = 0; r < runs_.size(); ++r) {
    if (at.y < runs_[r].top || at.y > runs_[r].bottom) {
      continue;
    }
    const size_t first = r * kEdgesPerRun;
    for (size_t i = first; i < std::min(count, first + kEdgesPerRun); ++i) {
      const cv::Point v0 = outline_[i == 0 ? count - 1 : i - 1], v = outline_[i];
      if ((v0.y <= at.y && v.y <= at.y) || (v0.y > at.y && v.y > at.y) ||
          (v0.x < at.x && v.x < at.x)) {
        if (at.y == v.y && (at.x == v.x || (at.y == v0.y && ((v0.x <= at.x && at.x <= v.x) ||
                                                             (v.x <= at.x && at.x <= v0.x))))) {
          return true;
        }
        continue;
      }
      int64_t side = int64_t{at.y - v0.y} * (v.x - v0.x) - int64_t{at.x - v0.x} * (v.y - v0.y);
      if (side == 0) {
        return true;
      }
      if (v.y < v0.y) {
        side = -side;
      }
      crossings += side > 0 ? 1 : 0;
    }
  }
  return crossings % 2 == 1;
}

bool OutlinePointTest::InsideOrOn(cv::Point point) const {
  const cv::Point2f at(static_cast<float>(point.x), static_cast<float>(point.y));
  if (!exact_) {
    // On the edge the test gives 0, and for a one-point polygon -0.0: both count as inside.
    return cv::pointPolygonTest(cv::Mat(outline_), at, true) >= 0;
  }
  // Outside the rectangle a point is neither inside the polygon nor on it, and
  // cv::pointPolygonTest gives it a negative distance: above, below or right of all vertices no
  // edge crosses its leftward ray test, left of them every edge that crosses its row counts, an
  // even number; and its distance to every edge is positive.
  if (at.x < static_cast<float>(bounds_.left) || at.x > static_cast<float>(bounds_.right) ||
      at.y < static_cast<float>(bounds_.top) || at.y > static_cast<float>(bounds_.bottom)) {
    return false;
  }
  // Inside it, the float coordinates are integers of at most 2^24.
  return InsideOrOnExactly(cv::Point(static_cast<int>(at.x), static_cast<int>(at.y)));
}

BoundingRect BoundingRectOf(const PointBounds& bounds) {
  if (bounds.Empty()) {
    return BoundingRect{};
  }
  return BoundingRect{bounds.left, bounds.top, bounds.right - bounds.left + 1,
                      bounds.bottom - bounds.top + 1};
}

bool RectStrictlyEncloses(const BoundingRect& outer, const BoundingRect& inner) {
  return outer.x < inner.x && outer.y < inner.y && outer.x + outer.width > inner.x + inner.width &&
         outer.y + outer.height > inner.y + inner.height;
}

WrapResults::WrapResults(int32_t entryCount) : entries_(static_cast<size_t>(entryCount)) {}

void WrapResults::MarkAbsorbed(int32_t index) {
  Entry& entry = entries_[static_cast<size_t>(index)];
  entry.wrapState = 1;
  entry.pointCount = 0;
}

void WrapResults::MarkWrapping(int32_t index) {
  entries_[static_cast<size_t>(index)].wrapState = 2;
}

void WrapResults::ReplacePoints(int32_t index, const Contour& outline) {
  Entry& entry = entries_[static_cast<size_t>(index)];
  if (entry.points.size() < outline.size()) {
    entry.points.resize(outline.size());
  }
  std::copy(outline.begin(), outline.end(), entry.points.begin());
  entry.pointCount = static_cast<int32_t>(outline.size());
}

std::vector<int64_t> WrapResults::PointsWritten() const {
  std::vector<int64_t> written;
  written.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    written.push_back(static_cast<int64_t>(entry.points.size()));
  }
  return written;
}

void WrapContours(const ContourList& contours, int32_t height, int32_t width,
                  WrapResultSink& sink) {
  std::vector<BoundingRect> rects;
  std::vector<PointBounds> bounds;
  rects.reserve(contours.size());
  bounds.reserve(contours.size());
  for (const Contour& contour : contours) {
    bounds.push_back(BoundsOfContour(contour));
    rects.push_back(BoundingRectOf(bounds.back()));
  }

  ClosedOutlineTracer tracer(height, width);
  const auto count = static_cast<int32_t>(contours.size());
  for (int32_t j = 0; j < count; ++j) {
    // Traced when the first pair with this j passes the rectangle test; kept by the tracer.
    const std::optional<Contour>* closedOutline = nullptr;
    std::optional<OutlinePointTest> pointTest;
    for (int32_t k = 0; k < count; ++k) {
      if (k == j || !RectStrictlyEncloses(rects[j], rects[k])) {
        continue;
      }
      if (closedOutline == nullptr) {
        closedOutline = &tracer.TraceOuter(contours[j], bounds[j]);
        if (*closedOutline) {
          pointTest.emplace(**closedOutline);
        }
      }
      if (!pointTest || !std::all_of(contours[k].begin(), contours[k].end(),
                                     [&](cv::Point p) { return pointTest->InsideOrOn(p); })) {
        continue;
      }
      sink.MarkAbsorbed(k);
      sink.MarkWrapping(j);
      const std::optional<Contour>& wrapped =
          tracer.TraceOuterWith(contours[j], contours[k], bounds[k]);
      if (!wrapped) {
        // The closing only adds pixels, so the union's outline exists whenever contour j's does.
        throw std::logic_error("closed union without an outline");
      }
      sink.ReplacePoints(j, *wrapped);
    }
  }
}

}  // namespace quorbel::contour_wrap
