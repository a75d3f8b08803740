// PostProcessContourWrap against the reference on generated entry arrays: every entry field, the
// bytes around the entry array and every byte of every point buffer, guard zones included.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "differential/differential_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace quorbel::differential {
namespace {

using Polygon = std::vector<int32_t>;  // x, y pairs

struct Box {
  int64_t left, top, right, bottom;  // inclusive
};

Box BoxOf(const Polygon& polygon) {
  Box box{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (size_t p = 0; p + 1 < polygon.size(); p += 2) {
    box.left = std::min<int64_t>(box.left, polygon[p]);
    box.right = std::max<int64_t>(box.right, polygon[p]);
    box.top = std::min<int64_t>(box.top, polygon[p + 1]);
    box.bottom = std::max<int64_t>(box.bottom, polygon[p + 1]);
  }
  return box;
}

int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A polygon whose vertices lie strictly inside `box` (one pixel to spare), so that the bounding
// rectangle test passes: a rectangle, a star or random points.
Polygon InsideBox(Rng& rng, const Box& box) {
  if (box.left > box.right) {
    return {};  // the box of no points
  }
  const int64_t spanX = box.right - box.left, spanY = box.bottom - box.top;
  if (spanX < 2 || spanY < 2 || spanX > 4000 || spanY > 4000) {
    return {};
  }
  auto x = [&] { return Clamp32(box.left + rng.Between(1, static_cast<int32_t>(spanX - 1))); };
  auto y = [&] { return Clamp32(box.top + rng.Between(1, static_cast<int32_t>(spanY - 1))); };
  if (rng.Chance(40)) {
    const int32_t a = x(), b = x(), c = y(), d = y();
    return Rectangle(std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d));
  }
  Polygon points;
  const int n = rng.Between(1, 9);
  for (int k = 0; k < n; ++k) {
    points.push_back(x());
    points.push_back(y());
  }
  return points;
}

// Some of `outer`'s own vertices (which lie on its filled region's edge), none on its bounding
// rectangle, some moved by a pixel, and the rectangle's centre: points exactly on or next to the
// closed outline.
Polygon OnOutline(Rng& rng, const Polygon& outer) {
  const Box box = BoxOf(outer);
  Polygon points;
  for (size_t p = 0; p + 1 < outer.size(); p += 2) {
    const bool extreme = outer[p] == box.left || outer[p] == box.right || outer[p + 1] == box.top ||
                         outer[p + 1] == box.bottom;
    if (!extreme && rng.Chance(60)) {
      points.push_back(outer[p] + rng.Between(-1, 1) * rng.Chance(30));
      points.push_back(outer[p + 1] + rng.Between(-1, 1) * rng.Chance(30));
    }
  }
  points.push_back(Clamp32((box.left + box.right) / 2));
  points.push_back(Clamp32((box.top + box.bottom) / 2));
  return points;
}

// A U whose opening is about as wide as the closing square (10 to 20 columns), seen from above.
Polygon NarrowU(Rng& rng, int32_t width, int32_t height) {
  const int32_t left = rng.Between(-10, std::max(0, width - 30));
  const int32_t top = rng.Between(-10, std::max(0, height - 30));
  const int32_t arm = rng.Between(3, 15), gap = rng.Between(10, 20), depth = rng.Between(8, 40);
  const int32_t right = left + 2 * arm + gap, bottom = top + depth + rng.Between(3, 15);
  return {left,
          top,
          left + arm,
          top,
          left + arm,
          top + depth,
          left + arm + gap,
          top + depth,
          left + arm + gap,
          top,
          right,
          top,
          right,
          bottom,
          left,
          bottom};
}

// A comb whose spine lies beyond the top edge and whose teeth, more than the closing square apart,
// reach into the canvas: its region on the canvas falls apart into several pieces.
Polygon CombFromAbove(Rng& rng, int32_t width) {
  const int teeth = rng.Between(2, 5);
  const int32_t tooth = rng.Between(1, 6), gap = rng.Between(14, 24);
  int32_t x = rng.Between(-8, std::max(0, width / 3));
  const int32_t spine = -rng.Between(2, 30);
  Polygon points{x, spine};
  for (int t = 0; t < teeth; ++t) {
    const int32_t length = rng.Between(1, 60);
    points.insert(points.end(), {x, length, x + tooth, length + rng.Between(-3, 3)});
    x += tooth + gap;
    if (t + 1 < teeth) {
      points.insert(points.end(), {x - gap, 0 - rng.Between(0, 1), x, 0 - rng.Between(0, 1)});
    }
  }
  points.insert(points.end(), {x - gap, spine});
  return points;
}

// A contour within a few pixels of the canvas edge, where the closing joins regions to the edge.
Polygon NearEdge(Rng& rng, int32_t width, int32_t height) {
  const int32_t size = rng.Between(0, 12);
  int32_t left = rng.Between(-3, 16), top = rng.Between(-3, 16);
  if (rng.Chance(50)) {
    left = width - 1 - size - left;
  }
  if (rng.Chance(50)) {
    top = height - 1 - size - top;
  }
  if (rng.Chance(30)) {
    return {left, top};
  }
  return Rectangle(left, top, left + size, top + rng.Between(0, 12));
}

// Vertices far off the canvas: fills clip them, bounding rectangles grow huge.
Polygon FarAway(Rng& rng, int32_t width, int32_t height) {
  Polygon points = RandomContour(rng, width, height);
  for (size_t p = 0; p < points.size(); p += 2) {
    if (rng.Chance(40)) {
      points[p] = rng.Chance(50) ? rng.Between(INT32_MIN, INT32_MIN + 1000)
                                 : rng.Between(INT32_MAX - 1000, INT32_MAX);
    }
    if (rng.Chance(20)) {
      points[p + 1] = rng.Between(-20000, 20000);
    }
  }
  return points;
}

struct WrapCase {
  int32_t height = 0, width = 0;
  int32_t declaredCount = 0;  // usually the number of polygons
  std::vector<Polygon> polygons;
  std::vector<int32_t> wrapStates;
  std::vector<int32_t> pointCounts;  // as given to the call; may differ from the polygon
  std::vector<bool> nullPoints;
};

int32_t RandomWrapState(Rng& rng) {
  switch (rng.Between(0, 4)) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 7;
    default:
      return rng.Between(INT32_MIN, INT32_MAX);
  }
}

WrapCase RandomCase(Rng& rng) {
  WrapCase c;
  c.height = RandomSide(rng);
  c.width = RandomSide(rng);
  if (rng.Chance(4)) {
    (rng.Chance(50) ? c.height : c.width) = rng.Between(-3, 0);
  }
  const bool large = int64_t{c.height} * c.width > 20000;
  const int n = rng.Between(0, large ? 7 : 11);
  for (int i = 0; i < n; ++i) {
    Polygon polygon;
    const int kind = rng.Between(0, 19);
    if (kind <= 6 && !c.polygons.empty()) {
      const Polygon& outer =
          c.polygons[rng.Between(0, static_cast<int32_t>(c.polygons.size()) - 1)];
      polygon = kind <= 4 ? InsideBox(rng, BoxOf(outer)) : OnOutline(rng, outer);
    } else if (kind == 7) {
      polygon = NarrowU(rng, c.width, c.height);
    } else if (kind == 8) {
      polygon = CombFromAbove(rng, c.width);
    } else if (kind <= 10) {
      polygon = NearEdge(rng, c.width, c.height);
    } else if (kind == 11) {
      polygon = FarAway(rng, c.width, c.height);
    } else if (kind == 12) {
      polygon = Rectangle(-rng.Between(0, 3), -rng.Between(0, 3), c.width - 1 + rng.Between(0, 3),
                          c.height - 1 + rng.Between(0, 3));
    } else {
      polygon =
          RandomContour(rng, c.width, c.height, c.polygons.empty() ? nullptr : &c.polygons[0]);
    }
    if (rng.Chance(15) && polygon.size() >= 6) {
      // The same contour shifted: rectangles that share edges or nest by one pixel.
      for (int32_t& coordinate : polygon) {
        coordinate = Clamp32(int64_t{coordinate} + rng.Between(-1, 1));
      }
    }
    c.polygons.push_back(polygon);
    c.wrapStates.push_back(RandomWrapState(rng));
    c.pointCounts.push_back(static_cast<int32_t>(polygon.size() / 2));
    c.nullPoints.push_back(polygon.empty() && rng.Chance(50));
  }
  c.declaredCount = n;
  if (rng.Chance(2)) {
    c.declaredCount = rng.Chance(50) ? -1 : INT32_MIN;
  }
  if (n > 0 && rng.Chance(2)) {
    c.pointCounts[rng.Between(0, n - 1)] = -rng.Between(1, 3);
  }
  if (n > 0 && rng.Chance(1)) {
    const int i = rng.Between(0, n - 1);
    if (c.pointCounts[i] > 0) {
      c.nullPoints[i] = true;
    }
  }
  return c;
}

// Room in entry i's buffer: its own points, and a replacing outline by the header's bound.
size_t BoundRoom(const WrapCase& c, size_t i) {
  const auto own = static_cast<uint64_t>(std::max(c.pointCounts[i], 0));
  return static_cast<size_t>(std::max(own, QuorbelContourWrapPointsBound(c.height, c.width)));
}

std::vector<size_t> BoundRooms(const WrapCase& c) {
  std::vector<size_t> rooms;
  for (size_t i = 0; i < c.polygons.size(); ++i) {
    rooms.push_back(BoundRoom(c, i));
  }
  return rooms;
}

struct Outcome {
  bool ok = false;
  std::vector<int32_t> wrapStates, pointCounts;
  bool pointersKept = true, entryGuardsKept = true;
  std::vector<std::vector<uint8_t>> buffers;

  bool operator==(const Outcome& o) const {
    return ok == o.ok && wrapStates == o.wrapStates && pointCounts == o.pointCounts &&
           pointersKept && o.pointersKept && entryGuardsKept && o.entryGuardsKept &&
           buffers == o.buffers;
  }
};

// Calls `call(entries, declaredCount)` on entries whose buffers hold rooms[i] points each and
// collects every field and buffer byte afterwards.
template <typename Call>
Outcome RunOnEntries(const WrapCase& c, const std::vector<size_t>& rooms, Call call) {
  const size_t n = c.polygons.size();
  GuardedArray<ContourWrapEntry> entries(n);
  std::vector<std::unique_ptr<GuardedArray<int32_t>>> buffers;
  for (size_t i = 0; i < n; ++i) {
    auto& buffer = buffers.emplace_back(std::make_unique<GuardedArray<int32_t>>(2 * rooms[i]));
    std::copy(c.polygons[i].begin(), c.polygons[i].end(), buffer->Data());
    entries.Data()[i] = {c.wrapStates[i], c.pointCounts[i],
                         c.nullPoints[i] ? nullptr : buffer->Data()};
  }
  Outcome outcome;
  outcome.ok = call(n == 0 && c.declaredCount == 0 ? nullptr : entries.Data(), c.declaredCount);
  outcome.entryGuardsKept = entries.UntouchedFrom(n);
  for (size_t i = 0; i < n; ++i) {
    const ContourWrapEntry& entry = entries.Data()[i];
    outcome.wrapStates.push_back(entry.wrapState);
    outcome.pointCounts.push_back(entry.pointCount);
    outcome.pointersKept =
        outcome.pointersKept && entry.points == (c.nullPoints[i] ? nullptr : buffers[i]->Data());
    outcome.buffers.push_back(buffers[i]->AllBytes());
  }
  return outcome;
}

template <typename Export>
Outcome RunExport(Export fn, const WrapCase& c, const std::vector<size_t>& rooms) {
  return RunOnEntries(c, rooms, [&](ContourWrapEntry* entries, int32_t count) {
    return fn(entries, count, c.height, c.width);
  });
}

template <typename Export>
Outcome RunExport(Export fn, const WrapCase& c) {
  return RunExport(fn, c, BoundRooms(c));
}

// The companion with buffers of rooms[i] points and capacities[i] stated for them; `needed` is
// what it reported, or empty.
Outcome RunCompanion(const WrapCase& c, const std::vector<size_t>& rooms,
                     const std::vector<int32_t>& capacities, std::vector<int32_t>& needed) {
  const size_t n = c.polygons.size();
  GuardedArray<int32_t> neededOut(n);
  const Outcome outcome = RunOnEntries(c, rooms, [&](ContourWrapEntry* entries, int32_t count) {
    return PostProcessContourWrapWithCapacity(entries, count, c.height, c.width,
                                              n == 0 ? nullptr : capacities.data(),
                                              n == 0 ? nullptr : neededOut.Data());
  });
  needed.clear();
  if (!neededOut.Untouched()) {
    needed.assign(neededOut.Data(), neededOut.Data() + n);
  }
  return outcome;
}

// Zero room first: it reports the points each buffer receives, or fails as the original does.
// Then exactly that room (each buffer also holding its own points) gives the reference's bytes,
// and one point short in the first buffer that needs any writes nothing but the needs.
void ExpectCompanionMatchesTheReference(const WrapCase& c, const Outcome& reference) {
  const size_t n = c.polygons.size();
  std::vector<int32_t> needed;
  std::vector<size_t> own(n);
  for (size_t i = 0; i < n; ++i) {
    own[i] = static_cast<size_t>(std::max(c.pointCounts[i], 0));
  }
  const Outcome probe = RunCompanion(c, own, std::vector<int32_t>(n, 0), needed);
  if (!reference.ok) {
    EXPECT_TRUE(probe == RunExport(&reference::PostProcessContourWrap, c, own));
    EXPECT_TRUE(needed.empty());
    return;
  }
  ASSERT_EQ(needed.size(), n);
  std::vector<size_t> exactRooms(n);
  for (size_t i = 0; i < n; ++i) {
    exactRooms[i] = std::max(own[i], static_cast<size_t>(needed[i]));
  }
  const std::vector<int32_t> exactNeeds = needed;
  const auto firstNeed = static_cast<size_t>(
      std::find_if(needed.begin(), needed.end(), [](int32_t v) { return v > 0; }) - needed.begin());
  auto noCall = [](ContourWrapEntry*, int32_t) { return false; };
  if (firstNeed == n) {
    EXPECT_TRUE(probe == RunExport(&reference::PostProcessContourWrap, c, own));
    return;
  }
  EXPECT_TRUE(probe == RunOnEntries(c, own, noCall));
  const Outcome companion = RunCompanion(c, exactRooms, exactNeeds, needed);
  EXPECT_TRUE(companion == RunExport(&reference::PostProcessContourWrap, c, exactRooms));
  EXPECT_EQ(needed, exactNeeds);

  std::vector<int32_t> shortCapacities = exactNeeds;
  shortCapacities[firstNeed] -= 1;
  const Outcome refused = RunCompanion(c, exactRooms, shortCapacities, needed);
  EXPECT_EQ(needed, exactNeeds);
  const Outcome untouched = RunOnEntries(c, exactRooms, noCall);
  EXPECT_TRUE(refused == untouched);
}

TEST(ContourWrapDifferential, MatchesTheReferenceByteForByte) {
  const int cases = CaseCount(2000);
  int wrapped = 0;
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed);
    const WrapCase c = RandomCase(rng);
    const Outcome library = RunExport(&::PostProcessContourWrap, c);
    const Outcome reference = RunExport(&reference::PostProcessContourWrap, c);
    ASSERT_TRUE(library == reference) << "seed " << seed;
    SCOPED_TRACE(seed);
    ExpectCompanionMatchesTheReference(c, reference);
    if (HasFailure()) {
      return;
    }
    for (size_t e = 0; e < c.polygons.size(); ++e) {
      wrapped += reference.ok && reference.wrapStates[e] == 2 && c.wrapStates[e] != 2;
    }
  }
  // The generator must keep producing pairs that wrap, or the comparison proves little.
  EXPECT_GT(wrapped, cases / 10);
}

}  // namespace
}  // namespace quorbel::differential
