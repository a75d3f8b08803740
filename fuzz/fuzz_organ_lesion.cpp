// Fuzzes PostProcessCompleteOrganOrPruneLesionContour and its sizing companion in both modes.
#include <algorithm>
#include <utility>

#include "fuzz_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

using namespace quorbel::fuzz;

// One decoded input for both modes. completeOrgan is an arbitrary byte, and any value other than 0
// selects organ completion; 0 selects lesion pruning. nullUnusedPair makes Outputs pass null for
// the two output arrays that the chosen mode does not use.
struct Case {
  FlatContourSet set;
  std::vector<int32_t> organ;
  int32_t contourCount = 0, width = 0, height = 0;
  uint8_t completeOrgan = 0;
  bool nullUnusedPair = false;
};

Case ReadCase(FuzzInput& in) {
  Case c;
  c.width = in.Dimension(48);
  c.height = in.Dimension(48);
  c.completeOrgan = in.RawFlagByte();
  c.nullUnusedPair = in.Flag();
  c.set = ReadContourSet(in, c.width, c.height, 8, 10);
  c.contourCount = c.set.Count();
  // An empty set sometimes gets a count from -1 to -6, which Outputs must clamp before using it as
  // a size.
  if (c.contourCount == 0 && in.Byte() % 4 == 0) {
    c.contourCount = -1 - in.Between(0, 5);
  }
  c.organ = ReadContour(in, c.width, c.height, 10);
  return c;
}

// Holds all four outputs whatever the mode, so a stray write to the unused pair also makes two
// outcomes differ.
struct Outcome {
  bool ok = false;
  std::vector<uint8_t> organPoints, organCount, lesionPoints, lesionCounts;
  bool operator==(const Outcome& o) const {
    return ok == o.ok && organPoints == o.organPoints && organCount == o.organCount &&
           lesionPoints == o.lesionPoints && lesionCounts == o.lesionCounts;
  }
};

using Export = bool (*)(const int32_t*, int32_t, const int32_t*, const int32_t*, int32_t, int32_t,
                        int32_t, uint8_t, int32_t*, int32_t*, int32_t*, int32_t*);

// Output arrays with room for organRoom and lesionRoom points.
struct Outputs {
  // Must stay the first member: members are initialised in declaration order, and lesionCounts
  // takes its size from this one.
  size_t lesions;
  GuardedArray<int32_t> organPoints, organCount, lesionPoints, lesionCounts;
  Outputs(const Case& c, size_t organRoom, size_t lesionRoom)
      : lesions(static_cast<size_t>(std::max(c.contourCount, 0))),
        organPoints(2 * organRoom),
        organCount(1),
        lesionPoints(2 * lesionRoom),
        lesionCounts(lesions) {}
  // These accessors give the pointer to pass, which may be null. The arrays behind them exist
  // either way, so Collect can check them without regard to what was passed.
  int32_t* OrganPoints(const Case& c) { return NullOrgan(c) ? nullptr : organPoints.Data(); }
  int32_t* OrganCount(const Case& c) { return NullOrgan(c) ? nullptr : organCount.Data(); }
  int32_t* LesionPoints(const Case& c) { return NullLesion(c) ? nullptr : lesionPoints.Data(); }
  int32_t* LesionCounts(const Case& c) { return NullLesion(c) ? nullptr : lesionCounts.Data(); }
  // The organ pair is unused when pruning and the lesion pair when completing, so at most one of
  // these two holds for a case.
  static bool NullOrgan(const Case& c) { return c.completeOrgan == 0 && c.nullUnusedPair; }
  static bool NullLesion(const Case& c) { return c.completeOrgan != 0 && c.nullUnusedPair; }

  // Checks what any call may write, and collects every byte.
  Outcome Collect(bool ok, const Case& c) const {
    // Limits that hold for success and failure alike come first; the outputs themselves are judged
    // only when ok is set.
    Check(organCount.UntouchedFrom(1) && lesionCounts.UntouchedFrom(lesions),
          "counts stay in range");
    Check(organPoints.UntouchedFrom(organPoints.Count()) &&
              lesionPoints.UntouchedFrom(lesionPoints.Count()),
          "points stay in their room");
    if (c.completeOrgan != 0) {
      Check(lesionPoints.Untouched() && lesionCounts.Untouched(), "lesion outputs untouched");
      if (ok) {
        const int32_t count = organCount.Data()[0];
        Check(count > 0, "organ outline has points");
        Check(organPoints.UntouchedFrom(2 * static_cast<size_t>(count)),
              "no organ point past count");
        Check(InsideCanvas(organPoints.Data(), count, c.width, c.height), "organ points on canvas");
      }
    } else {
      Check(organPoints.Untouched() && organCount.Untouched(), "organ outputs untouched");
      if (ok) {
        // A count of 0 is accepted for a lesion, but the points must be packed without gaps:
        // counts {3, 0, 4} total 7, so integers from 14 on have to be untouched.
        int64_t total = 0;
        for (size_t i = 0; i < lesions; ++i) {
          Check(lesionCounts.Data()[i] >= 0, "lesion counts are not negative");
          total += lesionCounts.Data()[i];
        }
        Check(lesionPoints.UntouchedFrom(static_cast<size_t>(2 * total)), "points packed");
        Check(InsideCanvas(lesionPoints.Data(), total, c.width, c.height), "lesions on canvas");
      }
    }
    // Whole arrays are taken, so outcomes are comparable only between runs that used the same
    // organ and lesion rooms.
    return {ok, organPoints.AllBytes(), organCount.AllBytes(), lesionPoints.AllBytes(),
            lesionCounts.AllBytes()};
  }
};

// Both rooms are in points. The callee never learns them; a write beyond them shows up in the
// checks of Collect.
Outcome RunWithRoom(Export fn, const Case& c, size_t organRoom, size_t lesionRoom) {
  Outputs out(c, organRoom, lesionRoom);
  const bool ok =
      fn(c.organ.empty() ? nullptr : c.organ.data(), static_cast<int32_t>(c.organ.size() / 2),
         c.set.Points(), c.set.Counts(), c.contourCount, c.width, c.height, c.completeOrgan,
         out.OrganPoints(c), out.OrganCount(c), out.LesionPoints(c), out.LesionCounts(c));
  return out.Collect(ok, c);
}

// The companion with the chosen mode's capacity `room` (the other output gets `otherRoom`), and
// the room it reported (-1 for none).
Outcome RunCompanion(const Case& c, int32_t room, int32_t otherRoom, int32_t& needed) {
  // Maps the mode-neutral pair onto organ and lesion rooms: room 5 and otherRoom 3 mean 5 organ
  // points when completing, but 5 lesion points when pruning. Neither may be negative, as both are
  // converted to unsigned sizes.
  const bool completing = c.completeOrgan != 0;
  const int32_t organRoom = completing ? room : otherRoom;
  const int32_t lesionRoom = completing ? otherRoom : room;
  Outputs out(c, static_cast<size_t>(organRoom), static_cast<size_t>(lesionRoom));
  GuardedArray<int32_t> neededOut(1);
  const bool ok = PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
      c.organ.empty() ? nullptr : c.organ.data(), static_cast<int32_t>(c.organ.size() / 2),
      c.set.Points(), c.set.Counts(), c.contourCount, c.width, c.height, c.completeOrgan,
      out.OrganPoints(c), organRoom, out.OrganCount(c), out.LesionPoints(c), lesionRoom,
      out.LesionCounts(c), neededOut.Data());
  Check(neededOut.UntouchedFrom(1), "one pointsNeeded");
  // The value -1 keeps "nothing reported" apart from a reported need of 0, which is a valid
  // answer.
  needed = neededOut.Untouched() ? -1 : neededOut.Data()[0];
  return out.Collect(ok, c);
}

// Shares the signature of Export so that RunWithRoom can run it. The result is a failure with
// every output untouched, the yardstick for a companion call that refuses for lack of room.
bool NoCall(const int32_t*, int32_t, const int32_t*, const int32_t*, int32_t, int32_t, int32_t,
            uint8_t, int32_t*, int32_t*, int32_t*, int32_t*) {
  return false;
}

// The original with its points sized by the header's bounds; then the companion, which must
// report the room the original used, write nothing else when one point short, and write the
// original's bytes with exactly that room.
Outcome RunExport(Export fn, const Case& c) {
  // Both functions under comparison get these same rooms, which the bytewise comparison of their
  // outcomes depends on.
  const Outcome bounded =
      RunWithRoom(fn, c, Room(QuorbelOrganOutPointsBound(c.width, c.height)),
                  Room(QuorbelLesionOutPointsBound(c.width, c.height, c.contourCount)));
  if (fn != &PostProcessCompleteOrganOrPruneLesionContour) {
    return bounded;
  }
  const bool completing = c.completeOrgan != 0;
  // Returns the pair in the order RunWithRoom takes it, organ first, and mirrors the mapping in
  // RunCompanion. rooms(5, 3) is {5, 3} when completing and {3, 5} when pruning.
  auto rooms = [&](int32_t room, int32_t other) {
    return completing ? std::make_pair(size_t(room), size_t(other))
                      : std::make_pair(size_t(other), size_t(room));
  };
  int32_t needed = -1;
  // The unused output gets room for 3 points here and in each later companion run. Every run
  // compared with one of these must use 3 as well, or the array lengths would differ.
  const Outcome probe = RunCompanion(c, 0, 3, needed);
  if (!bounded.ok) {
    Check(!probe.ok && needed == -1, "a failure of the original is the companion's too");
    // The failing original is repeated with the probe's rooms, because bounded was collected from
    // arrays of other sizes.
    Check(probe == RunWithRoom(fn, c, rooms(0, 3).first, rooms(0, 3).second),
          "and writes what the original writes");
    return bounded;
  }
  Check(needed >= 0, "the companion reports its room");
  // With a need of 0 the probe may rightly succeed, and needed - 1 would be -1, which turns into
  // an enormous size. Both checks therefore apply only to a positive need.
  if (needed > 0) {
    Check(!probe.ok && probe == RunWithRoom(&NoCall, c, rooms(0, 3).first, rooms(0, 3).second),
          "zero room writes nothing but the room");
    // A separate variable, so that the answer of the refused call can be compared with the first
    // one.
    int32_t shortNeeded = -1;
    const Outcome refused = RunCompanion(c, needed - 1, 3, shortNeeded);
    Check(!refused.ok && shortNeeded == needed, "one point short reports the same room");
    const auto shortRooms = rooms(needed - 1, 3);
    Check(refused == RunWithRoom(&NoCall, c, shortRooms.first, shortRooms.second),
          "one point short writes nothing but the room");
  }
  int32_t exactNeeded = -1;
  // Also covers a need of 0, where it repeats the probe's rooms and now has to succeed.
  const Outcome exact = RunCompanion(c, needed, 3, exactNeeded);
  Check(exact.ok && exactNeeded == needed, "exactly the room succeeds");
  const auto exactRooms = rooms(needed, 3);
  Check(exact == RunWithRoom(fn, c, exactRooms.first, exactRooms.second),
        "exactly the room gives the original's bytes");
  return bounded;
}

// The reference fills the organ and every contour of the set.
bool ReferenceCanRun(const Case& c) {
  // The organ outline is measured separately, since it is not part of the set.
  return c.set.MaxRowSpan() <= kReferenceRowSpan &&
         RowSpan(c.organ.data(), static_cast<int64_t>(c.organ.size() / 2)) <= kReferenceRowSpan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAgainstReference(data, size, &PostProcessCompleteOrganOrPruneLesionContour,
                              &quorbel::reference::PostProcessCompleteOrganOrPruneLesionContour,
                              ReadCase, RunExport, ReferenceCanRun);
}
