// The exact-sizing companions at the edges of their room: exactly enough, one point short, none,
// and a negative capacity, for every output, each output between guard zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorbel.h"
#include "support/guarded_array.hpp"

namespace {

using quorbel::test_support::GuardedArray;

using Bytes = std::vector<uint8_t>;

// What a call left behind: its result, every output byte (guards included), and the room it
// reported (the bytes of pointsNeeded, guards included).
struct Snapshot {
  bool ok = false;
  std::vector<Bytes> outputs;
  Bytes needed;
};

// Which function a fixture runs on its fresh outputs: none shows the outputs as they were.
enum class Call { kNone, kOriginal, kCompanion };

// A sentinel-filled pointsNeeded of `count` entries.
struct NeededOut {
  explicit NeededOut(size_t count) : array(count) {}
  GuardedArray<int32_t> array;
};

// A fault given to a call with room to spare: none, one its pass fails on (the original fails on
// it as well), or a pointsNeeded that shares memory with another argument.
enum class Fault { kNone, kPassFails, kNeededOverlaps };

// Rooms relative to what the call needs: exactly, one short, none, and a negative capacity.
enum class Room { kExact, kOneShort, kZero, kNegative };

int32_t Capacity(Room room, int32_t needed) {
  switch (room) {
    case Room::kExact:
      return needed;
    case Room::kOneShort:
      return needed - 1;
    case Room::kZero:
      return 0;
    case Room::kNegative:
      return -1;
  }
  return 0;
}

const char* Name(Room room) {
  switch (room) {
    case Room::kExact:
      return "exact";
    case Room::kOneShort:
      return "one short";
    case Room::kZero:
      return "zero";
    case Room::kNegative:
      return "negative";
  }
  return "";
}

// The checks every companion shares: with exactly enough room the original's outputs and the
// room; with too little only the room; with a negative capacity nothing at all.
void ExpectRoomRules(Room room, const Snapshot& companion, const Snapshot& original,
                     const Snapshot& untouched, const Bytes& reportedRoom) {
  SCOPED_TRACE(Name(room));
  if (room == Room::kExact) {
    EXPECT_TRUE(companion.ok);
    EXPECT_EQ(companion.outputs, original.outputs);
    EXPECT_EQ(companion.needed, reportedRoom);
    return;
  }
  EXPECT_FALSE(companion.ok);
  EXPECT_EQ(companion.outputs, untouched.outputs);
  EXPECT_EQ(companion.needed, room == Room::kNegative ? untouched.needed : reportedRoom);
}

const Room kRooms[] = {Room::kExact, Room::kOneShort, Room::kZero, Room::kNegative};

// --- Semantic segmentation: two blobs, 12 and 8 outline points. ----------------------------

struct SemanticSegCall {
  std::vector<float> map = std::vector<float>(10 * 8, 0.0f);
  MaskGeometry geometry{8, 10, 8, 10, 0, 0, 8, 10, 0, 0, 8, 10};
  ContourAreaFilter filter{-1, -1, -1, -1, 3};
  SemanticSegCall() {
    for (int y = 1; y <= 4; ++y) {
      for (int x = 1; x <= 4; ++x) {
        map[y * 10 + x] = 0.8f;
      }
    }
    for (int y = 5; y <= 7; ++y) {
      for (int x = 6; x <= 8; ++x) {
        map[y * 10 + x] = 0.6f;
      }
    }
  }

  // Outputs with room for `points` points, given to `call`.
  Snapshot Run(Call call, size_t points, int32_t capacity = 0, bool nullPoints = false,
               Fault fault = Fault::kNone) const {
    GuardedArray<int32_t> counts(3), pointArray(2 * points);
    GuardedArray<float> scores(3);
    NeededOut needed(1);
    Snapshot s;
    int32_t* pointData = nullPoints ? nullptr : pointArray.Data();
    MaskGeometry given = geometry;
    if (fault == Fault::kPassFails) {
      given.maskHeight = -1;  // a map size the pass refuses
    }
    int32_t* neededData = fault == Fault::kNeededOverlaps ? counts.Data() + 2 : needed.array.Data();
    if (call == Call::kOriginal) {
      s.ok = PostProcessOneMaskForSemanticSeg(map.data(), &given, 0.5f, &filter, counts.Data(),
                                              pointData, scores.Data());
    } else if (call == Call::kCompanion) {
      s.ok = PostProcessOneMaskForSemanticSegWithCapacity(map.data(), &given, 0.5f, &filter,
                                                          counts.Data(), pointData, capacity,
                                                          scores.Data(), neededData);
    }
    s.outputs = {counts.AllBytes(), pointArray.AllBytes(), scores.AllBytes()};
    s.needed = needed.array.AllBytes();
    return s;
  }
};

Bytes ReportedRoom(const std::vector<int32_t>& values) {
  GuardedArray<int32_t> array(values.size());
  std::copy(values.begin(), values.end(), array.Data());
  return array.AllBytes();
}

TEST(SizingCompanionsTest, SemanticSegPointsAtTheEdgesOfTheirRoom) {
  const SemanticSegCall call;
  constexpr int32_t kNeeded = 12 + 8;
  const Snapshot original = call.Run(Call::kOriginal, kNeeded);
  ASSERT_TRUE(original.ok);
  for (const Room room : kRooms) {
    const int32_t capacity = Capacity(room, kNeeded);
    const size_t points = static_cast<size_t>(std::max(capacity, 0));
    ExpectRoomRules(room, call.Run(Call::kCompanion, points, capacity), original,
                    call.Run(Call::kNone, points), ReportedRoom({kNeeded}));
  }
}

TEST(SizingCompanionsTest, SemanticSegSizingQueryNeedsNoPointArray) {
  const SemanticSegCall call;
  const Snapshot query = call.Run(Call::kCompanion, 0, 0, true);
  EXPECT_FALSE(query.ok);
  EXPECT_EQ(query.needed, ReportedRoom({20}));
}

// --- Organ completion and lesion pruning ---------------------------------------------------

struct OrganCall {
  const std::vector<int32_t> organ = {2, 2, 9, 2, 9, 9, 2, 9};
  // A piece that widens the organ to column 12, and a lesion outside it; in pruning the first is
  // cut to the organ's columns 7 to 9.
  const std::vector<int32_t> set = {7, 4, 12, 4, 12, 6, 7, 6, 20, 20, 22, 20, 22, 22};
  const std::vector<int32_t> counts = {4, 3};
  uint8_t completeOrgan = 1;

  // Outputs with room for organRoom and lesionRoom points, given to `call`, the companion
  // stating the capacities.
  Snapshot Run(Call call, size_t organRoom, size_t lesionRoom, int32_t organCapacity = 0,
               int32_t lesionCapacity = 0, bool nullNeeded = false,
               Fault fault = Fault::kNone) const {
    GuardedArray<int32_t> organPoints(2 * organRoom), organCount(1);
    GuardedArray<int32_t> lesionPoints(2 * lesionRoom), lesionCounts(2);
    NeededOut needed(1);
    Snapshot s;
    std::vector<int32_t> given = counts;
    if (fault == Fault::kPassFails) {
      given[1] = -3;  // a negative point count
    }
    int32_t* neededData = nullNeeded ? nullptr : needed.array.Data();
    if (fault == Fault::kNeededOverlaps) {
      neededData = completeOrgan ? organCount.Data() : lesionCounts.Data() + 1;
    }
    if (call == Call::kOriginal) {
      s.ok = PostProcessCompleteOrganOrPruneLesionContour(
          organ.data(), 4, set.data(), given.data(), 2, 30, 30, completeOrgan, organPoints.Data(),
          organCount.Data(), lesionPoints.Data(), lesionCounts.Data());
    } else if (call == Call::kCompanion) {
      s.ok = PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
          organ.data(), 4, set.data(), given.data(), 2, 30, 30, completeOrgan, organPoints.Data(),
          organCapacity, organCount.Data(), lesionPoints.Data(), lesionCapacity,
          lesionCounts.Data(), neededData);
    }
    s.outputs = {organPoints.AllBytes(), organCount.AllBytes(), lesionPoints.AllBytes(),
                 lesionCounts.AllBytes()};
    s.needed = needed.array.AllBytes();
    return s;
  }
};

TEST(SizingCompanionsTest, OrganAndLesionPointsAtTheEdgesOfTheirRoom) {
  // Completion: the widened organ's outline, 10 corners. Pruning: the clipped piece's 4 corners.
  for (const auto& [completeOrgan, kNeeded] : {std::pair<uint8_t, int32_t>{1, 10}, {0, 4}}) {
    SCOPED_TRACE(completeOrgan ? "completion" : "pruning");
    OrganCall call;
    call.completeOrgan = completeOrgan;
    const bool completing = completeOrgan != 0;
    for (const Room room : kRooms) {
      // The mode's own output gets the room under test; the other one none, which does not
      // matter unless it is negative.
      const int32_t used = Capacity(room, kNeeded);
      const size_t points = static_cast<size_t>(std::max(used, 0));
      const size_t organRoom = completing ? points : 0, lesionRoom = completing ? 0 : points;
      const Snapshot companion = call.Run(Call::kCompanion, organRoom, lesionRoom,
                                          completing ? used : 0, completing ? 0 : used);
      ExpectRoomRules(room, companion, call.Run(Call::kOriginal, organRoom, lesionRoom),
                      call.Run(Call::kNone, organRoom, lesionRoom), ReportedRoom({kNeeded}));
    }
    // A negative capacity for the output the mode does not use refuses the call as well.
    const Snapshot refused = call.Run(Call::kCompanion, kNeeded, kNeeded, completing ? kNeeded : -1,
                                      completing ? -1 : kNeeded);
    EXPECT_FALSE(refused.ok);
    const Snapshot untouched = call.Run(Call::kNone, kNeeded, kNeeded);
    EXPECT_EQ(refused.outputs, untouched.outputs);
    EXPECT_EQ(refused.needed, untouched.needed);
  }
}

// --- Contour wrap: the outer square's buffer, and a second outer one -----------------------

struct WrapCall {
  // Entry 0 wraps entry 1 (4 corners); entry 2 wraps entry 3, and the closed L's outline has 7
  // corners where the L had 6, so its buffer must grow.
  std::vector<std::vector<int32_t>> polygons = {{10, 10, 60, 10, 60, 60, 10, 60},
                                                {20, 20, 30, 20, 30, 30, 20, 30},
                                                {70, 70, 95, 70, 95, 95, 80, 95, 80, 80, 70, 80},
                                                {72, 72, 75, 72, 75, 75, 72, 75}};

  // Entry i's buffer holds its points and has room for rooms[i]; the companion states
  // `capacities`.
  Snapshot Run(Call call, const std::vector<size_t>& rooms,
               const std::vector<int32_t>& capacities = {}, Fault fault = Fault::kNone) const {
    GuardedArray<ContourWrapEntry> entries(polygons.size());
    std::vector<GuardedArray<int32_t>> buffers;
    buffers.reserve(polygons.size());
    for (size_t i = 0; i < polygons.size(); ++i) {
      buffers.emplace_back(2 * std::max(rooms[i], polygons[i].size() / 2));
      std::copy(polygons[i].begin(), polygons[i].end(), buffers[i].Data());
      entries.Data()[i] = {7, static_cast<int32_t>(polygons[i].size() / 2), buffers[i].Data()};
    }
    NeededOut needed(polygons.size());
    Snapshot s;
    // A canvas without rows fails the closing of the first pair.
    const int32_t height = fault == Fault::kPassFails ? 0 : 100;
    // Entry 1's points, which the call reads.
    int32_t* neededData = fault == Fault::kNeededOverlaps ? buffers[1].Data() : needed.array.Data();
    if (call == Call::kOriginal) {
      s.ok = PostProcessContourWrap(entries.Data(), 4, height, 100);
    } else if (call == Call::kCompanion) {
      s.ok = PostProcessContourWrapWithCapacity(entries.Data(), 4, height, 100, capacities.data(),
                                                neededData);
    }
    // The entries' fields and their guards; the pointers differ from run to run.
    for (size_t i = 0; i < polygons.size(); ++i) {
      const ContourWrapEntry& e = entries.Data()[i];
      s.outputs.push_back({static_cast<uint8_t>(e.wrapState), static_cast<uint8_t>(e.pointCount),
                           static_cast<uint8_t>(e.points == buffers[i].Data())});
    }
    s.outputs.push_back({static_cast<uint8_t>(entries.UntouchedFrom(polygons.size()))});
    for (const auto& buffer : buffers) {
      s.outputs.push_back(buffer.AllBytes());
    }
    s.needed = needed.array.AllBytes();
    return s;
  }
};

TEST(SizingCompanionsTest, WrapBuffersAtTheEdgesOfTheirRoom) {
  const WrapCall call;
  const std::vector<int32_t> needs = {4, 0, 7, 0};
  // Each wrapping entry's capacity in turn at the room under test, the others exact.
  for (const size_t entry : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(entry);
    for (const Room room : kRooms) {
      std::vector<int32_t> capacities = needs;
      capacities[entry] = Capacity(room, needs[entry]);
      std::vector<size_t> rooms;
      for (const int32_t capacity : capacities) {
        rooms.push_back(static_cast<size_t>(std::max(capacity, 0)));
      }
      ExpectRoomRules(room, call.Run(Call::kCompanion, rooms, capacities),
                      call.Run(Call::kOriginal, rooms), call.Run(Call::kNone, rooms),
                      ReportedRoom(needs));
    }
  }
}

// One table of the failures that the companions share, with room to spare: when the pass fails,
// each leaves exactly what its original leaves on the same input and reports no room; a
// pointsNeeded that overlaps another argument refuses the call with nothing written.
TEST(SizingCompanionsTest, EveryCompanionFailsAsItsOriginalDoes) {
  struct Runs {
    Snapshot companion, original, untouched;
  };
  using RunWithFault = Runs (*)(Fault);
  const std::pair<const char*, RunWithFault> companions[] = {
      {"semantic segmentation",
       [](Fault fault) {
         const SemanticSegCall call;
         return Runs{call.Run(Call::kCompanion, 20, 20, false, fault),
                     call.Run(Call::kOriginal, 20, 0, false, fault), call.Run(Call::kNone, 20)};
       }},
      {"organ completion",
       [](Fault fault) {
         const OrganCall call;
         return Runs{call.Run(Call::kCompanion, 10, 0, 10, 0, false, fault),
                     call.Run(Call::kOriginal, 10, 0, 0, 0, false, fault),
                     call.Run(Call::kNone, 10, 0)};
       }},
      {"lesion pruning",
       [](Fault fault) {
         OrganCall call;
         call.completeOrgan = 0;
         return Runs{call.Run(Call::kCompanion, 0, 4, 0, 4, false, fault),
                     call.Run(Call::kOriginal, 0, 4, 0, 0, false, fault),
                     call.Run(Call::kNone, 0, 4)};
       }},
      {"contour wrap",
       [](Fault fault) {
         const WrapCall call;
         const std::vector<size_t> rooms = {4, 4, 7, 4};
         return Runs{call.Run(Call::kCompanion, rooms, {4, 4, 7, 4}, fault),
                     call.Run(Call::kOriginal, rooms, {}, fault), call.Run(Call::kNone, rooms)};
       }},
  };
  for (const auto& [name, run] : companions) {
    SCOPED_TRACE(name);
    const Runs passFails = run(Fault::kPassFails);
    EXPECT_FALSE(passFails.original.ok);
    EXPECT_FALSE(passFails.companion.ok);
    EXPECT_EQ(passFails.companion.outputs, passFails.original.outputs);
    EXPECT_EQ(passFails.companion.needed, passFails.untouched.needed);

    const Runs overlapping = run(Fault::kNeededOverlaps);
    EXPECT_FALSE(overlapping.companion.ok);
    EXPECT_EQ(overlapping.companion.outputs, overlapping.untouched.outputs);
    EXPECT_EQ(overlapping.companion.needed, overlapping.untouched.needed);
  }
  // The semantic segmentation pass zeroes pointCounts when it fails, as its original does.
  const Snapshot zeroed = SemanticSegCall{}.Run(Call::kCompanion, 20, 20, false, Fault::kPassFails);
  GuardedArray<int32_t> zeros(3);
  std::fill_n(zeros.Data(), 3, 0);
  EXPECT_EQ(zeroed.outputs[0], zeros.AllBytes());
}

// A null pointsNeeded refuses every companion before anything is written.
TEST(SizingCompanionsTest, NullPointsNeededIsRefused) {
  const SemanticSegCall seg;
  GuardedArray<int32_t> counts(3), points(40);
  GuardedArray<float> scores(3);
  EXPECT_FALSE(PostProcessOneMaskForSemanticSegWithCapacity(
      seg.map.data(), &seg.geometry, 0.5f, &seg.filter, counts.Data(), points.Data(), 20,
      scores.Data(), nullptr));
  EXPECT_TRUE(counts.Untouched() && points.Untouched() && scores.Untouched());

  const OrganCall organ;
  const Snapshot refused = organ.Run(Call::kCompanion, 4, 4, 4, 4, true);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.outputs, organ.Run(Call::kNone, 4, 4).outputs);

  const WrapCall wrap;
  std::vector<int32_t> outer = wrap.polygons[0], inner = wrap.polygons[1];
  ContourWrapEntry pair[] = {{7, 4, outer.data()}, {7, 4, inner.data()}};
  const int32_t capacities[] = {4, 4};
  EXPECT_FALSE(PostProcessContourWrapWithCapacity(pair, 2, 100, 100, capacities, nullptr));
  EXPECT_EQ(pair[0].wrapState, 7);
  EXPECT_EQ(pair[1].pointCount, 4);
  EXPECT_EQ(outer, wrap.polygons[0]);
}

}  // namespace
