// The exported entry points of the contour wrap: the original, whose replacing outlines have no
// capacity, and its companion, which takes one per entry. Both record the same pass and write its
// results back once it is over.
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

// Writes the wrap results into the caller's entries: the one place this export writes.
class EntryWriter final : public contour_wrap::WrapResultSink {
 public:
  explicit EntryWriter(ContourWrapEntry* contours) : contours_(contours) {}

  void MarkAbsorbed(int32_t index) override {
    contours_[index].wrapState = 1;
    contours_[index].pointCount = 0;
  }

  void MarkWrapping(int32_t index) override { contours_[index].wrapState = 2; }

  void ReplacePoints(int32_t index, const Contour& outline) override {
    ContourWrapEntry& entry = contours_[index];
    CopyContourPoints(outline, entry.points);
    entry.pointCount = static_cast<int32_t>(outline.size());
  }

 private:
  ContourWrapEntry* contours_;
};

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

// The wrap pass over the entries' copies, recorded. When it fails, the results it reached are
// written before the failure is passed on, as a pass writing as it goes would have left them;
// with a companion's room, only when they all fit.
contour_wrap::RecordedWrapResults RecordWrapPass(ContourWrapEntry* contours,
                                                 const ContourList& copies, int32_t height,
                                                 int32_t width,
                                                 const CompanionRoom* room = nullptr) {
  contour_wrap::RecordedWrapResults recorded;
  try {
    contour_wrap::WrapContours(copies, height, width, recorded);
  } catch (...) {
    const auto count = static_cast<int32_t>(copies.size());
    if (room == nullptr || room->Fits(recorded.PointsWritten(count))) {
      EntryWriter writer(contours);
      recorded.ReplayInto(writer);
    }
    throw;
  }
  return recorded;
}

}  // namespace

extern "C" QUORBEL_API bool PostProcessContourWrap(ContourWrapEntry* contours, int32_t contourCount,
                                                   int32_t height, int32_t width) {
  return RunGuarded([&] {
    RequireArray(contours, contourCount, "contours");
    const ContourList copies = CopyEntryContours(contours, contourCount);
    const contour_wrap::RecordedWrapResults recorded =
        RecordWrapPass(contours, copies, height, width);
    if (!WrapOutputsSeparate(contours, contourCount, recorded.PointsWritten(contourCount))) {
      throw OverlappingArgumentsError();
    }
    EntryWriter writer(contours);
    recorded.ReplayInto(writer);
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
    const contour_wrap::RecordedWrapResults recorded =
        RecordWrapPass(contours, copies, height, width, &room);
    const std::vector<int64_t> written = recorded.PointsWritten(contourCount);
    return room.Finish(
        written,
        [&](bool fits) {
          if (!WrapOutputsSeparate(contours, contourCount,
                                   fits ? written : std::vector<int64_t>(written.size(), 0),
                                   pointCapacities, pointsNeeded)) {
            throw OverlappingArgumentsError();
          }
        },
        [&] {
          EntryWriter writer(contours);
          recorded.ReplayInto(writer);
        });
  });
}
