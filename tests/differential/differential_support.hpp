// Seeded, platform-independent case generation for the differential tests, which run the library
// and the reference on the same inputs and compare every output byte.
//
// QUORBEL_DIFFERENTIAL_CASES sets the number of cases per test (the suite's default is small) and
// QUORBEL_DIFFERENTIAL_SEED the first seed, so a long run from the command line is
//   QUORBEL_DIFFERENTIAL_CASES=20000 build/release/tests/quorbel_differential_tests
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/guarded_array.hpp"

namespace quorbel::differential {

using test_support::GuardedArray;

inline int64_t EnvironmentNumber(const char* name, int64_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoll(value, nullptr, 10) : fallback;
}

inline int CaseCount(int suiteDefault) {
  return static_cast<int>(EnvironmentNumber("QUORBEL_DIFFERENTIAL_CASES", suiteDefault));
}

inline uint32_t FirstSeed() {
  return static_cast<uint32_t>(EnvironmentNumber("QUORBEL_DIFFERENTIAL_SEED", 1));
}

// std::mt19937 is fully specified; the distributions of <random> are not, so ranges are drawn
// here to give the same cases on every platform.
class Rng {
 public:
  explicit Rng(uint32_t seed) : engine_(seed) {}

  // A value in [low, high].
  int32_t Between(int32_t low, int32_t high) {
    const uint64_t span = static_cast<uint64_t>(int64_t{high} - low) + 1;
    return static_cast<int32_t>(low + static_cast<int64_t>(engine_() % span));
  }
  bool Chance(int percent) { return Between(0, 99) < percent; }
  float Unit() { return static_cast<float>(engine_() >> 8) / 16777216.0f; }

 private:
  std::mt19937 engine_;
};

struct FlatSet {
  std::vector<int32_t> pointCounts;
  std::vector<int32_t> points;

  int32_t Count() const { return static_cast<int32_t>(pointCounts.size()); }
  const int32_t* Points() const { return points.empty() ? nullptr : points.data(); }
  const int32_t* Counts() const { return pointCounts.empty() ? nullptr : pointCounts.data(); }
  void Add(const std::vector<int32_t>& contour) {
    pointCounts.push_back(static_cast<int32_t>(contour.size() / 2));
    points.insert(points.end(), contour.begin(), contour.end());
  }
};

inline std::vector<int32_t> Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {left, top, right, top, right, bottom, left, bottom};
}

// A contour on or near a width x height canvas: a rectangle, a rectangle nested in or touching
// `near` (when given), a star-like or random (often self-intersecting) polygon, or a 0-, 1- or
// 2-point degenerate. Some reach off the canvas.
inline std::vector<int32_t> RandomContour(Rng& rng, int32_t width, int32_t height,
                                          const std::vector<int32_t>* near = nullptr) {
  const int32_t margin = 6;
  auto x = [&] { return rng.Between(-margin, width + margin); };
  auto y = [&] { return rng.Between(-margin, height + margin); };
  const int kind = rng.Between(0, 9);
  if (kind <= 2) {
    const int32_t left = x(), top = y();
    return Rectangle(left, top, left + rng.Between(0, std::max(2, width / 3)),
                     top + rng.Between(0, std::max(2, height / 3)));
  }
  if (kind == 3 && near != nullptr && near->size() >= 8) {
    // Inside, touching or straddling the first rectangle-like contour.
    const int32_t left = (*near)[0] + rng.Between(-1, 4), top = (*near)[1] + rng.Between(-1, 4);
    return Rectangle(left, top, left + rng.Between(0, 12), top + rng.Between(0, 12));
  }
  if (kind == 4) {
    std::vector<int32_t> points;
    const int n = rng.Between(0, 2);
    for (int k = 0; k < n; ++k) {
      points.push_back(x());
      points.push_back(y());
    }
    return points;
  }
  if (kind <= 6) {
    // A star-like polygon around a centre: simple when the angles are sorted.
    const int32_t cx = x(), cy = y(), radius = rng.Between(2, std::max(3, width / 3));
    const int n = rng.Between(3, 16);
    std::vector<int32_t> points;
    for (int k = 0; k < n; ++k) {
      const double angle = 6.283185307179586 * k / n;
      const double r = radius * (0.4 + 0.6 * rng.Unit());
      points.push_back(cx + static_cast<int32_t>(r * std::cos(angle)));
      points.push_back(cy + static_cast<int32_t>(r * std::sin(angle)));
    }
    return points;
  }
  std::vector<int32_t> points;
  const int n = rng.Between(3, 12);
  for (int k = 0; k < n; ++k) {
    points.push_back(x());
    points.push_back(y());
  }
  return points;
}

inline FlatSet RandomContourSet(Rng& rng, int32_t width, int32_t height, int maxContours) {
  FlatSet set;
  const int n = rng.Between(0, maxContours);
  std::vector<int32_t> first;
  for (int i = 0; i < n; ++i) {
    std::vector<int32_t> contour =
        RandomContour(rng, width, height, first.empty() ? nullptr : &first);
    if (first.empty() && contour.size() >= 8) {
      first = contour;
    }
    set.Add(contour);
  }
  return set;
}

// A canvas side: mostly small, sometimes a single pixel, sometimes a few hundred.
inline int32_t RandomSide(Rng& rng) {
  const int kind = rng.Between(0, 9);
  if (kind == 0) {
    return rng.Between(1, 3);
  }
  if (kind == 1) {
    return rng.Between(100, 300);
  }
  return rng.Between(4, 64);
}

}  // namespace quorbel::differential
