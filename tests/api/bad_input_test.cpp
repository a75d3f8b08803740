// Every failure row of every export, and the null-pointer rule, in one table: the result each
// row must give and what it may or may not write.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "quorbel.h"
#include "support/failing_allocations.hpp"

namespace {

// No output that a row expects has this value, and a float represents it exactly, so one
// comparison serves the int32 arrays and the float array.
constexpr int32_t kSentinel = -77;
// Corners as x, y pairs: columns 2 to 6 and rows 2 to 6, so it lies wholly inside a 10 x 10
// canvas.
const std::vector<int32_t> kSquare = {2, 2, 6, 2, 6, 6, 2, 6};
// Every coordinate is negative, so no pixel falls on a canvas. The exports differ on this input:
// the distance call succeeds without writing, while the organ calls fail in both modes.
const std::vector<int32_t> kOutside = {-40, -40, -30, -40, -30, -30, -40, -30};
const std::vector<int32_t> kFour = {4};
const std::vector<int32_t> kWrapSquare = {10, 10, 60, 10, 60, 60, 10, 60};

// Output arrays pre-filled with a sentinel, so any write shows.
struct Outputs {
  // Rows also lay inputs in these arrays, so each must hold the longest one put there: BlobMap
  // fills all 64 values of f, and kThreeSquares takes 24 of a.
  std::vector<int32_t> a = std::vector<int32_t>(64, kSentinel);
  std::vector<int32_t> b = std::vector<int32_t>(64, kSentinel);
  std::vector<int32_t> c = std::vector<int32_t>(64, kSentinel);
  std::vector<float> f = std::vector<float>(64, kSentinel);
  int32_t count = kSentinel;

  bool Untouched() const {
    auto same = [](const auto& v) {
      for (auto x : v) {
        if (x != kSentinel)
          return false;
      }
      return true;
    };
    // The count is compared as well, which lets Wrap and the wrap rows report a changed entry by
    // setting it to 0.
    return same(a) && same(b) && same(c) && same(f) && count == kSentinel;
  }
};

// One call, the result it must return and a check of what it wrote. The test passes the same
// Outputs first to the call and then to the check, so a row can place its input inside an output
// array and see afterwards whether the input survived.
struct Row {
  std::string name;
  bool expectedResult;
  // Runs the call on fresh outputs and says whether the outputs hold what the row allows.
  std::function<bool(Outputs&)> call;
  // Judges the outputs once the call has returned; the call itself hands back only the export's
  // own result.
  std::function<bool(const Outputs&)> outputsAsExpected;
  // The row fails a call on an allocation that cannot be made (support/failing_allocations.hpp).
  bool failsAnAllocation = false;
};

bool NothingWritten(const Outputs& o) {
  return o.Untouched();
}

// Semantic segmentation on an 8 x 8 map holding one 4 x 4 blob.
bool SemanticSeg(Outputs& o, MaskGeometry g, ContourAreaFilter filter, bool nullMap = false,
                 bool nullGeometry = false, bool nullFilter = false, bool nullCounts = false) {
  // Built once and kept for all rows. The blob covers rows and columns 2 to 5 with 0.9, above the
  // threshold of 0.5 passed below; its first pixel is at index 2 * 8 + 2 = 18.
  static const std::vector<float> map = [] {
    std::vector<float> m(64, 0.0f);
    for (int y = 2; y < 6; ++y) {
      for (int x = 2; x < 6; ++x)
        m[y * 8 + x] = 0.9f;
    }
    return m;
  }();
  // The geometry and filter are by-value parameters, so their addresses hold for the whole call.
  // Point counts go to o.a, points to o.b and scores to o.f.
  return PostProcessOneMaskForSemanticSeg(
      nullMap ? nullptr : map.data(), nullGeometry ? nullptr : &g, 0.5f,
      nullFilter ? nullptr : &filter, nullCounts ? nullptr : o.a.data(), o.b.data(), o.f.data());
}
const MaskGeometry kGeometry{8, 8, 8, 8, 0, 0, 8, 8, 0, 0, 8, 8};
// The last value is the number of contours the outputs have room for: 2 here, 0 in the noCapacity
// filter of Rows().
const ContourAreaFilter kFilter{-1, -1, -1, -1, 2};

bool Merge(Outputs& o, int32_t n, const int32_t* counts, int32_t width, int32_t kernel,
           int32_t capacity, const int32_t* points = kSquare.data()) {
  // These arrays hold four values each, so a row may ask for at most 4 contours. They are static
  // because the values never differ between rows.
  static const std::vector<int32_t> labels(4, 1), priorities(4, 0);
  static const std::vector<float> scores(4, 0.5f);
  return PostProcessContourMerge(n, points, counts, labels.data(), scores.data(), priorities.data(),
                                 width, 10, kernel, &o.count, o.a.data(), o.b.data(), o.c.data(),
                                 o.f.data(), capacity);
}

bool Distance(Outputs& o, int32_t setCount, const int32_t* setCounts,
              const std::vector<int32_t>& target, int32_t targetCount, int32_t width,
              uint8_t wholeSet, bool nullMeasures = false) {
  // The measures are laid over the int32 array o.a, so the sentinel comparison covers them without
  // an output array of their own.
  return PostProcessContourShortestDistanceAndIouIos(
      setCount, kSquare.data(), setCounts, target.data(), targetCount, width, 10, wholeSet,
      nullMeasures ? nullptr : reinterpret_cast<ContourPairMeasure*>(o.a.data()));
}

bool Organ(Outputs& o, const std::vector<int32_t>& organ, int32_t organCount, int32_t n,
           const int32_t* counts, uint8_t complete, bool nullChosen = false) {
  // Completion writes to o.a and o.count, pruning to o.b and o.c. The flag nulls only the outputs
  // of the mode that runs, so the row tests a missing output that is needed, not one that the mode
  // ignores.
  const bool nullOrgan = complete != 0 && nullChosen, nullLesion = complete == 0 && nullChosen;
  return PostProcessCompleteOrganOrPruneLesionContour(
      organ.data(), organCount, kSquare.data(), counts, n, 10, 10, complete,
      nullOrgan ? nullptr : o.a.data(), nullOrgan ? nullptr : &o.count,
      nullLesion ? nullptr : o.b.data(), nullLesion ? nullptr : o.c.data());
}

bool Wrap(Outputs& o, int32_t n, int32_t pointCount, bool nullEntries = false) {
  // A wrap entry is read and written in place, so its points have to sit in writable memory rather
  // than in the constant kSquare.
  std::copy(kSquare.begin(), kSquare.end(), o.a.begin());
  ContourWrapEntry entry{kSentinel, pointCount, o.a.data()};
  const bool ok = PostProcessContourWrap(nullEntries ? nullptr : &entry, n, 10, 10);
  std::fill_n(o.a.begin(), 8, kSentinel);  // the caller's own points, not an output
  // The entry is local and the row's check sees only the outputs, so a change to its state or
  // point count is passed on through o.count: the sentinel means unchanged, 0 means written.
  o.count = entry.wrapState == kSentinel && entry.pointCount == pointCount ? kSentinel : 0;
  return ok;
}

bool Mask(Outputs& o, int32_t channels, int32_t n, const int32_t* counts, int32_t width = 4,
          bool nullImage = false, bool nullInfo = false) {
  // The image is o.a, so a pixel written by a refused call replaces part of a sentinel.
  const ImageInfo info{width, 4, 12345, channels};
  return GenMaskOnImageAccordingToContours(
      nullImage ? nullptr : o.a.data(), nullInfo ? nullptr : &info, n, counts, kSquare.data(), 0);
}

const int32_t kNegative[] = {-1};

// Copies `values` to the front of `array`, an output the row lays an input over.
template <typename T>
void Put(std::vector<T>& array, const std::vector<T>& values) {
  // Nothing checks the length here: the values must fit into the array, at most 64 for those of
  // Outputs.
  std::copy(values.begin(), values.end(), array.begin());
}

// `array` holds `values` at its front and the sentinel after them.
template <typename T>
bool Holds(const std::vector<T>& array, const std::vector<T>& values) {
  // Starting from a full-length array of sentinels makes the comparison cover the tail too, so
  // both a changed input and a write behind it fail the row.
  std::vector<T> expected(array.size(), static_cast<T>(kSentinel));
  std::copy(values.begin(), values.end(), expected.begin());
  return array == expected;
}

// Three squares apart, labelled 7, 6 and 5: each is its own region.
const std::vector<int32_t> kThreeSquares = {1,  1, 3,  1, 3,  3, 1,  3, 11, 1, 13, 1,
                                            13, 3, 11, 3, 21, 1, 23, 1, 23, 3, 21, 3};
// One point count per square of kThreeSquares: 3 * 4 points are its 24 values.
const std::vector<int32_t> kThreeFours = {4, 4, 4};
const std::vector<int32_t> kLabels = {7, 6, 5};

// An L whose closed outline has 7 corners, and a square inside it, laid out one after the other
// in one array as a flat contour set is: the L's replacing outline would run over the square.
const std::vector<int32_t> kLThenSquare = {70, 70, 95, 70, 95, 95, 80, 95, 80, 80,
                                           70, 80, 72, 72, 75, 72, 75, 75, 72, 75};

// The map of SemanticSeg as a fresh vector, for rows that copy it into an output array or compare
// with it afterwards.
std::vector<float> BlobMap() {
  std::vector<float> m(64, 0.0f);
  for (int y = 2; y < 6; ++y) {
    for (int x = 2; x < 6; ++x)
      m[y * 8 + x] = 0.9f;
  }
  return m;
}

// The row functions outlive this call, so those that use its local variables capture them by copy;
// a reference would dangle by the time the test runs them.
std::vector<Row> Rows() {
  MaskGeometry badMap = kGeometry;
  badMap.maskHeight = -1;
  const ContourAreaFilter noCapacity{-1, -1, -1, -1, 0};
  // A U whose arms span columns 1 to 4 and 6 to 9 and join only from row 30 down. On the 8 x 10
  // canvas of its row the joint is cut off and column 5 stays empty, so one contour becomes two
  // regions.
  const std::vector<int32_t> uBar = {1, 1, 4, 1, 4, 30, 6, 30, 6, 1, 9, 1, 9, 40, 1, 40};
  const int32_t uCount[] = {8};
  return {
      // Semantic segmentation.
      {"seg: null geometry", false,
       [](Outputs& o) { return SemanticSeg(o, kGeometry, kFilter, false, true); }, NothingWritten},
      {"seg: null filter", false,
       [](Outputs& o) { return SemanticSeg(o, kGeometry, kFilter, false, false, true); },
       NothingWritten},
      {"seg: null map", false, [](Outputs& o) { return SemanticSeg(o, kGeometry, kFilter, true); },
       NothingWritten},
      {"seg: null pointCounts", false,
       [](Outputs& o) { return SemanticSeg(o, kGeometry, kFilter, false, false, false, true); },
       NothingWritten},
      {"seg: refused map size zeroes the counts only", false,
       [=](Outputs& o) { return SemanticSeg(o, badMap, kFilter); },
       [](const Outputs& o) {
         // The filter allows 2 contours, so exactly two counts are zeroed; the third value and the
         // first point and score still hold the sentinel.
         return o.a[0] == 0 && o.a[1] == 0 && o.a[2] == kSentinel && o.b[0] == kSentinel &&
                o.f[0] == kSentinel;
       }},
      {"seg: maxContours 0 writes nothing", true,
       [=](Outputs& o) { return SemanticSeg(o, kGeometry, noCapacity); }, NothingWritten},
      // Contour merge.
      {"merge: M > N", false,
       [=](Outputs& o) {
         static const auto p = uBar;
         return Merge(o, 1, uCount, 8, 1, 100, p.data());
       },
       [](const Outputs& o) {
         // A fresh set of outputs with the reported count copied in: the call fails because 2
         // regions do not fit the 1 contour given, yet it reports that 2, and the arrays must be
         // untouched.
         Outputs u;
         u.count = o.count;
         return o.count == 2 && o.Untouched() == false && u.a == o.a && u.b == o.b && u.c == o.c &&
                u.f == o.f;
       }},
      {"merge: capacity 17 for a 16-point outline", false,
       [](Outputs& o) { return Merge(o, 1, kFour.data(), 10, 1, 17); },
       [](const Outputs& o) {
         // The square's side is 5 pixels, so its border has 4 * (5 - 1) = 16 of them. The call
         // fails on capacity but still reports its one region, and nothing else is written.
         Outputs u;
         return o.count == 1 && u.a == o.a && u.b == o.b && u.c == o.c && u.f == o.f;
       }},
      {"merge: negative contourCount", false,
       [](Outputs& o) { return Merge(o, -1, kFour.data(), 10, 1, 100); }, NothingWritten},
      {"merge: negative point count", false,
       [](Outputs& o) { return Merge(o, 1, kNegative, 10, 1, 100); }, NothingWritten},
      {"merge: kernelSize 0", false,
       [](Outputs& o) { return Merge(o, 1, kFour.data(), 10, 0, 100); }, NothingWritten},
      {"merge: kernelSize -5", false,
       [](Outputs& o) { return Merge(o, 1, kFour.data(), 10, -5, 100); }, NothingWritten},
      {"merge: refused width", false,
       [](Outputs& o) { return Merge(o, 1, kFour.data(), -3, 1, 100); }, NothingWritten},
      {"merge: null points", false,
       [](Outputs& o) { return Merge(o, 1, kFour.data(), 10, 1, 100, nullptr); }, NothingWritten},
      // Shortest distance and overlap.
      {"distance: target outside the image", true,
       [](Outputs& o) { return Distance(o, 1, kFour.data(), kOutside, 4, 10, 0); }, NothingWritten},
      {"distance: negative target point count", false,
       [](Outputs& o) { return Distance(o, 1, kFour.data(), kSquare, -1, 10, 0); }, NothingWritten},
      {"distance: negative set point count", false,
       [](Outputs& o) { return Distance(o, 1, kNegative, kSquare, 4, 10, 0); }, NothingWritten},
      {"distance: negative setCount per contour", false,
       [](Outputs& o) { return Distance(o, -1, kFour.data(), kSquare, 4, 10, 0); }, NothingWritten},
      {"distance: negative setCount for the whole set", true,
       [](Outputs& o) { return Distance(o, -1, kFour.data(), kSquare, 4, 10, 1); },
       [](const Outputs& o) {
         // With no contours to measure, the whole-set mode still writes one measure: no overlap,
         // the largest float as distance and INT32_MAX as both offsets. Value 6 of the array is
         // past that measure and must keep the sentinel.
         const auto* m = reinterpret_cast<const ContourPairMeasure*>(o.a.data());
         return m->iou == 0.0f && m->shortestDistance == 3.4028235e38f && m->deltaX == INT32_MAX &&
                m->deltaY == INT32_MAX && o.a[6] == kSentinel;
       }},
      {"distance: zero setCount per contour", true,
       [](Outputs& o) { return Distance(o, 0, kFour.data(), kSquare, 4, 10, 0); }, NothingWritten},
      {"distance: refused width", false,
       [](Outputs& o) { return Distance(o, 1, kFour.data(), kSquare, 4, -2, 0); }, NothingWritten},
      {"distance: null measures", false,
       [](Outputs& o) { return Distance(o, 1, kFour.data(), kSquare, 4, 10, 0, true); },
       NothingWritten},
      // Organ completion and lesion pruning.
      {"organ: outside the image (completion)", false,
       [](Outputs& o) { return Organ(o, kOutside, 4, 1, kFour.data(), 1); }, NothingWritten},
      {"organ: outside the image (pruning)", false,
       [](Outputs& o) { return Organ(o, kOutside, 4, 1, kFour.data(), 0); }, NothingWritten},
      {"organ: negative organ point count", false,
       [](Outputs& o) { return Organ(o, kSquare, -1, 1, kFour.data(), 1); }, NothingWritten},
      {"organ: negative set point count", false,
       [](Outputs& o) { return Organ(o, kSquare, 4, 1, kNegative, 0); }, NothingWritten},
      {"organ: no contours completes to the organ's outline", true,
       [](Outputs& o) { return Organ(o, kSquare, 4, 0, nullptr, 1); },
       [](const Outputs& o) {
         // Four points take values 0 to 7, so value 8 is the first one behind the outline. The
         // lesion output o.b stays unwritten in this mode.
         return o.count == 4 && o.a[0] == 2 && o.a[1] == 2 && o.a[8] == kSentinel &&
                o.b[0] == kSentinel;
       }},
      {"organ: no lesions writes nothing", true,
       [](Outputs& o) { return Organ(o, kSquare, 4, -2, nullptr, 0); }, NothingWritten},
      {"organ: null outputs of the chosen mode", false,
       [](Outputs& o) { return Organ(o, kSquare, 4, 1, kFour.data(), 1, true); }, NothingWritten},
      // Contour wrap.
      {"wrap: no entries", true, [](Outputs& o) { return Wrap(o, 0, 4, true); }, NothingWritten},
      {"wrap: negative contourCount", false, [](Outputs& o) { return Wrap(o, -1, 4); },
       NothingWritten},
      {"wrap: negative pointCount", false, [](Outputs& o) { return Wrap(o, 1, -4); },
       NothingWritten},
      {"wrap: null entries", false, [](Outputs& o) { return Wrap(o, 1, 4, true); }, NothingWritten},
      // Image masking.
      {"mask: channels 2", false, [](Outputs& o) { return Mask(o, 2, 1, kFour.data()); },
       NothingWritten},
      {"mask: channels 0", false, [](Outputs& o) { return Mask(o, 0, 1, kFour.data()); },
       NothingWritten},
      {"mask: channels 5", false, [](Outputs& o) { return Mask(o, 5, 1, kFour.data()); },
       NothingWritten},
      {"mask: channels -1", false, [](Outputs& o) { return Mask(o, -1, 1, kFour.data()); },
       NothingWritten},
      {"mask: negative point count", false, [](Outputs& o) { return Mask(o, 1, 1, kNegative); },
       NothingWritten},
      {"mask: null image", false, [](Outputs& o) { return Mask(o, 1, 1, kFour.data(), 4, true); },
       NothingWritten},
      {"mask: null imageInfo", false,
       [](Outputs& o) { return Mask(o, 1, 1, kFour.data(), 4, false, true); }, NothingWritten},
      {"mask: null pointCounts", false, [](Outputs& o) { return Mask(o, 1, 1, nullptr); },
       NothingWritten},
      // Outputs over inputs or over one another: refused, nothing written.
      {"seg: scores over pointCounts", false,
       [](Outputs& o) {
         // The temporary map lives until the end of the full expression, so its pointer is good
         // for the whole call.
         return PostProcessOneMaskForSemanticSeg(BlobMap().data(), &kGeometry, 0.5f, &kFilter,
                                                 o.a.data(), o.b.data(),
                                                 reinterpret_cast<float*>(o.a.data()));
       },
       NothingWritten},
      {"seg: points over the map", false,
       [](Outputs& o) {
         // The map fills all of o.f, so the points, at its start, and the scores, at value 60,
         // both lie inside the input. The check then compares all 64 values with a new map.
         Put(o.f, BlobMap());
         return PostProcessOneMaskForSemanticSeg(o.f.data(), &kGeometry, 0.5f, &kFilter, o.a.data(),
                                                 reinterpret_cast<int32_t*>(o.f.data()),
                                                 o.f.data() + 60);
       },
       [](const Outputs& o) {
         Outputs u;
         return o.f == BlobMap() && u.a == o.a && u.b == o.b && u.c == o.c;
       }},
      {"seg with capacity: pointsNeeded in pointCounts", false,
       [](Outputs& o) {
         // With room for 2 contours the point counts take o.a[0] and o.a[1]; the last argument
         // points at o.a[1], so two outputs share a value although no input is involved.
         return PostProcessOneMaskForSemanticSegWithCapacity(BlobMap().data(), &kGeometry, 0.5f,
                                                             &kFilter, o.a.data(), o.b.data(), 64,
                                                             o.f.data(), o.a.data() + 1);
       },
       NothingWritten},
      {"merge: mergedLabels over labels", false,
       [](Outputs& o) {
         static const std::vector<int32_t> priorities(3, 0);
         static const std::vector<float> scores(3, 0.5f);
         // o.c is passed both as the labels and as the merged labels. The count must keep the
         // sentinel as well, so the refusal comes before any output is written, unlike in the rows
         // for capacity and M > N.
         Put(o.c, kLabels);
         return PostProcessContourMerge(3, kThreeSquares.data(), kThreeFours.data(), o.c.data(),
                                        scores.data(), priorities.data(), 30, 10, 1, &o.count,
                                        o.a.data(), o.b.data(), o.c.data(), o.f.data(), 32);
       },
       [](const Outputs& o) {
         Outputs u;
         return Holds(o.c, kLabels) && u.a == o.a && u.b == o.b && u.f == o.f &&
                o.count == kSentinel;
       }},
      {"merge: mergedPoints over the input points", false,
       [](Outputs& o) {
         static const std::vector<int32_t> priorities(3, 0);
         static const std::vector<float> scores(3, 0.5f);
         // The same 24 values are the input points and the start of the merged points. The other
         // arguments are valid, which leaves the overlap as the reason for the refusal.
         Put(o.a, kThreeSquares);
         return PostProcessContourMerge(3, o.a.data(), kThreeFours.data(), kLabels.data(),
                                        scores.data(), priorities.data(), 30, 10, 1, &o.count,
                                        o.a.data(), o.b.data(), o.c.data(), o.f.data(), 32);
       },
       [](const Outputs& o) {
         Outputs u;
         return Holds(o.a, kThreeSquares) && u.b == o.b && u.c == o.c && u.f == o.f &&
                o.count == kSentinel;
       }},
      {"distance: measures over the target", false,
       [](Outputs& o) {
         // The target's 8 values and the one measure start at the same address, so writing the
         // measure would change the target's first points.
         Put(o.a, kSquare);
         return PostProcessContourShortestDistanceAndIouIos(
             1, kSquare.data(), kFour.data(), o.a.data(), 4, 10, 10, 0,
             reinterpret_cast<ContourPairMeasure*>(o.a.data()));
       },
       [](const Outputs& o) {
         Outputs u;
         return Holds(o.a, kSquare) && u.b == o.b && u.c == o.c && u.f == o.f;
       }},
      {"organ: lesion points over the lesions", false,
       [](Outputs& o) {
         // In pruning mode the organ outputs may be null, so o.a can serve as both the lesion
         // input and the lesion output while o.b takes the remaining one.
         Put(o.a, kSquare);
         return PostProcessCompleteOrganOrPruneLesionContour(kSquare.data(), 4, o.a.data(),
                                                             kFour.data(), 1, 10, 10, 0, nullptr,
                                                             nullptr, o.a.data(), o.b.data());
       },
       [](const Outputs& o) {
         Outputs u;
         return Holds(o.a, kSquare) && u.b == o.b && u.c == o.c && o.count == kSentinel;
       }},
      {"organ with capacity: pointsNeeded in organ points", false,
       [](Outputs& o) {
         // The organ takes o.a[0] to o.a[7], and the needed size is to go to o.a[3], the y of its
         // second point. A single value inside an input is enough for a refusal.
         Put(o.a, kSquare);
         return PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
             o.a.data(), 4, nullptr, nullptr, 0, 10, 10, 1, o.b.data(), 32, &o.count, nullptr, 0,
             nullptr, o.a.data() + 3);
       },
       [](const Outputs& o) {
         Outputs u;
         return Holds(o.a, kSquare) && u.b == o.b && o.count == kSentinel;
       }},
      {"wrap: replacing outline over the next entry's points", false,
       [](Outputs& o) {
         Put(o.a, kLThenSquare);
         // The L's 6 points are values 0 to 11 and the square starts at value 12. An outline of 7
         // points needs 14 values, so it would replace the square's first point, values 12 and 13.
         ContourWrapEntry entries[] = {{kSentinel, 6, o.a.data()}, {kSentinel, 4, o.a.data() + 12}};
         const bool ok = PostProcessContourWrap(entries, 2, 100, 100);
         // The entries are gone when the check runs, so whether their states and point counts
         // survived is passed on through o.count.
         o.count = entries[0].wrapState == kSentinel && entries[1].wrapState == kSentinel &&
                           entries[0].pointCount == 6 && entries[1].pointCount == 4
                       ? kSentinel
                       : 0;
         return ok;
       },
       [](const Outputs& o) { return Holds(o.a, kLThenSquare) && o.count == kSentinel; }},
      // The pass fails once entry 0 has absorbed entry 1: entry 2's closing on a canvas of
      // 2^31 - 1 x 2^31 - 1 cannot be allocated. Entry 0's outline would overwrite entry 3's
      // points, the last two of its own buffer.
      {"wrap: a failed pass's outline over another entry's points", false,
       [](Outputs& o) {
         // The last valid column and row of a canvas with sides of INT32_MAX, so entry 2's square
         // spans the whole canvas.
         const int32_t far = INT32_MAX - 1;
         Put(o.a, kWrapSquare);
         // Values 0 to 7 are a square inside kWrapSquare, which entry 0 can absorb; values 8 to 15
         // are the canvas-sized one.
         Put(o.b, {20, 20, 30, 20, 30, 30, 20, 30, 0, 0, far, 0, far, far, 0, far});
         // Entry 3 starts at value 4 of o.a, so its 2 points are the third and fourth of entry 0.
         // Any outline written back for entry 0 with more than 2 points would run over them.
         ContourWrapEntry entries[] = {{kSentinel, 4, o.a.data()},
                                       {kSentinel, 4, o.b.data()},
                                       {kSentinel, 4, o.b.data() + 8},
                                       {kSentinel, 2, o.a.data() + 4}};
         const bool ok = PostProcessContourWrap(entries, 4, INT32_MAX, INT32_MAX);
         const bool entriesKept =
             std::all_of(std::begin(entries), std::end(entries),
                         [](const ContourWrapEntry& e) { return e.wrapState == kSentinel; }) &&
             entries[0].pointCount == 4 && entries[1].pointCount == 4 && entries[3].pointCount == 2;
         o.count = entriesKept ? kSentinel : 0;
         return ok;
       },
       [](const Outputs& o) { return Holds(o.a, kWrapSquare) && o.count == kSentinel; }, true},
      {"mask: image over the points", false,
       [](Outputs& o) {
         // The image and the contour's points start at the same address, so painting would change
         // the points while they are an input.
         Put(o.a, kSquare);
         const ImageInfo info{4, 4, 0, 1};
         return GenMaskOnImageAccordingToContours(o.a.data(), &info, 1, kFour.data(), o.a.data(),
                                                  0);
       },
       [](const Outputs& o) { return Holds(o.a, kSquare); }},
  };
}

TEST(BadInput, EveryFailureRowGivesItsResultAndWritesOnlyWhatItMay) {
  for (const Row& row : Rows()) {
    // A row that counts on a refused allocation is skipped where such a refusal does not arrive as
    // an exception; the other rows run everywhere.
    if (row.failsAnAllocation && !quorbel::test_support::kAllocationsFailByThrowing) {
      continue;
    }
    // New outputs for each row, so that what one call wrote cannot pass for a write of the next.
    Outputs outputs;
    // The call has to come before the check of its outputs. Both are EXPECT checks, so a failing
    // row is reported by name and the remaining rows still run.
    EXPECT_EQ(row.call(outputs), row.expectedResult) << row.name;
    EXPECT_TRUE(row.outputsAsExpected(outputs)) << row.name;
  }
}

}  // namespace
