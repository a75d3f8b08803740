// Contour merge: fill a labelled contour set into one canvas, close it with a square
// element so that contours lying close together fuse, trace the outer outline of every region,
// and give each region the label and score of one input contour inside it.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "windows/region_mask.hpp"

namespace quorbel::contour_merge {

// An input contour is covered by a region when more than this fraction of its pixels lie in it.
constexpr float kCoveredFraction = 0.95f;
// A covered contour of priority above kCandidatePriorityFloor is a priority candidate when its
// intersection with the region is more than this fraction of their union.
constexpr float kCandidateOverlap = 0.3f;
constexpr int32_t kCandidatePriorityFloor = 1;

// From this side on, a canvas of 0 and one other value is closed on its rows' runs, whose cost
// does not grow with the side; below it OpenCV's closing is faster.
constexpr int32_t kRunClosingSide = 48;

// Closes the canvas in place with a kernelSize x kernelSize square (MORPH_CLOSE, anchor at
// kernelSize / 2, constant border that never shrinks a region). Once the square is at least
// 2 * max(width, height) - 1 pixels wide every larger one gives the same result, which is then
// computed directly; from kRunClosingSide on, a canvas of 0 and one other value is closed on
// runs. Raises std::invalid_argument for kernelSize below 1.
void CloseUnionCanvas(cv::Mat& canvas, int32_t kernelSize);

// Whether merging in windows (tracing/run_windows.hpp) pays on a canvas of `canvasSize`: its area
// is large and the contours' rectangles, grown by the closing's reach, cover a small part of it.
bool MergeInWindowsPays(const ContourList& contours, cv::Size canvasSize, int32_t kernelSize);

// The result of BuildMergedOutlines.
struct MergedOutlines {
  ContourList inputContours;         // contour i of the input set, read once
  ContourList outlines;              // outer outlines of the closed canvas, as traced
  std::vector<cv::Vec4i> hierarchy;  // next, previous, first child, parent per outline
  std::vector<int32_t> visitList;    // outline indices in visit order; its length is M
  cv::Size canvasSize;               // width x height
  cv::Mat unionCanvas;  // the closed union, reused as the region mask; empty when merged in windows

  // M, the number of merged contours.
  int32_t MergedCount() const { return static_cast<int32_t>(visitList.size()); }
  // The outline of merged contour `position` (an index into the visit list).
  const Contour& Outline(int32_t position) const;
};

// Fills every input contour on its own into a zero width x height canvas, closes it in place with
// a kernelSize x kernelSize rectangle anchored at kernelSize / 2, traces the outer outlines with
// their hierarchy and lists them along the hierarchy's next links. On a large canvas that the
// contours barely cover (MergeInWindowsPays) the same outlines come from windows around the
// contours, with no canvas kept. Raises std::length_error for a negative contour or point count
// and std::invalid_argument for a kernelSize below 1; OpenCV raises for sizes it refuses.
MergedOutlines BuildMergedOutlines(const FlatContourSetView& input, int32_t width, int32_t height,
                                   int32_t kernelSize);

// How BuildMergedOutlines works: on a canvas, or in windows around the contours.
enum class MergeLayout { kChosen, kCanvas, kWindows };
MergedOutlines BuildMergedOutlines(const FlatContourSetView& input, int32_t width, int32_t height,
                                   int32_t kernelSize, MergeLayout layout);

// Draws outline `outlineIndex` filled with value 1 (holes included, maximum level 0) into
// `window`, an image of the outline's bounding rectangle `bounds` (or a window of that rectangle
// of the whole mask), as cv::drawContours draws it into the whole mask, and returns the number of
// pixels it set. Every outline point lies on the canvas, so the filled outline lies inside
// `bounds`. The window must be clear beforehand.
int32_t DrawRegionMaskWithin(cv::Mat& window, const cv::Rect& bounds, const ContourList& outlines,
                             const std::vector<cv::Vec4i>& hierarchy, int32_t outlineIndex);

// The per-contour attributes of the input set, read-only, indexed like its contours.
struct ContourAttributesView {
  const int32_t* labels = nullptr;
  const float* scores = nullptr;
  const int32_t* priorities = nullptr;
};

// Pixel counts of one input contour against one region.
struct ContourRegionMeasure {
  int32_t area = 0;               // pixels of the contour filled on its own
  int32_t unionCount = 0;         // pixels in the region or the contour
  int32_t intersectionCount = 0;  // pixels in both

  // intersection / area and intersection / union, in float32.
  float Coverage() const;
  float Overlap() const;
  // Coverage above kCoveredFraction; false for an empty contour (its coverage is not a number).
  bool IsCovered() const;
};

// The running choice for one region, reset for every region.
struct RegionLabelChoice {
  int32_t candidateLabel = -1;  // label of the best priority candidate so far; -1 means none
  float candidateScore = 0.0f;
  int32_t bestPriority = 0;
  int32_t fallbackLabel = 0;  // label of the largest other covered contour so far
  float fallbackScore = 0.0f;
  int32_t fallbackArea = 0;

  // Weighs one input contour against the choice so far: a covered contour becomes the candidate
  // if it is a priority candidate of higher priority, else the fallback if it is larger. Ties keep
  // the earlier contour; an uncovered contour changes nothing.
  void Consider(const ContourRegionMeasure& measure, int32_t label, float score, int32_t priority);
};

struct RegionLabel {
  int32_t label = 0;
  float score = 0.0f;
};

// The result of a choice: the candidate when candidateLabel is not -1, else the fallback.
RegionLabel ResolveRegionLabel(const RegionLabelChoice& choice);

// Where one input contour's fill lies on the canvas and how many pixels it has; the same for
// every region of a call. Not a RegionMask: under the memory budget the fill may not be held, and
// is drawn again on demand (InputFootprints::FillWithinBounds).
struct InputFootprint {
  cv::Rect bounds;   // bounding rectangle of its points clipped to the canvas; empty off the canvas
  int32_t area = 0;  // pixels of its own fill, all of them inside `bounds`
  cv::Mat fill;      // its 0/1 fill within `bounds` when kept, else empty
};

// The footprints of all input contours of a call, made once. The fills of as many contours as fit
// in `keptFillBytes` together are kept (in one buffer, in input order, skipping those that do not
// fit); the others are drawn again into a scratch image whenever they are needed, so the memory
// held stays at `keptFillBytes` and one scratch image no larger than the canvas.
class InputFootprints {
 public:
  InputFootprints(const ContourList& contours, cv::Size canvasSize, int64_t keptFillBytes);
  // The kept fills point into this object's own buffer.
  InputFootprints(const InputFootprints&) = delete;
  InputFootprints& operator=(const InputFootprints&) = delete;

  size_t Count() const { return footprints_.size(); }
  const InputFootprint& operator[](size_t j) const { return footprints_[j]; }

  // The 0/1 fill of contour j within its bounds: the kept fill, or one drawn afresh into the
  // scratch image (valid until the next call). Contour j must have a non-empty bounds.
  cv::Mat FillWithinBounds(size_t j);

 private:
  cv::Mat DrawIntoScratch(size_t j);

  const ContourList& contours_;
  std::vector<InputFootprint> footprints_;
  std::vector<uint8_t> keptPixels_;
  cv::Mat scratch_;
};

// The bytes of kept fills that a call may hold: one canvas's worth.
int64_t KeptFillBudget(cv::Size canvasSize);

// Measures input contour j against a region of `regionArea` pixels, all of them inside
// region.roi, counting only where their rectangles meet: outside that, at most one of the two has
// pixels. The intersection is the overlap of the two masks
// there; the union of the two whole-canvas 0/1 masks is the region's area plus the contour's,
// less the intersection.
ContourRegionMeasure MeasureFootprintAgainstRegion(const RegionMask& region, int32_t regionArea,
                                                   InputFootprints& inputs, size_t j);

// The label and score of one region: every input contour in order is measured against the
// region and considered. Contours that cannot be covered are passed over without measuring, as
// considering them would change nothing: those without pixels (coverage not a number), and those
// whose rectangle shares too few pixels with the region's (none, say) for their intersection to
// exceed kCoveredFraction of their area.
RegionLabel ChooseRegionLabel(const RegionMask& region, int32_t regionArea, InputFootprints& inputs,
                              const ContourAttributesView& attributes);

// Labels the merged regions one after another. Makes the input footprints once for all regions,
// and reuses the union canvas of `merged` as the region mask: after LabelRegion it holds that
// region alone. Each region is cleared and drawn within its outline's rectangle only, apart from
// one clear of the whole canvas before the first. Without a union canvas each region is drawn
// into a scratch image of its outline's rectangle.
class RegionLabeller {
 public:
  RegionLabeller(MergedOutlines& merged, const ContourAttributesView& attributes);

  // Draws the region mask of merged contour `position` and chooses its label and score.
  RegionLabel LabelRegion(int32_t position);

 private:
  MergedOutlines& merged_;
  ContourAttributesView attributes_;
  InputFootprints inputs_;
  // Where the region mask may hold set pixels: the whole canvas while it holds the closed union,
  // then the rectangle of the region drawn last.
  cv::Rect dirtyBounds_;
  cv::Mat regionScratch_;
};

// Whether n more points fit after `pointsWritten` points. The bound is
// mergedPointCapacity - 1: they fit only while pointsWritten + n <= mergedPointCapacity - 2.
// Computed in 64 bits, so any int32 capacity is safe.
bool FitsPointCapacity(int64_t pointsWritten, int64_t n, int32_t mergedPointCapacity);

// How much of the outputs a merge writes: the merged contours in visit order while their points
// fit (FitsPointCapacity), and none when there are more of them than input contours (only their
// number is then reported).
struct MergedWriteExtent {
  int32_t regions = 0;
  int64_t points = 0;  // points of those regions
};
MergedWriteExtent WrittenExtent(const MergedOutlines& merged, int32_t contourCount,
                                int32_t mergedPointCapacity);

// The labels and scores of the first `regionCount` merged contours, in visit order, chosen by one
// RegionLabeller (so the union canvas of `merged` ends up holding the last region alone).
std::vector<RegionLabel> LabelRegions(MergedOutlines& merged,
                                      const ContourAttributesView& attributes, int32_t regionCount);

}  // namespace quorbel::contour_merge
