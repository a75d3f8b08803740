#include "contour_exchange/caller_ranges.hpp"

namespace quorbel {

CallerRange PointRange(const int32_t* points, int64_t pointCount, int64_t owner) {
  return RangeOf(points, pointCount > 0 ? 2 * pointCount : 0, owner);
}

int64_t TotalPointCount(const int32_t* pointCounts, int32_t contourCount) {
  int64_t total = 0;
  for (int32_t i = 0; i < contourCount; ++i) {
    total += pointCounts[i] > 0 ? pointCounts[i] : 0;
  }
  return total;
}

bool RangesOverlap(const CallerRange& a, const CallerRange& b) {
  if (a.bytes == 0 || b.bytes == 0 || (a.owner >= 0 && a.owner == b.owner)) {
    return false;
  }
  // Compared as ends past the start, so a range reaching the top of the address space counts.
  return a.begin - b.begin < b.bytes || b.begin - a.begin < a.bytes;
}

bool OutputsSeparate(const std::vector<CallerRange>& inputs,
                     const std::vector<CallerRange>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const CallerRange& input : inputs) {
      if (RangesOverlap(outputs[i], input)) {
        return false;
      }
    }
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (RangesOverlap(outputs[i], outputs[j])) {
        return false;
      }
    }
  }
  return true;
}

void RequireSeparateOutputs(const std::vector<CallerRange>& inputs,
                            const std::vector<CallerRange>& outputs) {
  if (!OutputsSeparate(inputs, outputs)) {
    throw OverlappingArgumentsError();
  }
}

}  // namespace quorbel
