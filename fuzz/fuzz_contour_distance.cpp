// Fuzzes PostProcessContourShortestDistanceAndIouIos in both modes.
#include <algorithm>

#include "fuzz_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

using namespace quorbel::fuzz;

// The arguments of one call. setCount is kept apart from the set so that it can disagree with it.
struct Case {
  FlatContourSet set;
  std::vector<int32_t> target;
  int32_t setCount = 0, width = 0, height = 0;
  uint8_t wholeSet = 0;
};

Case ReadCase(FuzzInput& in) {
  Case c;
  c.width = in.Dimension(48);
  c.height = in.Dimension(48);
  c.wholeSet = in.RawFlagByte();
  c.set = ReadContourSet(in, c.width, c.height, 8, 10);
  c.setCount = c.set.Count();
  // Some empty sets are passed with a negative count, to try that input as well.
  if (c.setCount == 0 && in.Byte() % 4 == 0) {
    c.setCount = -1 - in.Between(0, 5);
  }
  c.target = ReadContour(in, c.width, c.height, 10);
  return c;
}

// The records are compared as raw bytes, so two outcomes are equal only if their floats agree to
// the last bit.
struct Outcome {
  bool ok = false;
  std::vector<uint8_t> measures;
  bool operator==(const Outcome& o) const { return ok == o.ok && measures == o.measures; }
};

using Export = bool (*)(int32_t, const int32_t*, const int32_t*, const int32_t*, int32_t, int32_t,
                        int32_t, uint8_t, ContourPairMeasure*);

Outcome RunExport(Export fn, const Case& c) {
  // A nonzero wholeSet asks for one record for the whole set, otherwise there is one per contour.
  // The clamp matters because a negative count cast to size_t would ask for an enormous array.
  const size_t room = c.wholeSet != 0 ? 1 : static_cast<size_t>(std::max(c.setCount, 0));
  GuardedArray<ContourPairMeasure> measures(room);
  Outcome out;
  // An empty target goes in as a null pointer with a count of 0.
  out.ok =
      fn(c.setCount, c.set.Points(), c.set.Counts(), c.target.empty() ? nullptr : c.target.data(),
         static_cast<int32_t>(c.target.size() / 2), c.width, c.height, c.wholeSet, measures.Data());
  Check(measures.UntouchedFrom(room), "records stay inside the room the mode promises");
  // A call may succeed without writing any record; the range checks are then skipped, as the array
  // holds only its initial fill.
  if (!out.ok) {
    Check(measures.Untouched(), "a failed call leaves the records untouched");
  } else if (!measures.Untouched()) {
    for (size_t i = 0; i < room; ++i) {
      const ContourPairMeasure& m = measures.Data()[i];
      // NaN fails these checks too, since its comparisons are false.
      Check(m.iou >= 0.0f && m.iou <= 1.0f && m.iosCompared >= 0.0f && m.iosCompared <= 1.0f &&
                m.iosTarget >= 0.0f && m.iosTarget <= 1.0f,
            "ratios lie in [0, 1]");
      Check(m.shortestDistance >= 0.0f && m.deltaX >= 0 && m.deltaY >= 0,
            "distances are not negative");
    }
  }
  out.measures = measures.Contents();
  return out;
}

// The reference fills the target and every contour of the set.
bool ReferenceCanRun(const Case& c) {
  return c.set.MaxRowSpan() <= kReferenceRowSpan &&
         RowSpan(c.target.data(), static_cast<int64_t>(c.target.size() / 2)) <= kReferenceRowSpan;
}

}  // namespace

// Both implementations share one signature, so RunExport applies the same checks to each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAgainstReference(data, size, &PostProcessContourShortestDistanceAndIouIos,
                              &quorbel::reference::PostProcessContourShortestDistanceAndIouIos,
                              ReadCase, RunExport, ReferenceCanRun);
}
