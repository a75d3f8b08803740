// The caller's view of sizing the semantic-segmentation points: a 512 x 512 map letterboxed from
// a 1280 x 900 image, 8 blobs, maxContours 8. Four ways to give the call its room, each timed
// with the call:
//   callers_view_exact           the bare call on a buffer of exactly the right size
//   callers_view_wrapper         the C++ wrapper with its allocations (a new result every call)
//   callers_view_wrapper_reused  the C++ wrapper with one result reused from call to call
//   callers_view_bound_malloc    QuorbelSemanticSegPointsBound's room, malloc'ed and freed every
//   call callers_view_bound_zeroed    the same room as a std::vector, which zeroes it
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench_support.hpp"
#include "quorbel.hpp"

namespace {

constexpr int kMapSide = 512, kImageWidth = 1280, kImageHeight = 900, kContours = 8;
// 1280 x 900 scaled by 0.4 is 512 x 360, padded with 76 rows above and below.
constexpr int kContentTop = 76, kContentHeight = 360;

struct CallersViewWorkload {
  std::vector<float> map;
  MaskGeometry geometry{kMapSide,    kMapSide, kImageHeight,   kImageWidth,
                        0,           0,        kImageHeight,   kImageWidth,
                        kContentTop, 0,        kContentHeight, kMapSide};
  ContourAreaFilter filter{-1, -1, -1, -1, kContours};
  int32_t pointsNeeded = 0;

  CallersViewWorkload() : map(static_cast<size_t>(kMapSide) * kMapSide, 0.0f) {
    quorbel::bench::Rng rng(11);
    for (int b = 0; b < kContours; ++b) {
      // One blob in each cell of a 4 x 2 grid over the content, so that none touch.
      const int radius = rng.Between(40, 60);
      const int cx = 64 + 128 * (b % 4) + rng.Between(-4, 4);
      const int cy = kContentTop + 90 + 180 * (b / 4) + rng.Between(-4, 4);
      const float peak = 0.6f + 0.4f * rng.Between(0, 100) / 100.0f;
      for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
          const float d = std::hypot(float(x - cx), float(y - cy)) / radius;
          float& p = map[static_cast<size_t>(y) * kMapSide + x];
          p = std::max(p, peak * std::max(0.0f, 1.0f - d * d));
        }
      }
    }
    std::vector<int32_t> pointCounts(kContours);
    std::vector<float> scores(kContours);
    pointsNeeded = quorbel::PostProcessOneMaskForSemanticSegWithCapacity(
                       map, geometry, 0.5f, filter, pointCounts, {}, scores)
                       .pointsNeeded;
  }
};

const CallersViewWorkload& Data() {
  static const CallersViewWorkload data;
  return data;
}

void callers_view_exact(benchmark::State& state) {
  const CallersViewWorkload& w = Data();
  std::vector<int32_t> pointCounts(kContours), points(2 * static_cast<size_t>(w.pointsNeeded));
  std::vector<float> scores(kContours);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PostProcessOneMaskForSemanticSeg(w.map.data(), &w.geometry, 0.5f,
                                                              &w.filter, pointCounts.data(),
                                                              points.data(), scores.data()));
  }
  state.counters["points"] = w.pointsNeeded;
}

void callers_view_wrapper(benchmark::State& state) {
  const CallersViewWorkload& w = Data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorbel::PostProcessOneMaskForSemanticSeg(w.map, w.geometry, 0.5f, w.filter));
  }
}

void callers_view_wrapper_reused(benchmark::State& state) {
  const CallersViewWorkload& w = Data();
  quorbel::ScoredContours result;
  for (auto _ : state) {
    quorbel::PostProcessOneMaskForSemanticSeg(w.map, w.geometry, 0.5f, w.filter, result);
    benchmark::DoNotOptimize(result.contours.points.data());
  }
}

size_t BoundPoints(const CallersViewWorkload& w) {
  return static_cast<size_t>(QuorbelSemanticSegPointsBound(&w.geometry, &w.filter));
}

void callers_view_bound_malloc(benchmark::State& state) {
  const CallersViewWorkload& w = Data();
  const size_t bound = BoundPoints(w);
  std::vector<int32_t> pointCounts(kContours);
  std::vector<float> scores(kContours);
  for (auto _ : state) {
    auto* points = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t) * bound));
    if (points == nullptr) {
      throw std::bad_alloc();
    }
    benchmark::DoNotOptimize(PostProcessOneMaskForSemanticSeg(
        w.map.data(), &w.geometry, 0.5f, &w.filter, pointCounts.data(), points, scores.data()));
    std::free(points);
  }
  state.counters["bound_points"] = static_cast<double>(bound);
}

void callers_view_bound_zeroed(benchmark::State& state) {
  const CallersViewWorkload& w = Data();
  const size_t bound = BoundPoints(w);
  std::vector<int32_t> pointCounts(kContours);
  std::vector<float> scores(kContours);
  for (auto _ : state) {
    std::vector<int32_t> points(2 * bound);
    benchmark::DoNotOptimize(PostProcessOneMaskForSemanticSeg(w.map.data(), &w.geometry, 0.5f,
                                                              &w.filter, pointCounts.data(),
                                                              points.data(), scores.data()));
  }
}

}  // namespace

BENCHMARK(callers_view_exact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(callers_view_wrapper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(callers_view_wrapper_reused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(callers_view_bound_malloc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(callers_view_bound_zeroed)->Unit(benchmark::kMillisecond)->UseRealTime();
