// Fuzzes PostProcessContourWrap and its sizing companion: nested, touching and degenerate entries
// on hostile canvases.
#include <algorithm>

#include "fuzz_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

using namespace quorbel::fuzz;

// One decoded input for the in-place wrap call. contours, wrapStates and nullPoints are parallel,
// one element per entry that RunOnEntries builds. contourCount is stored apart from their length
// because it can be negative, and negativePointCount asks RunOnEntries to spoil the last entry's
// count.
struct Case {
  std::vector<std::vector<int32_t>> contours;
  std::vector<int32_t> wrapStates;
  std::vector<bool> nullPoints;
  int32_t contourCount = 0, height = 0, width = 0;
  bool negativePointCount = false;
};

Case ReadCase(FuzzInput& in) {
  Case c;
  c.height = in.Dimension(48);
  c.width = in.Dimension(48);
  const int n = in.Between(0, 6);
  for (int i = 0; i < n; ++i) {
    c.contours.push_back(ReadContour(in, c.width, c.height, 10));
    c.wrapStates.push_back(in.Hostile(-1, 9));
    // Only an entry without points may get a null pointer, so a positive count always comes with a
    // buffer. The short circuit means the flag is read from the input only for empty contours.
    c.nullPoints.push_back(c.contours.back().empty() && in.Flag());
  }
  c.contourCount = n;
  // A negative count is tried only when there are no entries, for one byte value in four, and lies
  // between -1 and -6.
  if (n == 0 && in.Byte() % 4 == 0) {
    c.contourCount = -1 - in.Between(0, 5);
  }
  // The n > 0 test keeps RunOnEntries from calling back() on an empty vector.
  c.negativePointCount = n > 0 && in.Byte() == 0xFF;
  return c;
}

// States and counts are compared as values and buffers as whole byte images, so two outcomes can
// be equal only if their buffers were built with the same rooms.
struct Outcome {
  bool ok = false;
  std::vector<int32_t> states, counts;
  std::vector<std::vector<uint8_t>> buffers;
  bool operator==(const Outcome& o) const {
    return ok == o.ok && states == o.states && counts == o.counts && buffers == o.buffers;
  }
};

using Export = bool (*)(ContourWrapEntry*, int32_t, int32_t, int32_t);

// Runs `call(entries)` on entries whose buffers hold their points and have room for rooms[i]
// points, checks what any call may write, and collects every field and byte.
template <typename Call>
Outcome RunOnEntries(const Case& c, const std::vector<size_t>& rooms, Call call) {
  std::vector<GuardedArray<int32_t>> buffers;
  std::vector<ContourWrapEntry> entries;
  // The entries built below keep raw pointers into these buffers. Reserving first means
  // emplace_back never reallocates, so neither those pointers nor the local reference is
  // invalidated as the vector grows.
  buffers.reserve(c.contours.size());
  for (size_t i = 0; i < c.contours.size(); ++i) {
    const std::vector<int32_t>& contour = c.contours[i];
    // A room smaller than the contour is raised to the contour's own size, since the input points
    // have to fit: room 0 with a 5-point contour still gives 10 integers.
    GuardedArray<int32_t>& buffer =
        buffers.emplace_back(2 * std::max(rooms[i], contour.size() / 2));
    std::copy(contour.begin(), contour.end(), buffer.Data());
    entries.push_back({c.wrapStates[i], static_cast<int32_t>(contour.size() / 2),
                       c.nullPoints[i] ? nullptr : buffer.Data()});
  }
  if (c.negativePointCount) {
    entries.back().pointCount = -1;
  }
  // The snapshot has to follow the change to pointCount above, because the checks after the call
  // compare each entry with exactly what the call was given.
  const std::vector<ContourWrapEntry> before = entries;
  std::vector<std::vector<uint8_t>> buffersBefore;
  for (const GuardedArray<int32_t>& buffer : buffers) {
    buffersBefore.push_back(buffer.Contents());
  }
  Outcome out;
  out.ok = call(entries.empty() ? nullptr : entries.data());

  for (size_t i = 0; i < entries.size(); ++i) {
    const ContourWrapEntry& e = entries[i];
    Check(e.points == before[i].points, "the points pointer is never changed");
    Check(buffers[i].UntouchedFrom(buffers[i].Count()), "no write past a points buffer");
    // Input states are arbitrary, so only a state that differs from the snapshot tells something
    // about the call.
    if (e.wrapState != before[i].wrapState) {
      Check(e.wrapState == 1 || e.wrapState == 2, "wrapState only becomes 1 or 2");
    }
    // Restricted to entries that became 1 in this call; one that came in as 1 may still carry
    // points.
    if (e.wrapState == 1 && before[i].wrapState != 1) {
      Check(e.pointCount == 0, "an absorbed entry has no points");
    }
    if (e.wrapState == 2 && before[i].wrapState != 2) {
      Check(e.pointCount > 0 && InsideCanvas(e.points, e.pointCount, c.width, c.height),
            "a replacing outline lies on the canvas");
    }
    if (c.contourCount < 0 || c.negativePointCount) {
      Check(!out.ok, "negative counts fail");
      Check(e.wrapState == before[i].wrapState && e.pointCount == before[i].pointCount &&
                buffers[i].Contents() == buffersBefore[i],
            "nothing written on negative counts");
    }
    out.states.push_back(e.wrapState);
    out.counts.push_back(e.pointCount);
    out.buffers.push_back(buffers[i].AllBytes());
  }
  return out;
}

// Fits an export without capacities into RunOnEntries. rooms only sizes the buffers here; the
// callee is not told about it.
Outcome RunWithRooms(Export fn, const Case& c, const std::vector<size_t>& rooms) {
  return RunOnEntries(c, rooms, [&](ContourWrapEntry* entries) {
    return fn(entries, c.contourCount, c.height, c.width);
  });
}

// The companion with `capacities` stated for buffers of that room (at least their own points),
// and the needs it reported (empty for none).
Outcome RunCompanion(const Case& c, const std::vector<int32_t>& capacities,
                     std::vector<int32_t>& needed) {
  const size_t n = c.contours.size();
  // Each capacity becomes an unsigned size, so it must not be negative. RunExport keeps to this by
  // passing zeros, reported needs, or needs with 1 taken from a positive one.
  std::vector<size_t> rooms(capacities.begin(), capacities.end());
  GuardedArray<int32_t> neededOut(n);
  const Outcome out = RunOnEntries(c, rooms, [&](ContourWrapEntry* entries) {
    return PostProcessContourWrapWithCapacity(entries, c.contourCount, c.height, c.width,
                                              n == 0 ? nullptr : capacities.data(),
                                              n == 0 ? nullptr : neededOut.Data());
  });
  Check(neededOut.UntouchedFrom(n), "pointsNeeded stays in range");
  needed.clear();
  // An untouched array means that nothing was reported, which leaves needed empty. That differs
  // from a report of zeros, which gives n elements.
  if (!neededOut.Untouched()) {
    needed.assign(neededOut.Data(), neededOut.Data() + n);
  }
  return out;
}

// The original with every buffer sized by the header's bound (or its own points, if more); then
// the companion, which must report each buffer's need, write nothing else when one is a point
// short, and write the original's bytes with exactly that room.
Outcome RunExport(Export fn, const Case& c) {
  const size_t n = c.contours.size();
  const auto bound = Room(QuorbelContourWrapPointsBound(c.height, c.width));
  const Outcome bounded = RunWithRooms(fn, c, std::vector<size_t>(n, bound));
  // The companion is paired with the library's function alone, so any other fn is finished after
  // the bounded run.
  if (fn != &PostProcessContourWrap) {
    return bounded;
  }
  std::vector<int32_t> needed;
  const std::vector<int32_t> zero(n, 0);
  // The stated capacities are all 0 here, although each real buffer still has room for its entry's
  // own points.
  const Outcome probe = RunCompanion(c, zero, needed);
  const std::vector<size_t> zeroRooms(n, 0);
  if (!bounded.ok) {
    Check(!probe.ok && needed.empty(), "a failure of the original is the companion's too");
    // The original is run again with zero rooms instead of reusing bounded, whose buffers may be
    // larger and would then differ in length alone.
    Check(probe == RunWithRooms(fn, c, zeroRooms), "and writes what the original writes");
    return bounded;
  }
  Check(needed.size() == n, "the companion reports its needs");
  // A copy is required because RunCompanion clears and refills needed on each later call.
  const std::vector<int32_t> needs = needed;
  const std::vector<size_t> exactRooms(needs.begin(), needs.end());
  // Returns false and leaves the entries alone, so running it yields the exact outcome expected of
  // a call that refuses and writes nothing.
  const auto noCall = [](ContourWrapEntry*) { return false; };
  // Shortens only the first entry with a positive need, then stops. For needs {0, 7, 4} the
  // capacities tried are {0, 6, 4}. If no entry needs room the loop does nothing, as zero
  // capacities are then already enough.
  for (size_t i = 0; i < n; ++i) {
    if (needs[i] > 0) {
      Check(!probe.ok && probe == RunOnEntries(c, zeroRooms, noCall),
            "zero room writes nothing but the needs");
      std::vector<int32_t> shortCapacities = needs;
      shortCapacities[i] -= 1;
      const Outcome refused = RunCompanion(c, shortCapacities, needed);
      Check(!refused.ok && needed == needs, "one point short reports the same needs");
      // The expected outcome is built with the shortened capacities as rooms, so both sides have
      // buffers of equal length.
      Check(refused ==
                RunOnEntries(c, std::vector<size_t>(shortCapacities.begin(), shortCapacities.end()),
                             noCall),
            "one point short writes nothing but the needs");
      break;
    }
  }
  // Runs even when every need is 0, and must report the same needs on success as it did on
  // refusal.
  const Outcome exact = RunCompanion(c, needs, needed);
  Check(exact.ok && needed == needs, "exactly the room succeeds");
  Check(exact == RunWithRooms(fn, c, exactRooms), "exactly the room gives the original's bytes");
  return bounded;
}

// The reference fills and closes every contour that takes part in a pair.
bool ReferenceCanRun(const Case& c) {
  // Spans are tested one contour at a time, so a single tall contour is enough to rule the case
  // out, however small the others are.
  for (const std::vector<int32_t>& contour : c.contours) {
    if (RowSpan(contour.data(), static_cast<int64_t>(contour.size() / 2)) > kReferenceRowSpan) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAgainstReference(data, size, &PostProcessContourWrap,
                              &quorbel::reference::PostProcessContourWrap, ReadCase, RunExport,
                              ReferenceCanRun);
}
