// Fuzzes PostProcessCompleteOrganOrPruneLesionContour in both modes.
#include <algorithm>

#include "fuzz_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

using namespace quorbel::fuzz;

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
  if (c.contourCount == 0 && in.Byte() % 4 == 0) {
    c.contourCount = -1 - in.Between(0, 5);
  }
  c.organ = ReadContour(in, c.width, c.height, 10);
  return c;
}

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

Outcome RunExport(Export fn, const Case& c) {
  const size_t n = static_cast<size_t>(std::max(c.contourCount, 0));
  const size_t bound = TracedPointBound(c.width, c.height);
  GuardedArray<int32_t> organPoints(2 * bound), organCount(1), lesionPoints(2 * n * bound),
      lesionCounts(n);
  const bool organMode = c.completeOrgan != 0;
  const bool nullOrgan = !organMode && c.nullUnusedPair;
  const bool nullLesion = organMode && c.nullUnusedPair;
  Outcome out;
  out.ok =
      fn(c.organ.empty() ? nullptr : c.organ.data(), static_cast<int32_t>(c.organ.size() / 2),
         c.set.Points(), c.set.Counts(), c.contourCount, c.width, c.height, c.completeOrgan,
         nullOrgan ? nullptr : organPoints.Data(), nullOrgan ? nullptr : organCount.Data(),
         nullLesion ? nullptr : lesionPoints.Data(), nullLesion ? nullptr : lesionCounts.Data());

  Check(organCount.UntouchedFrom(1) && lesionCounts.UntouchedFrom(n), "counts stay in range");
  if (organMode) {
    Check(lesionPoints.Untouched() && lesionCounts.Untouched(), "lesion outputs untouched");
    if (out.ok) {
      const int32_t count = organCount.Data()[0];
      Check(count > 0 && static_cast<size_t>(count) <= bound, "organ outline has points");
      Check(organPoints.UntouchedFrom(2 * static_cast<size_t>(count)), "no organ point past count");
      Check(InsideCanvas(organPoints.Data(), count, c.width, c.height), "organ points on canvas");
    }
  } else {
    Check(organPoints.Untouched() && organCount.Untouched(), "organ outputs untouched");
    if (out.ok) {
      int64_t total = 0;
      for (size_t i = 0; i < n; ++i) {
        Check(lesionCounts.Data()[i] >= 0, "lesion counts are not negative");
        total += lesionCounts.Data()[i];
      }
      Check(lesionPoints.UntouchedFrom(static_cast<size_t>(2 * total)), "points packed");
      Check(InsideCanvas(lesionPoints.Data(), total, c.width, c.height), "lesions on canvas");
    }
  }
  out.organPoints = organPoints.Contents();
  out.organCount = organCount.Contents();
  out.lesionPoints = lesionPoints.Contents();
  out.lesionCounts = lesionCounts.Contents();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAgainstReference(data, size, &PostProcessCompleteOrganOrPruneLesionContour,
                              &quorbel::reference::PostProcessCompleteOrganOrPruneLesionContour,
                              ReadCase, RunExport);
}
