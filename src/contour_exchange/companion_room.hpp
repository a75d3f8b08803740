// The tail that the ...WithCapacity companions share: the room a call was given for each of its
// point buffers, the points each buffer needs, and the one rule by which they are compared and
// reported.
#pragma once

#include <cstdint>
#include <vector>

namespace quorbel {

// The points a call writes into each of its point buffers, in buffer order.
using PointNeeds = std::vector<int64_t>;

// `count` capacities of a companion's point buffers, and its `count` entries of pointsNeeded.
class CompanionRoom {
 public:
  // Made before the pass: a null array with entries to hold or a negative capacity raises, so
  // such a call writes nothing.
  CompanionRoom(const int32_t* capacities, int32_t* pointsNeeded, int32_t count);

  // Whether every need fits its buffer. A need that no int32 holds fits none.
  bool Fits(const PointNeeds& needs) const;

  // The tail after the pass. A need beyond INT32_MAX, which pointsNeeded cannot report, raises
  // std::length_error with nothing written, as a need beyond every capacity writes nothing else.
  // Otherwise requireApart(fits) refuses outputs that overlap (the point buffers as far as they
  // are written: not at all unless every need fits), the needs are reported, and writeBack() runs
  // when they all fit; the result says whether it ran.
  template <typename RequireApart, typename WriteBack>
  bool Finish(const PointNeeds& needs, RequireApart&& requireApart, WriteBack&& writeBack) const {
    RequireCountable(needs);
    const bool fits = Fits(needs);
    requireApart(fits);
    Report(needs);
    if (fits) {
      writeBack();
    }
    return fits;
  }

 private:
  void RequireCountable(const PointNeeds& needs) const;
  void Report(const PointNeeds& needs) const;

  const int32_t* capacities_;
  int32_t* pointsNeeded_;
  int32_t count_;
};

}  // namespace quorbel
