// Fuzzes PostProcessContourWrap: nested, touching and degenerate entries on hostile canvases.
#include <algorithm>

#include "fuzz_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

using namespace quorbel::fuzz;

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
    c.nullPoints.push_back(c.contours.back().empty() && in.Flag());
  }
  c.contourCount = n;
  if (n == 0 && in.Byte() % 4 == 0) {
    c.contourCount = -1 - in.Between(0, 5);
  }
  c.negativePointCount = n > 0 && in.Byte() == 0xFF;
  return c;
}

struct Outcome {
  bool ok = false;
  std::vector<int32_t> states, counts;
  std::vector<std::vector<uint8_t>> buffers;
  bool operator==(const Outcome& o) const {
    return ok == o.ok && states == o.states && counts == o.counts && buffers == o.buffers;
  }
};

using Export = bool (*)(ContourWrapEntry*, int32_t, int32_t, int32_t);

Outcome RunExport(Export fn, const Case& c) {
  // Every buffer has room for a replacing outline traced on the canvas.
  const size_t room = TracedPointBound(c.width, c.height);
  std::vector<GuardedArray<int32_t>> buffers;
  std::vector<ContourWrapEntry> entries;
  buffers.reserve(c.contours.size());
  for (size_t i = 0; i < c.contours.size(); ++i) {
    const std::vector<int32_t>& contour = c.contours[i];
    GuardedArray<int32_t>& buffer = buffers.emplace_back(2 * std::max(room, contour.size() / 2));
    std::copy(contour.begin(), contour.end(), buffer.Data());
    entries.push_back({c.wrapStates[i], static_cast<int32_t>(contour.size() / 2),
                       c.nullPoints[i] ? nullptr : buffer.Data()});
  }
  if (c.negativePointCount) {
    entries.back().pointCount = -1;
  }
  const std::vector<ContourWrapEntry> before = entries;
  std::vector<std::vector<uint8_t>> buffersBefore;
  for (const GuardedArray<int32_t>& buffer : buffers) {
    buffersBefore.push_back(buffer.Contents());
  }
  Outcome out;
  out.ok = fn(entries.empty() ? nullptr : entries.data(), c.contourCount, c.height, c.width);

  for (size_t i = 0; i < entries.size(); ++i) {
    const ContourWrapEntry& e = entries[i];
    Check(e.points == before[i].points, "the points pointer is never changed");
    Check(buffers[i].UntouchedFrom(buffers[i].Count()), "no write past a points buffer");
    if (e.wrapState != before[i].wrapState) {
      Check(e.wrapState == 1 || e.wrapState == 2, "wrapState only becomes 1 or 2");
    }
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
    out.buffers.push_back(buffers[i].Contents());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAgainstReference(data, size, &PostProcessContourWrap,
                              &quorbel::reference::PostProcessContourWrap, ReadCase, RunExport);
}
