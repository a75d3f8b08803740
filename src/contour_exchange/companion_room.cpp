/*
 * Validates the capacities once at construction, then compares and reports 64-bit needs, whose
 * vector must hold at least count_ entries because the indexing is unchecked.
 */
#include "contour_exchange/companion_room.hpp"

#include <stdexcept>

#include "contour_exchange/guard.hpp"

namespace quorbel {

// Both arrays are kept by pointer, so they must outlive this object.
CompanionRoom::CompanionRoom(const int32_t* capacities, int32_t* pointsNeeded, int32_t count)
    : capacities_(capacities), pointsNeeded_(pointsNeeded), count_(count) {
  RequireArray(pointsNeeded, count, "pointsNeeded");
  RequireArray(capacities, count, "pointCapacities");
  for (int32_t i = 0; i < count; ++i) {
    RequireCapacity(capacities[i]);
  }
}

bool CompanionRoom::Fits(const PointNeeds& needs) const {
  for (int32_t i = 0; i < count_; ++i) {
    // Compared in 64 bits, so a need of 3000000000 exceeds even a capacity of 2147483647.
    if (needs[static_cast<size_t>(i)] > capacities_[i]) {
      return false;
    }
  }
  return true;
}

void CompanionRoom::RequireCountable(const PointNeeds& needs) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (!FitsInterfaceCount(needs[static_cast<size_t>(i)])) {
      throw std::length_error("more points than an int32 counts");
    }
  }
}

void CompanionRoom::Report(const PointNeeds& needs) const {
  for (int32_t i = 0; i < count_; ++i) {
    // Finish runs RequireCountable first, which keeps needs above INT32_MAX from reaching this
    // narrowing.
    pointsNeeded_[i] = static_cast<int32_t>(needs[static_cast<size_t>(i)]);
  }
}

}  // namespace quorbel
