#include "contour_wrap/contour_wrap.hpp"

#include <algorithm>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "contour_search/outer_contours.hpp"
#include "morphology/square_closing.hpp"
#include "raster/polygon_fill.hpp"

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

// The rectangle of an outline's points as float32 values, the way cv::pointPolygonTest sees
// them, for a quick rejection of points outside it.
struct OutlineBox {
  bool usable = false;
  float left = 0, top = 0, right = 0, bottom = 0;
};

OutlineBox BoxOfOutline(const Contour& outline) {
  const PointBounds bounds = BoundsOfContour(outline);
  // Outlines lie on the canvas, so their coordinates are never negative. Up to 2^24 they are
  // exact as floats, which the rejection below relies on.
  constexpr int64_t kExactInFloat = int64_t{1} << 24;
  OutlineBox box;
  box.usable = !bounds.Empty() && bounds.left >= 0 && bounds.top >= 0 &&
               bounds.right <= kExactInFloat && bounds.bottom <= kExactInFloat;
  box.left = static_cast<float>(bounds.left);
  box.top = static_cast<float>(bounds.top);
  box.right = static_cast<float>(bounds.right);
  box.bottom = static_cast<float>(bounds.bottom);
  return box;
}

// True when every point lies inside `outline` or on its edge (cv::pointPolygonTest with distance,
// at the point as floats), with a quick answer for points outside the outline's rectangle. Such a
// point is neither inside the polygon nor on it, and cv::pointPolygonTest gives it a negative
// distance: above, below or right of all vertices no edge crosses its leftward ray test, left of
// them every edge that crosses its row counts, an even number; and its distance to every edge is
// positive. So the answer is the one the full test gives. A point inside the rectangle, whose
// coordinates the rectangle makes exact as floats, gets the test without the distance, which
// tells inside, outside and on an edge the same way (docs/internals.md, "The point test").
bool AllPointsInsideOutline(const Contour& outline, const OutlineBox& box, const Contour& points) {
  const cv::Mat polygon(outline);
  for (const cv::Point& point : points) {
    const cv::Point2f at(static_cast<float>(point.x), static_cast<float>(point.y));
    if (box.usable &&
        (at.x < box.left || at.x > box.right || at.y < box.top || at.y > box.bottom)) {
      return false;
    }
    // On the edge the test gives 0, and for a one-point polygon -0.0: both count as inside.
    if (cv::pointPolygonTest(polygon, at, !box.usable) < 0) {
      return false;
    }
  }
  return true;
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

std::optional<Contour> ClosedOutlineTracer::TraceOuterWith(const Contour& outer,
                                                           const Contour& inner,
                                                           const PointBounds& innerBounds) {
  if (NoPixels()) {
    return TraceOnWholeCanvas({outer, inner});
  }
  if (outerOutline_ && FillLiesWithin(inner, outerClosed_)) {
    return outerOutline_;
  }
  PointBounds both = outerBounds_;
  both.Add(innerBounds);
  return TraceRuns(closing_.Close({&outer, &inner}, both));
}

bool RectStrictlyEncloses(const cv::Rect& outer, const cv::Rect& inner) {
  const int64_t outerRight = int64_t{outer.x} + outer.width;
  const int64_t outerBottom = int64_t{outer.y} + outer.height;
  const int64_t innerRight = int64_t{inner.x} + inner.width;
  const int64_t innerBottom = int64_t{inner.y} + inner.height;
  return outer.x < inner.x && outer.y < inner.y && outerRight > innerRight &&
         outerBottom > innerBottom;
}

void RecordedWrapResults::MarkAbsorbed(int32_t index) {
  results_.push_back(Result{Kind::kAbsorbed, index, Contour()});
}

void RecordedWrapResults::MarkWrapping(int32_t index) {
  results_.push_back(Result{Kind::kWrapping, index, Contour()});
}

void RecordedWrapResults::ReplacePoints(int32_t index, const Contour& outline) {
  results_.push_back(Result{Kind::kReplaced, index, outline});
}

void RecordedWrapResults::ReplayInto(WrapResultSink& sink) const {
  for (const Result& result : results_) {
    switch (result.kind) {
      case Kind::kAbsorbed:
        sink.MarkAbsorbed(result.index);
        break;
      case Kind::kWrapping:
        sink.MarkWrapping(result.index);
        break;
      case Kind::kReplaced:
        sink.ReplacePoints(result.index, result.outline);
        break;
    }
  }
}

std::vector<int64_t> RecordedWrapResults::PointsWritten(int32_t entryCount) const {
  std::vector<int64_t> written(static_cast<size_t>(std::max(entryCount, 0)), 0);
  for (const Result& result : results_) {
    if (result.kind == Kind::kReplaced) {
      int64_t& most = written[static_cast<size_t>(result.index)];
      most = std::max(most, static_cast<int64_t>(result.outline.size()));
    }
  }
  return written;
}

void WrapContours(const ContourList& contours, int32_t height, int32_t width,
                  WrapResultSink& sink) {
  std::vector<cv::Rect> rects;
  std::vector<PointBounds> bounds;
  rects.reserve(contours.size());
  bounds.reserve(contours.size());
  for (const Contour& contour : contours) {
    rects.push_back(cv::boundingRect(contour));
    bounds.push_back(BoundsOfContour(contour));
  }

  ClosedOutlineTracer tracer(height, width);
  const auto count = static_cast<int32_t>(contours.size());
  for (int32_t j = 0; j < count; ++j) {
    // Traced when the first pair with this j passes the rectangle test; kept by the tracer.
    const std::optional<Contour>* closedOutline = nullptr;
    OutlineBox box;
    for (int32_t k = 0; k < count; ++k) {
      if (k == j || !RectStrictlyEncloses(rects[j], rects[k])) {
        continue;
      }
      if (closedOutline == nullptr) {
        closedOutline = &tracer.TraceOuter(contours[j], bounds[j]);
        if (*closedOutline) {
          box = BoxOfOutline(**closedOutline);
        }
      }
      if (!*closedOutline || !AllPointsInsideOutline(**closedOutline, box, contours[k])) {
        continue;
      }
      sink.MarkAbsorbed(k);
      sink.MarkWrapping(j);
      const std::optional<Contour> wrapped =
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
