// Fuzzes PostProcessContourMerge with hostile sizes, kernels, capacities and contour sets.
#include <algorithm>

#include "fuzz_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

using namespace quorbel::fuzz;

// One decoded input, and the only thing that passes between the stages: ReadCase fills it from the
// fuzzer's bytes, ReferenceCanRun judges its size, and RunExport hands it read-only to whichever
// function it is given, then checks and collects the result. labels, priorities and scores run
// parallel to the contours of set.
struct Case {
  FlatContourSet set;
  std::vector<int32_t> labels, priorities;
  std::vector<float> scores;
  int32_t width = 0, height = 0, kernelSize = 1, capacity = 0;
};

// Values are drawn from the input one after another, so inserting or reordering a read changes
// what every saved input decodes to.
Case ReadCase(FuzzInput& in) {
  Case c;
  c.width = in.Dimension(48);
  c.height = in.Dimension(48);
  c.kernelSize = in.Hostile(-1, 9);
  c.capacity = in.Hostile(-2, 600);
  c.set = ReadContourSet(in, c.width, c.height, 8, 10);
  for (int32_t i = 0; i < c.set.Count(); ++i) {
    c.labels.push_back(in.Hostile(-2, 5));
    c.priorities.push_back(in.Hostile(-1, 4));
    c.scores.push_back(in.Probability());
  }
  return c;
}

// Outputs are held as raw bytes, so equality is bitwise: two NaN scores with the same bits match,
// while 0.0 and -0.0 do not.
struct Outcome {
  bool ok = false;
  std::vector<uint8_t> count, points, pointCounts, labels, scores;
  bool operator==(const Outcome& o) const {
    return ok == o.ok && count == o.count && points == o.points && pointCounts == o.pointCounts &&
           labels == o.labels && scores == o.scores;
  }
};

using Export = bool (*)(int32_t, const int32_t*, const int32_t*, const int32_t*, const float*,
                        const int32_t*, int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*,
                        int32_t*, float*, int32_t);

Outcome RunExport(Export fn, const Case& c) {
  // A negative capacity must be clamped to 0 before it becomes a size_t, or it would turn into a
  // huge room. With capacity 10, 3 contours and an outline bound of 100, room is min(10, 300) = 10
  // points, which is 20 integers.
  const size_t n = c.set.pointCounts.size();
  // The library writes at most capacity - 2 points and at most n traced outlines, so the
  // smaller of the two is all the room a caller needs to give.
  const size_t room =
      std::min<size_t>(std::max(c.capacity, 0), n * Room(QuorbelOutlineBound(c.width, c.height)));
  GuardedArray<int32_t> count(1), points(2 * room), pointCounts(n), labels(n);
  GuardedArray<float> scores(n);
  Outcome out;
  out.ok = fn(c.set.Count(), c.set.Points(), c.set.Counts(), c.labels.data(), c.scores.data(),
              c.priorities.data(), c.width, c.height, c.kernelSize, count.Data(), points.Data(),
              pointCounts.Data(), labels.Data(), scores.Data(), c.capacity);

  // Tested before ok is looked at, so a failed call is held to the same limits.
  Check(count.UntouchedFrom(1) && pointCounts.UntouchedFrom(n) && labels.UntouchedFrom(n) &&
            scores.UntouchedFrom(n),
        "writes stay inside the output arrays");
  if (out.ok) {
    const int32_t merged = count.Data()[0];
    Check(merged >= 0 && static_cast<size_t>(merged) <= n, "merged count within 0..N");
    // Summed in 64 bits, since up to N 32-bit counts are added.
    int64_t total = 0;
    for (int32_t g = 0; g < merged; ++g) {
      Check(pointCounts.Data()[g] > 0, "every merged contour has points");
      total += pointCounts.Data()[g];
    }
    // The merged == 0 case is needed because capacity - 2 can be negative: at capacity 1 a total
    // of 0 would fail against -1.
    Check(merged == 0 || total <= int64_t{c.capacity} - 2, "merged points within capacity - 2");
    Check(pointCounts.UntouchedFrom(merged) && labels.UntouchedFrom(merged) &&
              scores.UntouchedFrom(merged),
          "entries from M on are untouched");
    // Points take two integers each and lie packed: counts of 4 and 3 give a total of 7, so
    // integers 0 to 13 may be written and those from 14 on may not.
    Check(points.UntouchedFrom(static_cast<size_t>(2 * total)), "no point beyond the counts");
    Check(InsideCanvas(points.Data(), total, c.width, c.height), "merged points on the canvas");
  }
  // Collected after a failure too, so the comparison also covers what a failing call left behind.
  out.count = count.Contents();
  out.points = points.Contents();
  out.pointCounts = pointCounts.Contents();
  out.labels = labels.Contents();
  out.scores = scores.Contents();
  return out;
}

// The reference fills every contour, and closes with a kernelSize x kernelSize element of its
// own (the library never builds one larger than the canvas needs).
bool ReferenceCanRun(const Case& c) {
  // Only large kernels are held back; zero and negative sizes pass this test.
  return c.set.MaxRowSpan() <= kReferenceRowSpan && c.kernelSize <= 4096;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAgainstReference(data, size, &PostProcessContourMerge,
                              &quorbel::reference::PostProcessContourMerge, ReadCase, RunExport,
                              ReferenceCanRun);
}
