// PostProcessContourShortestDistanceAndIouIos and PostProcessCompleteOrganOrPruneLesionContour
// against the reference on generated contour sets, every output byte compared, guard zones too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "differential/differential_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace quorbel::differential {
namespace {

using Points = std::vector<int32_t>;  // x, y pairs

// A polygon close to a circle, with enough vertices that its traced outline is long.
Points RandomBlob(Rng& rng, int32_t cx, int32_t cy, int32_t radius) {
  const int n = rng.Between(8, 48);
  const bool wobbly = rng.Chance(50);
  Points points;
  for (int k = 0; k < n; ++k) {
    const double angle = 6.283185307179586 * k / n;
    const double r = radius * (wobbly ? 0.7 + 0.3 * rng.Unit() : 1.0);
    points.push_back(cx + static_cast<int32_t>(std::lround(r * std::cos(angle))));
    points.push_back(cy + static_cast<int32_t>(std::lround(r * std::sin(angle))));
  }
  return points;
}

// A polygon with some vertices far beyond the canvas, so that its edges are clipped at steep or
// shallow slopes.
Points FarReachingContour(Rng& rng, int32_t width, int32_t height) {
  const int n = rng.Between(3, 7);
  const int32_t reach = rng.Chance(20) ? 100000 : 3 * std::max(width, height) + 10;
  Points points;
  for (int k = 0; k < n; ++k) {
    const bool far = rng.Chance(50);
    points.push_back(far ? rng.Between(-reach, reach) : rng.Between(0, std::max(0, width - 1)));
    points.push_back(far ? rng.Between(-reach, reach) : rng.Between(0, std::max(0, height - 1)));
  }
  return points;
}

Points Translated(Points points, int32_t dx, int32_t dy) {
  for (size_t k = 0; k + 1 < points.size(); k += 2) {
    points[k] += dx;
    points[k + 1] += dy;
  }
  return points;
}

// Mirrors a contour about the vertical line x = axis / 2 (integer coordinates kept exact).
Points Mirrored(Points points, int32_t axis) {
  for (size_t k = 0; k < points.size(); k += 2) {
    points[k] = axis - points[k];
  }
  return points;
}

// A comb whose spine lies beyond the bottom (or top) edge: only its teeth reach into the canvas,
// as separate pieces with outer outlines of their own.
Points RandomComb(Rng& rng, int32_t width, int32_t height) {
  const int32_t spine = height + rng.Between(1, 3);
  Points points;
  int32_t x = rng.Between(-2, std::max(0, width / 4));
  const int teeth = rng.Between(2, 5);
  for (int k = 0; k < teeth; ++k) {
    const int32_t right = x + rng.Between(0, std::max(1, width / 8));
    const int32_t top = rng.Between(0, std::max(0, height - 1));
    points.insert(points.end(), {x, top, right, top, right, spine});
    x = right + rng.Between(2, std::max(3, width / 6));
    points.insert(points.end(), {x, spine});
  }
  points.resize(points.size() - 2);
  points.insert(points.end(), {points[points.size() - 2], spine + 2, points[0], spine + 2});
  if (rng.Chance(50)) {
    for (size_t k = 1; k < points.size(); k += 2) {
      points[k] = height - 1 - points[k];
    }
  }
  return points;
}

// One contour of a set measured against or reconciled with `anchor` (the target or organ): a
// generic random contour, a blob, a far-reaching polygon, a copy of the anchor (shifted a little,
// touching, adjacent or overlapping), the anchor's mirror image (equal distances from both
// sides), a contour nested inside or around the anchor, a chain link onto the previous one, a
// frame around the canvas or a comb.
Points RelatedContour(Rng& rng, int32_t width, int32_t height, const Points& anchor,
                      const Points& previous) {
  const int kind = rng.Between(0, 12);
  if (kind <= 3) {
    return RandomContour(rng, width, height, anchor.size() >= 8 ? &anchor : nullptr);
  }
  if (kind == 4) {
    const int32_t radius = rng.Between(1, std::max(2, std::min(width, height) / 3));
    return RandomBlob(rng, rng.Between(-radius, width + radius),
                      rng.Between(-radius, height + radius), radius);
  }
  if (kind == 5) {
    return FarReachingContour(rng, width, height);
  }
  if (kind == 6 && !anchor.empty()) {
    return Translated(anchor, rng.Between(-3, 3) * (rng.Chance(50) ? 1 : 8),
                      rng.Between(-3, 3) * (rng.Chance(50) ? 1 : 8));
  }
  if (kind == 7 && !anchor.empty()) {
    return Mirrored(anchor, rng.Between(0, 2 * width));
  }
  if (kind == 8 && anchor.size() >= 2) {
    // A small rectangle or blob around one of the anchor's vertices: nested, crossing or outside.
    const size_t k =
        2 * static_cast<size_t>(rng.Between(0, static_cast<int32_t>(anchor.size() / 2) - 1));
    const int32_t r = rng.Between(0, 6);
    if (rng.Chance(50)) {
      return Rectangle(anchor[k] - r, anchor[k + 1] - r, anchor[k] + r, anchor[k + 1] + r);
    }
    return RandomBlob(rng, anchor[k], anchor[k + 1], r + 1);
  }
  if (kind == 9 && !previous.empty()) {
    return Translated(previous, rng.Between(-6, 6), rng.Between(-6, 6));
  }
  if (kind == 10) {
    // A large frame around most of the canvas, often enclosing everything else.
    return Rectangle(rng.Between(-4, 3), rng.Between(-4, 3), width - rng.Between(-3, 4),
                     height - rng.Between(-3, 4));
  }
  if (kind == 11) {
    return RandomComb(rng, width, height);
  }
  return RandomContour(rng, width, height);
}

Points RandomAnchor(Rng& rng, int32_t width, int32_t height) {
  const int kind = rng.Between(0, 11);
  if (kind >= 10) {
    return RandomComb(rng, width, height);
  }
  if (kind <= 3) {
    const int32_t radius = rng.Between(1, std::max(2, std::min(width, height) / 3));
    return RandomBlob(rng, rng.Between(0, width), rng.Between(0, height), radius);
  }
  if (kind == 4) {
    return FarReachingContour(rng, width, height);
  }
  return RandomContour(rng, width, height);
}

FlatSet RandomRelatedSet(Rng& rng, int32_t width, int32_t height, const Points& anchor,
                         int maxContours) {
  FlatSet set;
  const int n = rng.Between(0, maxContours);
  Points previous;
  for (int i = 0; i < n; ++i) {
    previous = RelatedContour(rng, width, height, anchor, previous);
    set.Add(previous);
  }
  // Now and then an invalid point count, which fails the call in both implementations.
  if (n > 0 && rng.Chance(3)) {
    set.pointCounts[static_cast<size_t>(rng.Between(0, n - 1))] = -rng.Between(1, 3);
  }
  return set;
}

uint8_t RandomFlag(Rng& rng) {
  static constexpr uint8_t kFlags[] = {0, 0, 0, 1, 1, 2, 0x80, 0xFF};
  return kFlags[rng.Between(0, 7)];
}

// A canvas: mostly the shared mix of sides, sometimes a long thin one on which the closest pair
// lies thousands of pixels apart, where neighbouring squared distances round to one float32.
void RandomCanvas(Rng& rng, int32_t& width, int32_t& height, bool longCanvases) {
  if (longCanvases && rng.Chance(4)) {
    width = rng.Between(2900, 9000);
    height = rng.Between(1, 6);
    if (rng.Chance(50)) {
      std::swap(width, height);
    }
    return;
  }
  width = RandomSide(rng);
  height = RandomSide(rng);
  // An empty canvas now and then: nothing to measure, nothing to fill.
  if (rng.Chance(2)) {
    (rng.Chance(50) ? width : height) = 0;
  }
}

// Contours at both ends of a long canvas.
FlatSet FarApartSet(Rng& rng, int32_t width, int32_t height) {
  FlatSet set;
  const int n = rng.Between(1, 4);
  const bool horizontal = width > height;
  const int32_t length = horizontal ? width : height;
  const int32_t across = horizontal ? height : width;
  for (int i = 0; i < n; ++i) {
    const int32_t along = rng.Chance(50) ? rng.Between(0, 8) : length - 1 - rng.Between(0, 8);
    const int32_t a0 = rng.Between(0, across - 1), a1 = rng.Between(0, across - 1);
    const int32_t run = rng.Between(0, 3);
    Points c = horizontal ? Rectangle(along, std::min(a0, a1), along + run, std::max(a0, a1))
                          : Rectangle(std::min(a0, a1), along, std::max(a0, a1), along + run);
    set.Add(c);
  }
  return set;
}

// --- PostProcessContourShortestDistanceAndIouIos ---------------------------------------------

struct DistanceCase {
  int32_t width = 0, height = 0;
  Points target;
  int32_t targetPointCount = 0;
  FlatSet set;
  int32_t setCount = 0;
  uint8_t wholeSet = 0;
};

DistanceCase RandomDistanceCase(Rng& rng) {
  DistanceCase c;
  RandomCanvas(rng, c.width, c.height, true);
  if (std::max(c.width, c.height) > 1000) {
    c.target = FarApartSet(rng, c.width, c.height).points;
    c.target.resize(8);
    c.set = FarApartSet(rng, c.width, c.height);
  } else {
    c.target = RandomAnchor(rng, c.width, c.height);
    c.set = RandomRelatedSet(rng, c.width, c.height, c.target, 8);
  }
  c.targetPointCount = static_cast<int32_t>(c.target.size() / 2);
  if (rng.Chance(2)) {
    c.targetPointCount = -1;
  }
  c.setCount = c.set.Count();
  if (c.setCount == 0 && rng.Chance(20)) {
    c.setCount = -rng.Between(1, 3);
  }
  c.wholeSet = RandomFlag(rng);
  return c;
}

struct DistanceOutcome {
  bool ok = false;
  std::vector<uint8_t> measures;
  std::vector<ContourPairMeasure> records;  // what was written, for the coverage counts
  bool operator==(const DistanceOutcome& o) const { return ok == o.ok && measures == o.measures; }
};

// How often the generated cases reach each kind of record.
struct RecordKinds {
  int overlapping = 0, apart = 0, empty = 0;
  void Count(const std::vector<ContourPairMeasure>& records) {
    for (const ContourPairMeasure& m : records) {
      overlapping += m.shortestDistance == 0.0f ? 1 : 0;
      empty += m.deltaX == 2147483647 ? 1 : 0;
      apart += m.shortestDistance > 0.0f && m.deltaX != 2147483647 ? 1 : 0;
    }
  }
};

template <typename Export>
DistanceOutcome RunDistance(Export fn, const DistanceCase& c) {
  const size_t room = c.wholeSet != 0 ? 1 : static_cast<size_t>(std::max(c.setCount, 0));
  GuardedArray<ContourPairMeasure> measures(room);
  DistanceOutcome out;
  out.ok =
      fn(c.setCount, c.set.Points(), c.set.Counts(), c.target.empty() ? nullptr : c.target.data(),
         c.targetPointCount, c.width, c.height, c.wholeSet, measures.Data());
  out.measures = measures.AllBytes();
  if (out.ok && !measures.Untouched()) {
    out.records.assign(measures.Data(), measures.Data() + room);
  }
  return out;
}

TEST(ContourOverlapDifferential, ShortestDistanceReportMatchesTheReference) {
  const int cases = CaseCount(3000);
  int written = 0;
  RecordKinds kinds;
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed);
    const DistanceCase c = RandomDistanceCase(rng);
    const DistanceOutcome library = RunDistance(&::PostProcessContourShortestDistanceAndIouIos, c);
    const DistanceOutcome reference =
        RunDistance(&reference::PostProcessContourShortestDistanceAndIouIos, c);
    ASSERT_TRUE(library == reference) << "seed " << seed;
    written += reference.ok ? 1 : 0;
    kinds.Count(reference.records);
  }
  // The generator must reach the interesting paths, not only failures.
  EXPECT_GT(written, cases / 2);
  EXPECT_GT(kinds.overlapping, cases / 4);
  EXPECT_GT(kinds.apart, cases / 4);
  EXPECT_GT(kinds.empty, cases / 20);
}

// A whole set of a few small blobs spread over a large canvas, some on its edges, some beside or
// over the target: the union is measured without a mask of the union of their rectangles.
TEST(ContourOverlapDifferential, SpreadWholeSetsOnLargeCanvasesMatchTheReference) {
  const int cases = CaseCount(40);
  RecordKinds kinds;
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed);
    DistanceCase c;
    c.width = rng.Between(2048, 2400);
    c.height = rng.Between(2048, 2400);
    const int32_t tx = rng.Between(40, c.width - 40), ty = rng.Between(40, c.height - 40);
    c.target = RandomBlob(rng, tx, ty, rng.Between(3, 30));
    c.targetPointCount = static_cast<int32_t>(c.target.size() / 2);
    for (int k = rng.Between(2, 5); k > 0; --k) {
      const int kind = rng.Between(0, 2);
      const int32_t x = kind == 0   ? rng.Between(-10, c.width + 10)
                        : kind == 1 ? (rng.Chance(50) ? rng.Between(-10, 10) : c.width - 5)
                                    : tx + rng.Between(-60, 60);
      const int32_t y = kind == 0   ? rng.Between(-10, c.height + 10)
                        : kind == 1 ? rng.Between(-10, c.height + 10)
                                    : ty + rng.Between(-60, 60);
      c.set.Add(RandomBlob(rng, x, y, rng.Between(1, 25)));
    }
    c.setCount = c.set.Count();
    c.wholeSet = 1;
    const DistanceOutcome library = RunDistance(&::PostProcessContourShortestDistanceAndIouIos, c);
    const DistanceOutcome reference =
        RunDistance(&reference::PostProcessContourShortestDistanceAndIouIos, c);
    ASSERT_TRUE(library == reference) << "seed " << seed;
    kinds.Count(reference.records);
  }
  if (cases >= 40) {
    EXPECT_GT(kinds.overlapping, 0);
    EXPECT_GT(kinds.apart, cases / 4);
  }
}

// --- PostProcessCompleteOrganOrPruneLesionContour --------------------------------------------

struct OrganCase {
  int32_t width = 0, height = 0;
  Points organ;
  int32_t organPointCount = 0;
  FlatSet set;
  int32_t contourCount = 0;
  uint8_t completeOrgan = 0;
};

OrganCase RandomOrganCase(Rng& rng) {
  OrganCase c;
  RandomCanvas(rng, c.width, c.height, false);
  c.organ = RandomAnchor(rng, c.width, c.height);
  c.organPointCount = static_cast<int32_t>(c.organ.size() / 2);
  if (rng.Chance(2)) {
    c.organPointCount = -2;
  }
  c.set = RandomRelatedSet(rng, c.width, c.height, c.organ, 10);
  c.contourCount = c.set.Count();
  if (c.contourCount == 0 && rng.Chance(20)) {
    c.contourCount = -rng.Between(1, 3);
  }
  c.completeOrgan = RandomFlag(rng);
  return c;
}

struct OrganOutcome {
  bool ok = false;
  std::vector<uint8_t> organPoints, organPointCount, lesionPoints, lesionPointCounts;
  int keptLesions = 0, prunedLesions = 0;  // for the coverage counts
  int64_t pointsWritten = 0;               // by the mode chosen
  bool operator==(const OrganOutcome& o) const {
    return ok == o.ok && organPoints == o.organPoints && organPointCount == o.organPointCount &&
           lesionPoints == o.lesionPoints && lesionPointCounts == o.lesionPointCounts;
  }
};

// Room for the points of each output: by the header's bounds unless given.
struct OrganRoom {
  size_t organ = 0, lesion = 0;
};

OrganRoom BoundRoom(const OrganCase& c) {
  return {static_cast<size_t>(QuorbelOrganOutPointsBound(c.width, c.height)),
          static_cast<size_t>(QuorbelLesionOutPointsBound(c.width, c.height, c.contourCount))};
}

template <typename Export>
OrganOutcome RunOrgan(Export fn, const OrganCase& c, OrganRoom room) {
  const size_t lesions = static_cast<size_t>(std::max(c.contourCount, 0));
  GuardedArray<int32_t> organPoints(2 * room.organ), organPointCount(1);
  GuardedArray<int32_t> lesionPoints(2 * room.lesion);
  GuardedArray<int32_t> lesionPointCounts(lesions);
  const bool ok =
      fn(c.organ.empty() ? nullptr : c.organ.data(), c.organPointCount, c.set.Points(),
         c.set.Counts(), c.contourCount, c.width, c.height, c.completeOrgan, organPoints.Data(),
         organPointCount.Data(), lesionPoints.Data(), lesionPointCounts.Data());
  OrganOutcome out{ok, organPoints.AllBytes(), organPointCount.AllBytes(), lesionPoints.AllBytes(),
                   lesionPointCounts.AllBytes()};
  if (ok && c.completeOrgan == 0) {
    for (size_t i = 0; i < lesions; ++i) {
      (lesionPointCounts.Data()[i] > 0 ? out.keptLesions : out.prunedLesions) += 1;
      out.pointsWritten += lesionPointCounts.Data()[i];
    }
  } else if (ok) {
    out.pointsWritten = organPointCount.Data()[0];
  }
  return out;
}

template <typename Export>
OrganOutcome RunOrgan(Export fn, const OrganCase& c) {
  return RunOrgan(fn, c, BoundRoom(c));
}

// The companion with `room`; `needed` is the room it reported, or nothing.
OrganOutcome RunOrganCompanion(const OrganCase& c, OrganRoom room, std::optional<int32_t>& needed) {
  const size_t lesions = static_cast<size_t>(std::max(c.contourCount, 0));
  GuardedArray<int32_t> organPoints(2 * room.organ), organPointCount(1);
  GuardedArray<int32_t> lesionPoints(2 * room.lesion);
  GuardedArray<int32_t> lesionPointCounts(lesions);
  GuardedArray<int32_t> neededOut(1);
  const bool ok = PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
      c.organ.empty() ? nullptr : c.organ.data(), c.organPointCount, c.set.Points(), c.set.Counts(),
      c.contourCount, c.width, c.height, c.completeOrgan, organPoints.Data(),
      static_cast<int32_t>(room.organ), organPointCount.Data(), lesionPoints.Data(),
      static_cast<int32_t>(room.lesion), lesionPointCounts.Data(), neededOut.Data());
  needed.reset();
  if (!neededOut.Untouched()) {
    needed = neededOut.Data()[0];
  }
  return {ok, organPoints.AllBytes(), organPointCount.AllBytes(), lesionPoints.AllBytes(),
          lesionPointCounts.AllBytes()};
}

// With exactly the room it reports the companion writes the reference's bytes; one point short
// it writes nothing but the room; where the original fails it fails the same way.
void ExpectOrganCompanionMatchesTheReference(const OrganCase& c, const OrganOutcome& reference) {
  std::optional<int32_t> needed;
  const auto exact = static_cast<size_t>(reference.pointsWritten);
  // The unused output gets a room of its own, which must not matter.
  const OrganRoom exactRoom = c.completeOrgan != 0 ? OrganRoom{exact, 3} : OrganRoom{3, exact};
  const OrganRoom room = reference.ok ? exactRoom : OrganRoom{5, 5};
  const OrganOutcome companion = RunOrganCompanion(c, room, needed);
  EXPECT_TRUE(companion ==
              RunOrgan(&reference::PostProcessCompleteOrganOrPruneLesionContour, c, room));
  if (!reference.ok) {
    EXPECT_FALSE(needed.has_value());
    return;
  }
  EXPECT_EQ(needed, static_cast<int32_t>(exact));
  if (exact > 0) {
    OrganRoom shortRoom = exactRoom;
    (c.completeOrgan != 0 ? shortRoom.organ : shortRoom.lesion) -= 1;
    const OrganOutcome refused = RunOrganCompanion(c, shortRoom, needed);
    EXPECT_EQ(needed, static_cast<int32_t>(exact));
    const size_t lesions = static_cast<size_t>(std::max(c.contourCount, 0));
    EXPECT_TRUE(refused ==
                (OrganOutcome{false, GuardedArray<int32_t>(2 * shortRoom.organ).AllBytes(),
                              GuardedArray<int32_t>(1).AllBytes(),
                              GuardedArray<int32_t>(2 * shortRoom.lesion).AllBytes(),
                              GuardedArray<int32_t>(lesions).AllBytes()}));
  }
}

TEST(ContourOverlapDifferential, OrganCompletionAndLesionPruningMatchTheReference) {
  const int cases = CaseCount(3000);
  int written = 0, kept = 0, pruned = 0;
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed);
    const OrganCase c = RandomOrganCase(rng);
    const OrganOutcome library = RunOrgan(&::PostProcessCompleteOrganOrPruneLesionContour, c);
    const OrganOutcome reference =
        RunOrgan(&reference::PostProcessCompleteOrganOrPruneLesionContour, c);
    ASSERT_TRUE(library == reference) << "seed " << seed;
    SCOPED_TRACE(seed);
    ExpectOrganCompanionMatchesTheReference(c, reference);
    if (HasFailure()) {
      return;
    }
    written += reference.ok ? 1 : 0;
    kept += reference.keptLesions;
    pruned += reference.prunedLesions;
  }
  EXPECT_GT(written, cases / 3);
  EXPECT_GT(kept, cases / 2);
  EXPECT_GT(pruned, cases / 2);
}

}  // namespace
}  // namespace quorbel::differential
