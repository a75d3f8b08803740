#include "contour_exchange/caller_ranges.hpp"

#include <algorithm>

namespace quorbel {
namespace {

// A non-empty range as [begin, end), with its owner and whether the call writes it.
struct Extent {
  uint64_t begin;
  uint64_t end;
  int64_t owner;
  bool output;
};

bool SameOwner(int64_t a, int64_t b) {
  return a >= 0 && a == b;
}

// Of the ranges added so far, the furthest end and the furthest end of another owner, so that
// "does a range of another owner than o reach past x" is answered in constant time.
class FurthestEnds {
 public:
  void Add(uint64_t end, int64_t owner) {
    if (end > first_.end) {
      if (!SameOwner(owner, first_.owner)) {
        second_ = first_;
      }
      first_ = {end, owner};
    } else if (!SameOwner(owner, first_.owner) && end > second_.end) {
      second_ = {end, owner};
    }
  }

  bool OtherOwnerReachesPast(uint64_t at, int64_t owner) const {
    return (SameOwner(owner, first_.owner) ? second_.end : first_.end) > at;
  }

 private:
  struct End {
    uint64_t end = 0;
    int64_t owner = -1;
  };
  End first_, second_;
};

}  // namespace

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

// One sweep in address order: a range clashes with an earlier one exactly when an earlier range
// of another owner ends past its start, and that earlier range is an output, or it is one.
bool OutputsSeparate(const std::vector<CallerRange>& inputs,
                     const std::vector<CallerRange>& outputs) {
  std::vector<Extent> extents;
  extents.reserve(inputs.size() + outputs.size());
  for (const auto* ranges : {&inputs, &outputs}) {
    for (const CallerRange& range : *ranges) {
      if (range.bytes != 0) {
        extents.push_back(
            {range.begin, range.begin + range.bytes, range.owner, ranges == &outputs});
      }
    }
  }
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  FurthestEnds anyRange, outputRange;
  for (const Extent& extent : extents) {
    const FurthestEnds& clashing = extent.output ? anyRange : outputRange;
    if (clashing.OtherOwnerReachesPast(extent.begin, extent.owner)) {
      return false;
    }
    anyRange.Add(extent.end, extent.owner);
    if (extent.output) {
      outputRange.Add(extent.end, extent.owner);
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
