// The memory ranges a call reads and writes in caller memory, and the refusal of calls whose
// outputs overlap an input or another output.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace quorbel {

// Raised when an output range overlaps an input range or another output range.
class OverlappingArgumentsError : public std::invalid_argument {
 public:
  OverlappingArgumentsError() : std::invalid_argument("overlapping arguments") {}
};

// `bytes` bytes of caller memory from `begin`. Ranges with the same non-negative `owner` may
// overlap one another: the points of one wrap entry are read and then rewritten in place.
struct CallerRange {
  uintptr_t begin = 0;
  uint64_t bytes = 0;
  int64_t owner = -1;
};

// The range of `count` elements from `array`; empty for a null array or a count of 0 or less.
template <typename T>
CallerRange RangeOf(const T* array, int64_t count, int64_t owner = -1) {
  if (array == nullptr || count <= 0) {
    return CallerRange{};
  }
  const auto begin = reinterpret_cast<uintptr_t>(array);
  // Counts beyond the address space end at its top.
  const uint64_t room = UINTPTR_MAX - begin;
  const auto elements = static_cast<uint64_t>(count);
  return CallerRange{begin, elements > room / sizeof(T) ? room : elements * sizeof(T), owner};
}

// The range of `pointCount` points (two int32 each) from `points`.
CallerRange PointRange(const int32_t* points, int64_t pointCount, int64_t owner = -1);

// The points of a flat contour set: the sum of its point counts, negative ones left out (a call
// with one fails anyway). A negative contourCount has none.
int64_t TotalPointCount(const int32_t* pointCounts, int32_t contourCount);

// Whether no output shares a byte with an input or another output. Inputs may overlap one
// another (they are only read), ranges of one owner never clash, and an empty range shares no
// byte. Takes O(n log n) for n ranges.
bool OutputsSeparate(const std::vector<CallerRange>& inputs,
                     const std::vector<CallerRange>& outputs);

// Raises OverlappingArgumentsError unless OutputsSeparate.
void RequireSeparateOutputs(const std::vector<CallerRange>& inputs,
                            const std::vector<CallerRange>& outputs);

}  // namespace quorbel
