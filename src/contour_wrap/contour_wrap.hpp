// Folding enclosed contours into the contours around them: every ordered pair whose bounding
// rectangles nest strictly is tested against the outer contour's region after a 15 x 15 closing,
// and an enclosed contour is absorbed while the outer one is replaced by the closed union's
// outline.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "contour_wrap/closed_fill.hpp"
#include "morphology/row_run_morphology.hpp"
#include "windows/canvas_window.hpp"

namespace quorbel::contour_wrap {

// Side of the square structuring element of every closing.
constexpr int kClosingSize = 15;

// Fills every contour of `contours` into `canvas` (in place, colour 255, each on its own so an
// inner contour cuts no hole) and returns a new image: the canvas closed with the 15 x 15 square.
// Beyond the canvas edge the dilation sees background and the erosion foreground.
cv::Mat FillAndCloseContours(cv::Mat canvas, const ContourList& contours);

// A contour's bounding rectangle as cv::boundingRect gives it, (0, 0, 0, 0) for a contour without
// points, but in 64 bits: cv::boundingRect computes the width and height in int, which overflows
// for a contour whose points lie 2^31 - 1 or more apart.
struct BoundingRect {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;

  bool operator==(const BoundingRect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

BoundingRect BoundingRectOf(const PointBounds& bounds);

// True when `inner` lies strictly inside `outer` with at least one pixel to spare on every side.
bool RectStrictlyEncloses(const BoundingRect& outer, const BoundingRect& inner);

// Whether points lie inside a closed outline or on its edge, as cv::pointPolygonTest with the
// distance tells it (0 or more) at the point as floats. A point outside the rectangle of the
// outline's vertices is outside. When the vertices lie within 0 to 2^24, a point inside the
// rectangle is judged as the test without the distance judges it, which gives the same answer,
// skipping the runs of edges whose rows do not reach the point's (docs/internals.md, "The point
// test"); otherwise cv::pointPolygonTest itself is asked. The outline must outlive the test.
class OutlinePointTest {
 public:
  explicit OutlinePointTest(const Contour& outline);

  bool InsideOrOn(cv::Point point) const;

 private:
  // The rows that edges first to first + kEdgesPerRun - 1 (or up to the last edge) reach; edge i
  // runs from vertex i - 1 (the last vertex for edge 0) to vertex i.
  static constexpr size_t kEdgesPerRun = 16;
  struct EdgeRun {
    int top;
    int bottom;
  };
  bool InsideOrOnExactly(cv::Point at) const;

  const Contour& outline_;
  PointBounds bounds_;
  bool exact_ = false;
  std::vector<EdgeRun> runs_;
};

// Traces the outline of contours filled and closed on a height x width canvas (the first outer
// contour of FillAndCloseContours on a fresh canvas, or nothing when the closed region does not
// meet the canvas) without a canvas-sized image: the contours are filled and closed in a window of
// bits around their points (FillClosing), and the closed region is traced in a window around it,
// which gives the same outline point for point (docs/internals.md, "Closing without a canvas").
// The buffers are kept from one closing to the next.
// A canvas of no pixels (height or width 0 or less) is closed whole, as the straightforward pass
// does, with the errors that gives.
class ClosedOutlineTracer {
 public:
  ClosedOutlineTracer(int32_t height, int32_t width);

  // The outline of the closed region of `outer`, whose points lie within `bounds`. Its bounds and
  // closed region are kept for TraceOuterWith until the next call.
  const std::optional<Contour>& TraceOuter(const Contour& outer, const PointBounds& bounds);

  // The outline of the closed union of the last outer contour and `inner`, whose points lie
  // within `innerBounds`. When the closed outer region already holds every pixel that `inner`
  // fills, that is the outer outline, and no second closing is made (docs/internals.md, "Closing
  // without a canvas").
  // The outline is kept until the next call of either.
  const std::optional<Contour>& TraceOuterWith(const Contour& outer, const Contour& inner,
                                               const PointBounds& innerBounds);

 private:
  bool NoPixels() const { return height_ <= 0 || width_ <= 0; }
  // The outline of the closed union of `contours` on a whole canvas-sized image.
  std::optional<Contour> TraceOnWholeCanvas(const ContourList& contours) const;
  std::optional<Contour> TraceRuns(const RowRunImage& closed);

  int32_t height_;
  int32_t width_;
  FillClosing closing_;
  ScratchMask scratch_;
  PointBounds outerBounds_;
  RowRunImage outerClosed_;
  std::optional<Contour> outerOutline_;
  std::optional<Contour> unionOutline_;
};

// Receives the results of WrapContours in the order they arise; the last call for an entry stands.
class WrapResultSink {
 public:
  virtual ~WrapResultSink() = default;
  // Entry `index` was absorbed: wrapState 1, pointCount 0.
  virtual void MarkAbsorbed(int32_t index) = 0;
  // Entry `index` wraps another contour: wrapState 2.
  virtual void MarkWrapping(int32_t index) = 0;
  // Entry `index` is replaced by `outline` from point 0.
  virtual void ReplacePoints(int32_t index, const Contour& outline) = 0;
};

// What a wrap pass leaves in each entry, kept for a write-back once the pass is over: the last
// state and point count reported for it, and the points its buffer then holds from index 0 (every
// replacement writes over the start of what the ones before it wrote, so the buffer holds the
// last outline followed by the rest of any longer one before it). An entry's outline is kept once,
// however many contours it absorbs.
class WrapResults final : public WrapResultSink {
 public:
  struct Entry {
    std::optional<int32_t> wrapState;
    std::optional<int32_t> pointCount;
    Contour points;  // as long as the longest replacement; empty for an entry never replaced
  };

  explicit WrapResults(int32_t entryCount);

  void MarkAbsorbed(int32_t index) override;
  void MarkWrapping(int32_t index) override;
  void ReplacePoints(int32_t index, const Contour& outline) override;

  const std::vector<Entry>& Entries() const { return entries_; }

  // For each entry, the number of points written into its buffer (0 for one never replaced).
  std::vector<int64_t> PointsWritten() const;

 private:
  std::vector<Entry> entries_;
};

// Runs the pair test over every ordered pair (j outer, k inner, k != j, both ascending) of
// `contours`, which are never changed, so every pair is judged on the contours as they came in.
// For a pair that wraps it reports MarkAbsorbed(k), MarkWrapping(j), then ReplacePoints(j, D)
// with D the outline of the closed union of contours j and k. The closed outline of contour j
// depends on contour j alone: it is traced once, when the first pair with that j passes the
// bounding-rectangle test. A point of contour k outside the rectangle of that outline's vertices
// fails the point test at once (cv::pointPolygonTest would give it a negative distance).
void WrapContours(const ContourList& contours, int32_t height, int32_t width, WrapResultSink& sink);

}  // namespace quorbel::contour_wrap
