/*
 * quorbel.hpp - a header-only C++17 wrapper over the C interface of quorbel.h.
 *
 * One function per export, in namespace quorbel, under the export's own name. Inputs are views
 * (Span, ContourSetView) over the caller's memory; outputs are std::vectors sized exactly. The
 * wrapper adds no behaviour of its own: every result is the C call's, byte for byte.
 *
 * Errors:
 *  - quorbel::Error (a std::runtime_error) when the C call returns false for any reason other
 *    than short room. Nothing is returned then.
 *  - std::invalid_argument before any call when a view is shorter than its counts or the
 *    geometry say, or is longer than an int32 count can state.
 *
 * Sizing: the outputs without a capacity (the semantic-segmentation points, the organ and lesion
 * outlines, the replacing outlines of the wrap) are sized through the capacity-taking companions
 * (the ...WithCapacity exports): the call is tried in the room the output vector already holds
 * (its capacity), or, for a new vector, in a scratch room kept per thread and then copied out;
 * when the library reports short room, that room is grown to exactly what it reports and the
 * call is made once more. The scratch room holds the most points any call on its thread has
 * needed, until the thread ends. So a reused result or a thread's later calls cost one pass
 * whenever the room already suffices, and a second pass only when it has to grow. Nothing is
 * sized for a worst case. The merge reports no need, only that
 * its capacity ran out: its points are tried in room for as many points as its input holds (plus
 * the 2 the call keeps free) and the room is doubled after each capacity failure.
 */
#ifndef QUORBEL_HPP
#define QUORBEL_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorbel.h"

namespace quorbel {

/* A call that returned false (other than for short room). */
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/* The version of the library loaded at run time, MAJOR * 10000 + MINOR * 100 + PATCH
 * (QuorbelVersionNumber); QUORBEL_VERSION_NUMBER is that of this header. */
inline unsigned LibraryVersion() noexcept {
  return ::QuorbelVersionNumber();
}

/* A view of `size` contiguous elements that the caller keeps alive for the call; built from a
 * pointer and a count, or from any container with data() and size() (std::vector, std::array). */
template <typename T>
class Span {
 public:
  constexpr Span() noexcept = default;
  constexpr Span(T* data, size_t size) noexcept : data_(data), size_(size) {}
  template <typename Container, typename = std::enable_if_t<std::is_convertible_v<
                                    decltype(std::declval<Container&>().data()), T*>>>
  constexpr Span(Container&& container) noexcept  // NOLINT(bugprone-forwarding-reference-overload)
      : data_(container.data()), size_(container.size()) {}

  constexpr T* data() const noexcept { return data_; }
  constexpr size_t size() const noexcept { return size_; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

/* A contour set in the flat layout: one point count per contour, and the x, y pairs of all
 * contours one after another (points.size() is twice the sum of the counts). */
struct ContourSet {
  std::vector<int32_t> pointCounts;
  std::vector<int32_t> points;
};

/* A contour set held by the caller, in the flat layout. */
struct ContourSetView {
  Span<const int32_t> pointCounts;
  Span<const int32_t> points;

  ContourSetView() = default;
  ContourSetView(Span<const int32_t> counts, Span<const int32_t> xy)
      : pointCounts(counts), points(xy) {}
  ContourSetView(const ContourSet& set)  // NOLINT(google-explicit-constructor): a view of it
      : pointCounts(set.pointCounts), points(set.points) {}
};

/* Contours with one score each (semantic segmentation). */
struct ScoredContours {
  ContourSet contours;
  std::vector<float> scores;
};

/* Merged contours with one label and one score each. */
struct MergedContours {
  ContourSet contours;
  std::vector<int32_t> labels;
  std::vector<float> scores;
};

/* One contour of the wrap, read and written in place: the x, y pairs of its points, and its
 * wrapState (never read; 1 = absorbed, 2 = wraps another contour, else left as it was). */
struct WrapContour {
  int32_t wrapState = 0;
  std::vector<int32_t> points;
};

/* What a capacity-taking call reports: whether its output fitted, and the points it needs (the
 * points it wrote when it fitted). */
struct PointRoom {
  bool fitted;
  int32_t pointsNeeded;
};

namespace detail {

inline void Require(bool condition, const char* what) {
  if (!condition) {
    throw std::invalid_argument(what);
  }
}

inline void Check(bool result, const char* exportName) {
  if (!result) {
    throw Error(std::string(exportName) + " returned false");
  }
}

/* A length stated as an int32 count. */
inline int32_t Count(size_t length, const char* what) {
  Require(length <= static_cast<size_t>(std::numeric_limits<int32_t>::max()), what);
  return static_cast<int32_t>(length);
}

/* Points that an x, y array of `length` int32 values can hold, at most INT32_MAX. */
inline int32_t PointRoomOf(size_t length) {
  const size_t points = length / 2;
  const auto most = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(points < most ? points : most);
}

/* A single contour given by its x, y pairs: its point count. */
inline int32_t ContourPointCount(Span<const int32_t> points) {
  Require(points.size() % 2 == 0, "a contour's x, y array has an odd length");
  return Count(points.size() / 2, "a contour has more than INT32_MAX points");
}

/* The contour count of a set, once its points hold every point its counts state (a negative
 * count is passed on: the library refuses it). */
inline int32_t ContourCount(const ContourSetView& set) {
  int64_t total = 0;
  for (size_t i = 0; i < set.pointCounts.size(); ++i) {
    total += set.pointCounts.data()[i] > 0 ? set.pointCounts.data()[i] : 0;
  }
  Require(set.points.size() % 2 == 0, "a contour set's x, y array has an odd length");
  Require(static_cast<uint64_t>(total) <= set.points.size() / 2,
          "a contour set's points are fewer than its counts state");
  return Count(set.pointCounts.size(), "a contour set has more than INT32_MAX contours");
}

/* The leading non-zero entries of a semantic-segmentation pointCounts array. */
inline size_t WrittenContours(const std::vector<int32_t>& pointCounts) {
  size_t written = 0;
  while (written < pointCounts.size() && pointCounts[written] != 0) {
    ++written;
  }
  return written;
}

/* Points room kept per thread: it holds the most points any call on this thread has needed,
 * and is grown only to what the library reports. */
inline std::vector<int32_t>& ThreadScratchPoints() {
  thread_local std::vector<int32_t> scratch;
  return scratch;
}

/* Runs `attempt` (a capacity-taking call writing into a points array) in `room`, and once more in
 * exactly the room reported when that was short; returns the points written. */
template <typename Attempt>
int32_t AttemptWithin(std::vector<int32_t>& room, Attempt attempt) {
  PointRoom result = attempt(Span<int32_t>(room));
  if (!result.fitted) {
    room.resize(2 * static_cast<size_t>(result.pointsNeeded));
    result = attempt(Span<int32_t>(room));
    if (!result.fitted) {
      throw Error("the library reported short room twice for one input");
    }
  }
  return result.pointsNeeded;
}

/* Leaves `points` holding exactly the points `attempt` writes. A vector that already holds room
 * is written in place; a new one is written through the thread's scratch room and then copied,
 * so that it costs one pass whenever the scratch room suffices. */
template <typename Attempt>
void FillExactly(std::vector<int32_t>& points, Attempt attempt) {
  if (points.capacity() >= 2) {
    points.resize(points.capacity() & ~static_cast<size_t>(1));
    points.resize(2 * static_cast<size_t>(AttemptWithin(points, attempt)));
    return;
  }
  std::vector<int32_t>& scratch = ThreadScratchPoints();
  const size_t written = 2 * static_cast<size_t>(AttemptWithin(scratch, attempt));
  points.assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(written));
}

}  // namespace detail

/*
 * PostProcessOneMaskForSemanticSegWithCapacity - the semantic segmentation into caller arrays.
 *
 * probabilityMap  geometry.maskHeight x geometry.maskWidth values, row after row.
 * pointCounts,
 * scores          filter.maxContours entries each (when it is positive).
 * points          the points' room: points.size() / 2 points.
 *
 * Returns {true, points written} with the arrays holding the result of
 * PostProcessOneMaskForSemanticSeg, or {false, points needed} with nothing written when the room
 * is short. Throws Error on any other failure.
 */
inline PointRoom PostProcessOneMaskForSemanticSegWithCapacity(
    Span<const float> probabilityMap, const MaskGeometry& geometry, float threshold,
    const ContourAreaFilter& filter, Span<int32_t> pointCounts, Span<int32_t> points,
    Span<float> scores) {
  const int64_t mapValues = static_cast<int64_t>(geometry.maskHeight) * geometry.maskWidth;
  detail::Require(mapValues <= 0 || static_cast<uint64_t>(mapValues) <= probabilityMap.size(),
                  "the probability map is smaller than the geometry states");
  const size_t maxContours = filter.maxContours > 0 ? static_cast<size_t>(filter.maxContours) : 0;
  detail::Require(pointCounts.size() >= maxContours && scores.size() >= maxContours,
                  "pointCounts or scores hold fewer than maxContours entries");
  int32_t pointsNeeded = -1;
  const bool fitted = ::PostProcessOneMaskForSemanticSegWithCapacity(
      probabilityMap.data(), &geometry, threshold, &filter, pointCounts.data(), points.data(),
      detail::PointRoomOf(points.size()), scores.data(), &pointsNeeded);
  detail::Check(fitted || pointsNeeded >= 0, "PostProcessOneMaskForSemanticSegWithCapacity");
  return {fitted, pointsNeeded};
}

/*
 * PostProcessOneMaskForSemanticSeg - probability map to scored contours, sized exactly.
 *
 * Writes into `result` the contours written by the C call, largest image area first, and their
 * scores (result.scores.size() == result.contours.pointCounts.size()). The room result's points
 * vector already holds is tried first, so a result reused from call to call runs one pass once it
 * has grown. Throws Error when the call fails; `result` then holds no result.
 */
inline void PostProcessOneMaskForSemanticSeg(Span<const float> probabilityMap,
                                             const MaskGeometry& geometry, float threshold,
                                             const ContourAreaFilter& filter,
                                             ScoredContours& result) {
  const size_t maxContours = filter.maxContours > 0 ? static_cast<size_t>(filter.maxContours) : 0;
  std::vector<int32_t>& pointCounts = result.contours.pointCounts;
  pointCounts.resize(maxContours);
  result.scores.resize(maxContours);
  detail::FillExactly(result.contours.points, [&](Span<int32_t> points) {
    return PostProcessOneMaskForSemanticSegWithCapacity(probabilityMap, geometry, threshold, filter,
                                                        pointCounts, points, result.scores);
  });
  const size_t written = detail::WrittenContours(pointCounts);
  pointCounts.resize(written);
  result.scores.resize(written);
}

/* The same into a new result (through the thread's scratch room). */
inline ScoredContours PostProcessOneMaskForSemanticSeg(Span<const float> probabilityMap,
                                                       const MaskGeometry& geometry,
                                                       float threshold,
                                                       const ContourAreaFilter& filter) {
  ScoredContours result;
  PostProcessOneMaskForSemanticSeg(probabilityMap, geometry, threshold, filter, result);
  return result;
}

/*
 * PostProcessContourMerge - merge a labelled contour set into regions with a label and score.
 *
 * labels, scores,
 * priorities  one entry per contour of `contours`.
 *
 * Returns the merged contours in the order the C call writes them, each with its label and
 * score. The merge takes a capacity but reports no need: its points are tried in room for the
 * input's point total plus the 2 points the call keeps free, and the room is doubled after each
 * capacity failure (a false result with 0 <= mergedCount <= the contour count). Throws Error on
 * every other false result, and when the room cannot grow past INT32_MAX points.
 */
inline MergedContours PostProcessContourMerge(ContourSetView contours, Span<const int32_t> labels,
                                              Span<const float> scores,
                                              Span<const int32_t> priorities, int32_t width,
                                              int32_t height, int32_t kernelSize) {
  const int32_t count = detail::ContourCount(contours);
  const auto n = static_cast<size_t>(count);
  detail::Require(labels.size() >= n && scores.size() >= n && priorities.size() >= n,
                  "labels, scores or priorities hold fewer entries than there are contours");
  MergedContours merged;
  std::vector<int32_t>& pointCounts = merged.contours.pointCounts;
  std::vector<int32_t>& points = merged.contours.points;
  pointCounts.resize(n);
  merged.labels.resize(n);
  merged.scores.resize(n);
  constexpr int64_t kMostRoom = std::numeric_limits<int32_t>::max();
  int64_t room = std::min(static_cast<int64_t>(contours.points.size() / 2) + 2, kMostRoom);
  int32_t mergedCount = -1;
  for (;;) {
    points.resize(2 * static_cast<size_t>(room));
    mergedCount = -1;
    if (::PostProcessContourMerge(count, contours.points.data(), contours.pointCounts.data(),
                                  labels.data(), scores.data(), priorities.data(), width, height,
                                  kernelSize, &mergedCount, points.data(), pointCounts.data(),
                                  merged.labels.data(), merged.scores.data(),
                                  static_cast<int32_t>(room))) {
      break;
    }
    const bool capacityRanOut = mergedCount >= 0 && mergedCount <= count;
    detail::Check(capacityRanOut && room < kMostRoom, "PostProcessContourMerge");
    room = std::min(2 * room, kMostRoom);
  }
  const auto written = static_cast<size_t>(mergedCount);
  pointCounts.resize(written);
  merged.labels.resize(written);
  merged.scores.resize(written);
  size_t total = 0;
  for (const int32_t pointCount : pointCounts) {
    total += static_cast<size_t>(pointCount);
  }
  points.resize(2 * total);
  return merged;
}

/*
 * PostProcessContourShortestDistanceAndIouIos - measure a target contour against a set.
 *
 * target  x, y pairs of the target contour.
 *
 * Returns one record (wholeSet) or one per contour of `set`; no record when the target covers no
 * pixel of the image (the C call then writes nothing). Throws Error when the call fails.
 */
inline std::vector<ContourPairMeasure> PostProcessContourShortestDistanceAndIouIos(
    ContourSetView set, Span<const int32_t> target, int32_t width, int32_t height, bool wholeSet) {
  const int32_t setCount = detail::ContourCount(set);
  const int32_t targetPointCount = detail::ContourPointCount(target);
  // deltaX is |dx| or INT32_MAX in every record the call writes: -1 marks a record it did not.
  constexpr ContourPairMeasure kUnwritten{0.0f, 0.0f, 0.0f, 0.0f, -1, -1};
  std::vector<ContourPairMeasure> measures(wholeSet ? 1 : static_cast<size_t>(setCount),
                                           kUnwritten);
  detail::Check(::PostProcessContourShortestDistanceAndIouIos(
                    setCount, set.points.data(), set.pointCounts.data(), target.data(),
                    targetPointCount, width, height, wholeSet ? 1 : 0, measures.data()),
                "PostProcessContourShortestDistanceAndIouIos");
  if (!measures.empty() && measures[0].deltaX == kUnwritten.deltaX) {
    measures.clear();
  }
  return measures;
}

/*
 * PostProcessCompleteOrganOrPruneLesionContourWithCapacity - organ completion or lesion pruning
 * into caller arrays.
 *
 * organPoints     x, y pairs of the organ contour.
 * outPointCounts  completeOrgan: 1 entry, the organ outline's point count; else one entry per
 *                 contour of `contours`.
 * outPoints       the output points' room: outPoints.size() / 2 points.
 *
 * Returns {true, points written} with the arrays holding the chosen mode's output of
 * PostProcessCompleteOrganOrPruneLesionContour, or {false, points needed} with nothing written
 * when the room is short. Throws Error on any other failure.
 */
inline PointRoom PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
    Span<const int32_t> organPoints, ContourSetView contours, int32_t width, int32_t height,
    bool completeOrgan, Span<int32_t> outPointCounts, Span<int32_t> outPoints) {
  const int32_t organPointCount = detail::ContourPointCount(organPoints);
  const int32_t contourCount = detail::ContourCount(contours);
  detail::Require(outPointCounts.size() >= (completeOrgan ? 1 : contours.pointCounts.size()),
                  "outPointCounts holds fewer entries than the mode writes");
  const int32_t room = detail::PointRoomOf(outPoints.size());
  int32_t pointsNeeded = -1;
  const bool fitted = ::PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
      organPoints.data(), organPointCount, contours.points.data(), contours.pointCounts.data(),
      contourCount, width, height, completeOrgan ? 1 : 0,
      completeOrgan ? outPoints.data() : nullptr, completeOrgan ? room : 0,
      completeOrgan ? outPointCounts.data() : nullptr, completeOrgan ? nullptr : outPoints.data(),
      completeOrgan ? 0 : room, completeOrgan ? nullptr : outPointCounts.data(), &pointsNeeded);
  detail::Check(fitted || pointsNeeded >= 0,
                "PostProcessCompleteOrganOrPruneLesionContourWithCapacity");
  return {fitted, pointsNeeded};
}

/*
 * PostProcessCompleteOrganOrPruneLesionContour - complete an organ contour, or clip lesions to
 * it, sized exactly.
 *
 * Writes into `result` the chosen mode's output: completeOrgan, one contour (the completed organ
 * outline); else one point count per lesion, 0 for a lesion outside the organ, and the points of
 * the clipped lesions packed. The room result's points vector already holds is tried first.
 * Throws Error when the call fails; `result` then holds no result.
 */
inline void PostProcessCompleteOrganOrPruneLesionContour(Span<const int32_t> organPoints,
                                                         ContourSetView contours, int32_t width,
                                                         int32_t height, bool completeOrgan,
                                                         ContourSet& result) {
  result.pointCounts.resize(completeOrgan ? 1 : contours.pointCounts.size());
  detail::FillExactly(result.points, [&](Span<int32_t> points) {
    return PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
        organPoints, contours, width, height, completeOrgan, result.pointCounts, points);
  });
}

/* The same into a new result (through the thread's scratch room). */
inline ContourSet PostProcessCompleteOrganOrPruneLesionContour(Span<const int32_t> organPoints,
                                                               ContourSetView contours,
                                                               int32_t width, int32_t height,
                                                               bool completeOrgan) {
  ContourSet result;
  PostProcessCompleteOrganOrPruneLesionContour(organPoints, contours, width, height, completeOrgan,
                                               result);
  return result;
}

/*
 * PostProcessContourWrapWithCapacity - the wrap on caller records with stated buffer room.
 *
 * pointCapacities  one entry per record: points that its buffer holds.
 * pointsNeeded     one entry per record: points the call writes into its buffer.
 *
 * Returns true with the records holding the result of PostProcessContourWrap, or false with
 * nothing but pointsNeeded written when a buffer is short. Throws Error on any other failure.
 */
inline bool PostProcessContourWrapWithCapacity(Span<ContourWrapEntry> contours, int32_t height,
                                               int32_t width, Span<const int32_t> pointCapacities,
                                               Span<int32_t> pointsNeeded) {
  const int32_t count = detail::Count(contours.size(), "more than INT32_MAX contours");
  detail::Require(
      pointCapacities.size() >= contours.size() && pointsNeeded.size() >= contours.size(),
      "pointCapacities or pointsNeeded hold fewer entries than there are contours");
  if (count > 0) {
    pointsNeeded.data()[0] = -1;
  }
  const bool fitted = ::PostProcessContourWrapWithCapacity(
      contours.data(), count, height, width, pointCapacities.data(), pointsNeeded.data());
  detail::Check(fitted || (count > 0 && pointsNeeded.data()[0] >= 0),
                "PostProcessContourWrapWithCapacity");
  return fitted;
}

/*
 * PostProcessContourWrap - fold every contour lying inside another's closed region into it, in
 * place, sized exactly.
 *
 * Each contour's wrapState and points are read and written as PostProcessContourWrap reads and
 * writes the record's: an absorbed contour ends with state 1 and no points, a wrapping one with
 * state 2 and its replacing outline. Each points vector's capacity is tried first; a buffer found
 * short is grown to max(its own points, the points reported) and the call is made once more.
 * Throws Error when the call fails; the contours are then as the call left them (after a bad
 * argument, unchanged).
 */
inline void PostProcessContourWrap(std::vector<WrapContour>& contours, int32_t height,
                                   int32_t width) {
  const size_t n = contours.size();
  std::vector<ContourWrapEntry> entries(n);
  std::vector<int32_t> capacities(n);
  std::vector<int32_t> pointsNeeded(n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t pointCount = detail::ContourPointCount(contours[i].points);
    entries[i] = {contours[i].wrapState, pointCount, nullptr};
  }
  const auto lendBuffers = [&] {
    for (size_t i = 0; i < n; ++i) {
      std::vector<int32_t>& points = contours[i].points;
      points.resize(points.capacity() & ~static_cast<size_t>(1));
      capacities[i] = detail::PointRoomOf(points.size());
      entries[i].points = points.data();
    }
  };
  lendBuffers();
  if (!PostProcessContourWrapWithCapacity(entries, height, width, capacities, pointsNeeded)) {
    for (size_t i = 0; i < n; ++i) {
      const auto need = static_cast<size_t>(pointsNeeded[i]);
      if (need > contours[i].points.size() / 2) {
        contours[i].points.resize(2 * need);
      }
    }
    lendBuffers();
    if (!PostProcessContourWrapWithCapacity(entries, height, width, capacities, pointsNeeded)) {
      throw Error("the library reported short room twice for one input");
    }
  }
  for (size_t i = 0; i < n; ++i) {
    contours[i].wrapState = entries[i].wrapState;
    contours[i].points.resize(2 * static_cast<size_t>(entries[i].pointCount));
  }
}

/*
 * GenMaskOnImageAccordingToContours - blank an image outside a contour set, in place.
 *
 * image  imageInfo.width x imageInfo.height pixels of imageInfo.channels bytes, rows unpadded.
 *
 * Throws Error when the call fails; the image is then untouched.
 */
inline void GenMaskOnImageAccordingToContours(Span<uint8_t> image, const ImageInfo& imageInfo,
                                              ContourSetView contours, int32_t morphIterations) {
  const int32_t count = detail::ContourCount(contours);
  const int64_t bytes =
      static_cast<int64_t>(imageInfo.width) * imageInfo.height * imageInfo.channels;
  detail::Require(bytes <= 0 || static_cast<uint64_t>(bytes) <= image.size(),
                  "the image is smaller than imageInfo states");
  detail::Check(::GenMaskOnImageAccordingToContours(image.data(), &imageInfo, count,
                                                    contours.pointCounts.data(),
                                                    contours.points.data(), morphIterations),
                "GenMaskOnImageAccordingToContours");
}

}  // namespace quorbel

#endif /* QUORBEL_HPP */
