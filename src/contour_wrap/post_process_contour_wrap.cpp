// The exported entry points of the contour wrap: the original, whose replacing outlines have no
// capacity, and its companion, which takes one per entry. Both keep what the same pass leaves in
// each entry and write it back once it is over.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "contour_exchange/caller_ranges.hpp"
#include "contour_exchange/companion_room.hpp"
#include "contour_exchange/flat_contour_set.hpp"
#include "contour_exchange/guard.hpp"
#include "contour_wrap/contour_wrap.hpp"
#include "quorbel.h"

using namespace quorbel;

namespace {

// Copies every entry's points before anything is written, so a negative count or a missing
// buffer fails the call with every entry untouched. An entry without points is not read.
ContourList CopyEntryContours(const ContourWrapEntry* contours, int32_t contourCount) {
  if (contourCount < 0) {
    throw std::length_error("negative contour count");
  }
  ContourList copies;
  copies.reserve(static_cast<size_t>(contourCount));
  for (int32_t i = 0; i < contourCount; ++i) {
    copies.push_back(ReadContour(contours[i].points, 0, contours[i].pointCount));
  }
  return copies;
}

// Writes the results into the caller's entries: the one place this export writes. Its writes
// have passed the overlap check, so they touch no byte that another of them or an input holds.
void WriteEntries(ContourWrapEntry* contours, const contour_wrap::WrapResults& results) {
  const std::vector<contour_wrap::WrapResults::Entry>& entries = results.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const contour_wrap::WrapResults::Entry& result = entries[i];
    ContourWrapEntry& entry = contours[i];
    if (!result.points.empty()) {
      CopyContourPoints(result.points, entry.points);
    }
    if (result.wrapState) {
      entry.wrapState = *result.wrapState;
    }
    if (result.pointCount) {
      entry.pointCount = *result.pointCount;
    }
  }
}

// Whether the wrap's outputs stay apart from its inputs and from one another: the entries and
// the points each replaced buffer receives (`written`), a companion's pointsNeeded, against every
// entry's points as read and a companion's capacities. An entry's buffer is read and rewritten in
// place, so its own two ranges may overlap.
bool WrapOutputsSeparate(const ContourWrapEntry* contours, int32_t contourCount,
                         const std::vector<int64_t>& written,
                         const int32_t* pointCapacities = nullptr,
                         const int32_t* pointsNeeded = nullptr) {
  std::vector<CallerRange> inputs = {RangeOf(pointCapacities, contourCount)};
  std::vector<CallerRange> outputs = {RangeOf(contours, contourCount),
                                      RangeOf(pointsNeeded, contourCount)};
  for (int32_t i = 0; i < contourCount; ++i) {
    inputs.push_back(PointRange(contours[i].points, contours[i].pointCount, i));
    outputs.push_back(PointRange(contours[i].points, written[static_cast<size_t>(i)], i));
  }
  return OutputsSeparate(inputs, outputs);
}

// The wrap pass over the entries' copies. When it fails, the results it reached are written
// before the failure is passed on, as a pass writing as it goes would have left them, but only
// when they pass the overlap check of a call that succeeds and, with capacities, all fit.
contour_wrap::WrapResults RunWrapPass(ContourWrapEntry* contours, const ContourList& copies,
                                      int32_t height, int32_t width,
                                      const CompanionRoom* room = nullptr,
                                      const int32_t* pointCapacities = nullptr,
                                      const int32_t* pointsNeeded = nullptr) {
  const auto count = static_cast<int32_t>(copies.size());
  contour_wrap::WrapResults results(count);
  try {
    contour_wrap::WrapContours(copies, height, width, results);
  } catch (...) {
    const std::vector<int64_t> written = results.PointsWritten();
    if ((room == nullptr || room->Fits(written)) &&
        WrapOutputsSeparate(contours, count, written, pointCapacities, pointsNeeded)) {
      WriteEntries(contours, results);
    }
    throw;
  }
  return results;
}

}  // namespace

extern "C" QUORBEL_API bool PostProcessContourWrap(ContourWrapEntry* contours, int32_t contourCount,
                                                   int32_t height, int32_t width) {
  return RunGuarded([&] {
    RequireArray(contours, contourCount, "contours");
    const ContourList copies = CopyEntryContours(contours, contourCount);
    const contour_wrap::WrapResults results = RunWrapPass(contours, copies, height, width);
    if (!WrapOutputsSeparate(contours, contourCount, results.PointsWritten())) {
      throw OverlappingArgumentsError();
    }
    WriteEntries(contours, results);
    return true;
  });
}

extern "C" QUORBEL_API bool PostProcessContourWrapWithCapacity(ContourWrapEntry* contours,
                                                               int32_t contourCount, int32_t height,
                                                               int32_t width,
                                                               const int32_t* pointCapacities,
                                                               int32_t* pointsNeeded) {
  return RunGuarded([&] {
    const CompanionRoom room(pointCapacities, pointsNeeded, contourCount);
    RequireArray(contours, contourCount, "contours");
    const ContourList copies = CopyEntryContours(contours, contourCount);
    const contour_wrap::WrapResults results =
        RunWrapPass(contours, copies, height, width, &room, pointCapacities, pointsNeeded);
    const std::vector<int64_t> written = results.PointsWritten();
    return room.Finish(
        written,
        [&](bool fits) {
          if (!WrapOutputsSeparate(contours, contourCount,
                                   fits ? written : std::vector<int64_t>(written.size(), 0),
                                   pointCapacities, pointsNeeded)) {
            throw OverlappingArgumentsError();
          }
        },
        [&] { WriteEntries(contours, results); });
  });
}
