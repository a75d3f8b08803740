// Shared pieces of the fuzzers: a decoder that turns the fuzzer's bytes into hostile but
// contract-keeping arguments, output buffers between guard zones, and checks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "support/guarded_array.hpp"

namespace quorbel::fuzz {

using test_support::GuardedArray;

// Aborts the run (libFuzzer then saves the input) with a message.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool condition, const char* what) {
  if (!condition) {
    Fail(what);
  }
}

// Reads the fuzzer's bytes front to back; once they run out every read yields zero.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  bool Flag() { return (Byte() & 1) != 0; }
  uint8_t RawFlagByte() { return Byte(); }

  int32_t Int32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = (value << 8) | Byte();
    }
    int32_t result;
    std::memcpy(&result, &value, sizeof(result));
    return result;
  }

  // A value in [low, high], both within a small range.
  int32_t Between(int32_t low, int32_t high) {
    const uint32_t span = static_cast<uint32_t>(int64_t{high} - low + 1);
    const uint32_t pick = (static_cast<uint32_t>(Byte()) << 8) | Byte();
    return static_cast<int32_t>(int64_t{low} + pick % span);
  }

  // Mostly `typical`, sometimes an extreme or arbitrary int32.
  int32_t Hostile(int32_t typicalLow, int32_t typicalHigh) {
    switch (Byte() % 16) {
      case 0:
        return 0;
      case 1:
        return -1;
      case 2:
        return std::numeric_limits<int32_t>::min();
      case 3:
        return std::numeric_limits<int32_t>::max();
      case 4:
        return Int32();
      default:
        return Between(typicalLow, typicalHigh);
    }
  }

  // A canvas side: small, or a value that makes the call fail fast (never a huge side whose
  // canvas a machine could actually allocate).
  int32_t Dimension(int32_t typicalMax) {
    switch (Byte() % 24) {
      case 0:
        return 0;
      case 1:
        return -1 - Between(0, 100);
      case 2:
        return std::numeric_limits<int32_t>::min();
      default:
        return Between(1, typicalMax);
    }
  }

  // A coordinate near a canvas of `extent` pixels, or far away: past the fixed-point limits of
  // polygon filling, or near the int32 limits.
  int32_t Coordinate(int32_t extent) {
    const int32_t bound = extent > 0 && extent < 4096 ? extent : 64;
    switch (Byte() % 32) {
      case 0:
        return 32768 + Between(-8, 8);
      case 1:
        return -32768 + Between(-8, 8);
      case 2:
        return std::numeric_limits<int32_t>::max() - Between(0, 2);
      case 3:
        return std::numeric_limits<int32_t>::min() + Between(0, 2);
      case 4:
        return Between(-70000, 70000) * 16;
      default:
        return Between(-4, bound + 4);
    }
  }

  // A probability: mostly in [0, 1], sometimes NaN, an infinity, negative or large.
  float Probability() {
    switch (Byte() % 32) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return std::numeric_limits<float>::infinity();
      case 2:
        return -std::numeric_limits<float>::infinity();
      case 3:
        return -static_cast<float>(Byte()) / 16.0f;
      case 4:
        return static_cast<float>(Byte()) * 1e30f;
      default:
        return static_cast<float>(Byte()) / 255.0f;
    }
  }

  bool Exhausted() const { return position_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// What limits the reference: cv::fillPoly walks every row a polygon spans, off the canvas too
// (about 6 ns a row), so a polygon reaching from the canvas towards an int32 limit takes seconds.
// Extreme coordinates are compared whenever every polygon the reference fills spans at most this
// many rows.
constexpr int64_t kReferenceRowSpan = int64_t{1} << 16;

// Rows from the lowest to the highest y of a contour's points (x, y pairs).
inline int64_t RowSpan(const int32_t* points, int64_t pointCount) {
  if (pointCount <= 0) {
    return 0;
  }
  int64_t top = points[1], bottom = points[1];
  for (int64_t k = 1; k < pointCount; ++k) {
    top = std::min<int64_t>(top, points[2 * k + 1]);
    bottom = std::max<int64_t>(bottom, points[2 * k + 1]);
  }
  return bottom - top;
}

// A flat contour set whose arrays match its counts, as the interface requires.
struct FlatContourSet {
  std::vector<int32_t> pointCounts;
  std::vector<int32_t> points;

  int32_t Count() const { return static_cast<int32_t>(pointCounts.size()); }
  const int32_t* Points() const { return points.empty() ? nullptr : points.data(); }
  const int32_t* Counts() const { return pointCounts.empty() ? nullptr : pointCounts.data(); }

  // The most rows any one contour spans (see kReferenceRowSpan).
  int64_t MaxRowSpan() const {
    int64_t span = 0;
    size_t first = 0;
    for (const int32_t count : pointCounts) {
      if (count > 0) {
        span = std::max(span, RowSpan(points.data() + 2 * first, count));
        first += static_cast<size_t>(count);
      }
    }
    return span;
  }
};

inline int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(sum, INT32_MIN), INT32_MAX));
}

// One contour: a random polygon (possibly self-intersecting), an axis-aligned rectangle, a
// rectangle nested in or touching the previous one, or a 0-, 1- or 2-point degenerate.
inline std::vector<int32_t> ReadContour(FuzzInput& in, int32_t width, int32_t height,
                                        int maxPoints) {
  std::vector<int32_t> points;
  const int kind = in.Byte() % 8;
  if (kind <= 2) {
    const int32_t left = in.Coordinate(width), top = in.Coordinate(height);
    const int32_t right = SaturatingAdd(left, in.Between(0, 24));
    const int32_t bottom = SaturatingAdd(top, in.Between(0, 24));
    points = {left, top, right, top, right, bottom, left, bottom};
  } else if (kind == 3) {
    const int n = in.Between(0, 2);
    for (int k = 0; k < n; ++k) {
      points.push_back(in.Coordinate(width));
      points.push_back(in.Coordinate(height));
    }
  } else {
    const int n = in.Between(3, maxPoints);
    for (int k = 0; k < n; ++k) {
      points.push_back(in.Coordinate(width));
      points.push_back(in.Coordinate(height));
    }
  }
  return points;
}

// A set of up to `maxContours` contours. Rarely one count is negative (the arrays then hold no
// points for it), which every export must refuse.
inline FlatContourSet ReadContourSet(FuzzInput& in, int32_t width, int32_t height, int maxContours,
                                     int maxPoints) {
  FlatContourSet set;
  const int count = in.Between(0, maxContours);
  for (int i = 0; i < count; ++i) {
    if (in.Byte() == 0xFF) {
      set.pointCounts.push_back(-1 - in.Between(0, 3));
      continue;
    }
    const std::vector<int32_t> contour = ReadContour(in, width, height, maxPoints);
    set.pointCounts.push_back(static_cast<int32_t>(contour.size() / 2));
    set.points.insert(set.points.end(), contour.begin(), contour.end());
  }
  return set;
}

// A header bound as a buffer size.
inline size_t Room(uint64_t bound) {
  Check(bound <= (uint64_t{1} << 32), "a bound the fuzzer can allocate");
  return static_cast<size_t>(bound);
}

// One fuzz input: decodes a case, runs it through the library and, when `referenceCanRun` says
// the reference can run it in reasonable time, through the reference too; both must give the
// same outcome, every output byte included.
template <typename Export, typename ReadCaseFn, typename RunFn, typename CanRunFn>
int FuzzAgainstReference(const uint8_t* data, size_t size, Export library, Export reference,
                         ReadCaseFn readCase, RunFn run, CanRunFn referenceCanRun) {
  FuzzInput in(data, size);
  const auto c = readCase(in);
  const auto outcome = run(library, c);
  if (referenceCanRun(c)) {
    Check(outcome == run(reference, c), "library and reference differ");
  }
  return 0;
}

inline bool InsideCanvas(const int32_t* points, int64_t count, int32_t width, int32_t height) {
  for (int64_t k = 0; k < count; ++k) {
    const int32_t x = points[2 * k], y = points[2 * k + 1];
    if (x < 0 || y < 0 || x >= width || y >= height) {
      return false;
    }
  }
  return true;
}

}  // namespace quorbel::fuzz
