// The exported entry point of the contour wrap.
#include <stdexcept>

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

}  // namespace

extern "C" QUORBEL_API bool PostProcessContourWrap(ContourWrapEntry* contours, int32_t contourCount,
                                                   int32_t height, int32_t width) {
  return RunGuarded([&] {
    RequireArray(contours, contourCount, "contours");
    const ContourList copies = CopyEntryContours(contours, contourCount);
    EntryWriter writer(contours);
    contour_wrap::WrapContours(copies, height, width, writer);
    return true;
  });
}
