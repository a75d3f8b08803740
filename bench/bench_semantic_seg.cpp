// The semantic-segmentation pass: a 512 x 512 map with 40 blobs mapped into a 2048 x 2048 image,
// and the workloads of past cliffs beside their twins without the trigger.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bench_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"
#include "semantic_seg_floor.hpp"

namespace {

struct SemanticSegWorkload {
  static constexpr int kMapSide = 512, kImageSide = 2048, kMaxContours = 64;
  std::vector<float> map;
  MaskGeometry geometry{kMapSide,   kMapSide,   kImageSide, kImageSide, 0,        0,
                        kImageSide, kImageSide, 0,          0,          kMapSide, kMapSide};
  ContourAreaFilter filter{-1, -1, -1, -1, kMaxContours};

  SemanticSegWorkload() : map(static_cast<size_t>(kMapSide) * kMapSide, 0.0f) {
    quorbel::bench::Rng rng(7);
    for (int b = 0; b < 40; ++b) {
      const float cx = rng.Between(0, kMapSide - 1), cy = rng.Between(0, kMapSide - 1);
      const float radius = rng.Between(3, 40);
      const float peak = 0.6f + 0.4f * rng.Between(0, 100) / 100.0f;
      for (int y = std::max(0, int(cy - radius)); y < std::min(kMapSide, int(cy + radius) + 1);
           ++y) {
        for (int x = std::max(0, int(cx - radius)); x < std::min(kMapSide, int(cx + radius) + 1);
             ++x) {
          const float d = std::hypot(x - cx, y - cy) / radius;
          float& p = map[static_cast<size_t>(y) * kMapSide + x];
          p = std::max(p, peak * std::max(0.0f, 1.0f - d * d));
        }
      }
    }
  }
};

const SemanticSegWorkload& Data() {
  static const SemanticSegWorkload data;
  return data;
}

template <typename Export>
void RunSemanticSeg(benchmark::State& state, Export fn) {
  const SemanticSegWorkload& w = Data();
  std::vector<int32_t> pointCounts(SemanticSegWorkload::kMaxContours);
  std::vector<float> scores(SemanticSegWorkload::kMaxContours);
  std::vector<int32_t> points(2 * 4 * 1024 * 1024);
  const quorbel::bench::MinorFaultCount faults;
  for (auto _ : state) {
    const bool ok = fn(w.map.data(), &w.geometry, 0.5f, &w.filter, pointCounts.data(),
                       points.data(), scores.data());
    benchmark::DoNotOptimize(ok);
  }
  // Pages faulted in per call: working memory the allocator gave back between calls.
  state.counters["faults"] = benchmark::Counter(faults.Count(), benchmark::Counter::kAvgIterations);
}

void semantic_seg_reference(benchmark::State& state) {
  RunSemanticSeg(state, &quorbel::reference::PostProcessOneMaskForSemanticSeg);
}
void semantic_seg_library(benchmark::State& state) {
  RunSemanticSeg(state, &PostProcessOneMaskForSemanticSeg);
}
// The sizing companion asked with no room (it runs the whole pass and reports the room), and
// with exactly the room it reports: the two calls of a caller that sizes exactly.
void RunCompanion(benchmark::State& state, bool exactRoom) {
  const SemanticSegWorkload& w = Data();
  std::vector<int32_t> pointCounts(SemanticSegWorkload::kMaxContours);
  std::vector<float> scores(SemanticSegWorkload::kMaxContours);
  int32_t needed = 0;
  PostProcessOneMaskForSemanticSegWithCapacity(w.map.data(), &w.geometry, 0.5f, &w.filter,
                                               pointCounts.data(), nullptr, 0, scores.data(),
                                               &needed);
  std::vector<int32_t> points(2 * static_cast<size_t>(needed));
  const int32_t capacity = exactRoom ? needed : 0;
  for (auto _ : state) {
    const bool ok = PostProcessOneMaskForSemanticSegWithCapacity(
        w.map.data(), &w.geometry, 0.5f, &w.filter, pointCounts.data(), points.data(), capacity,
        scores.data(), &needed);
    benchmark::DoNotOptimize(ok);
  }
}
void semantic_seg_short_room_library(benchmark::State& state) {
  RunCompanion(state, false);
}
void semantic_seg_exact_room_library(benchmark::State& state) {
  RunCompanion(state, true);
}
// What no implementation can avoid: one read of the map and one fill of each accepted region.
void semantic_seg_floor(benchmark::State& state) {
  const SemanticSegWorkload& w = Data();
  quorbel::bench::RunSemanticSegFloor(state, w.map.data(), w.geometry, 0.5f, w.filter);
}
void threads_semantic_seg(benchmark::State& state) {
  RunSemanticSeg(state, &PostProcessOneMaskForSemanticSeg);
  state.SetItemsProcessed(state.iterations());
}

// Workloads that once fell off a cliff, each beside a twin of the same size without the trigger.
// The map is mapped one to one into an image of its size, and every region is accepted.
struct PatternWorkload {
  int side = 0;
  std::vector<float> map;
  MaskGeometry geometry{};
  ContourAreaFilter filter{-1, -1, -1, -1, 0};

  template <typename Pattern>
  PatternWorkload(int mapSide, Pattern inRegion)
      : side(mapSide), map(static_cast<size_t>(mapSide) * mapSide, 0.0f) {
    geometry = MaskGeometry{side, side, side, side, 0, 0, side, side, 0, 0, side, side};
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        map[static_cast<size_t>(y) * side + x] = inRegion(x, y) ? 0.75f : 0.25f;
      }
    }
  }
};

// Isolated pixels on every other row and column: 128^2 regions of one pixel on a 512^2 map.
PatternWorkload IsolatedPixels(bool nanInCorner) {
  PatternWorkload w(512, [](int x, int y) { return x % 2 == 1 && y % 2 == 1; });
  if (nanInCorner) {
    w.map.front() = std::numeric_limits<float>::quiet_NaN();
  }
  return w;
}

// Stripes two pixels thick with a period of 64 pixels, along the anti-diagonal or along the rows:
// the same pixel count, but each diagonal stripe's bounding box is a square up to the map's size.
PatternWorkload Stripes(int side, bool diagonal) {
  return PatternWorkload(
      side, [diagonal](int x, int y) { return (diagonal ? (x + y) % 64 : y % 64) < 2; });
}

// Sized once with the companion, so that every region fits: the points, counts and scores.
template <typename Export>
void RunPattern(benchmark::State& state, const PatternWorkload& w, Export fn) {
  ContourAreaFilter filter = w.filter;
  filter.maxContours = w.side * w.side;
  int32_t needed = 0;
  std::vector<int32_t> pointCounts(static_cast<size_t>(filter.maxContours));
  std::vector<float> scores(pointCounts.size());
  PostProcessOneMaskForSemanticSegWithCapacity(w.map.data(), &w.geometry, 0.5f, &filter,
                                               pointCounts.data(), nullptr, 0, scores.data(),
                                               &needed);
  std::vector<int32_t> points(2 * static_cast<size_t>(std::max(1, needed)));
  const quorbel::bench::MinorFaultCount faults;
  for (auto _ : state) {
    const bool ok = fn(w.map.data(), &w.geometry, 0.5f, &filter, pointCounts.data(), points.data(),
                       scores.data());
    benchmark::DoNotOptimize(ok);
  }
  state.counters["faults"] = benchmark::Counter(faults.Count(), benchmark::Counter::kAvgIterations);
}

const PatternWorkload& IsolatedPixelsData(bool nanInCorner) {
  static const PatternWorkload finite = IsolatedPixels(false), nan = IsolatedPixels(true);
  return nanInCorner ? nan : finite;
}
const PatternWorkload& StripesData(int side, bool diagonal) {
  static const PatternWorkload rows2048 = Stripes(2048, false), diagonal2048 = Stripes(2048, true);
  static const PatternWorkload rows4096 = Stripes(4096, false), diagonal4096 = Stripes(4096, true);
  if (side == 2048) {
    return diagonal ? diagonal2048 : rows2048;
  }
  return diagonal ? diagonal4096 : rows4096;
}

void semantic_seg_isolated_pixels_library(benchmark::State& state) {
  RunPattern(state, IsolatedPixelsData(false), &PostProcessOneMaskForSemanticSeg);
}
void semantic_seg_isolated_pixels_nan_corner_library(benchmark::State& state) {
  RunPattern(state, IsolatedPixelsData(true), &PostProcessOneMaskForSemanticSeg);
}
void semantic_seg_isolated_pixels_nan_corner_reference(benchmark::State& state) {
  RunPattern(state, IsolatedPixelsData(true),
             &quorbel::reference::PostProcessOneMaskForSemanticSeg);
}
void semantic_seg_row_stripes_library(benchmark::State& state) {
  RunPattern(state, StripesData(static_cast<int>(state.range(0)), false),
             &PostProcessOneMaskForSemanticSeg);
}
void semantic_seg_diagonal_stripes_library(benchmark::State& state) {
  RunPattern(state, StripesData(static_cast<int>(state.range(0)), true),
             &PostProcessOneMaskForSemanticSeg);
}
void semantic_seg_diagonal_stripes_reference(benchmark::State& state) {
  RunPattern(state, StripesData(static_cast<int>(state.range(0)), true),
             &quorbel::reference::PostProcessOneMaskForSemanticSeg);
}

}  // namespace

BENCHMARK(semantic_seg_isolated_pixels_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(semantic_seg_isolated_pixels_nan_corner_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(semantic_seg_isolated_pixels_nan_corner_reference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(semantic_seg_row_stripes_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(2048)
    ->Arg(4096);
BENCHMARK(semantic_seg_diagonal_stripes_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(2048)
    ->Arg(4096);
BENCHMARK(semantic_seg_diagonal_stripes_reference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Arg(2048)
    ->Arg(4096);
BENCHMARK(semantic_seg_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(semantic_seg_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(semantic_seg_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(semantic_seg_short_room_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(semantic_seg_exact_room_library)->Unit(benchmark::kMillisecond)->UseRealTime();
QUORBEL_THREAD_SCALING_BENCHMARK(threads_semantic_seg);

namespace {

// A 1024 x 64 map whose region is two rows of 40 pixels, mapped onto an image of 2^29 pixels one
// column wide: the region is a column of 2^19 + 1 pixels with an outline of 2^20 points. Its twin
// is the transpose: the transposed map onto an image 2^29 pixels wide and one high, where the
// region is a row of the same pixels with an outline of the same length.
void RunNarrowImageSegmentation(benchmark::State& state, bool transposed) {
  constexpr int32_t kLong = 1024, kShort = 64, kImageLong = 1 << 29;
  const int32_t mapHeight = transposed ? kShort : kLong, mapWidth = transposed ? kLong : kShort;
  std::vector<float> map(static_cast<size_t>(kLong) * kShort, 0.0f);
  for (int along = 10; along < 12; ++along) {
    for (int across = 0; across < 40; ++across) {
      const int y = transposed ? across : along, x = transposed ? along : across;
      map[static_cast<size_t>(y) * static_cast<size_t>(mapWidth) + static_cast<size_t>(x)] = 0.9f;
    }
  }
  const int32_t imageHeight = transposed ? 1 : kImageLong, imageWidth = transposed ? kImageLong : 1;
  const MaskGeometry geometry{mapHeight, mapWidth, imageHeight, imageWidth,
                              0,         0,        imageHeight, imageWidth,
                              0,         0,        mapHeight,   mapWidth};
  const ContourAreaFilter filter{0, 1 << 30, 0, 2147483647, 8};
  std::vector<int32_t> pointCounts(8), points(size_t{1} << 22);
  std::vector<float> scores(8);
  const quorbel::bench::PeakResidentGrowth memory;
  const quorbel::bench::MinorFaultCount faults;
  for (auto _ : state) {
    if (!PostProcessOneMaskForSemanticSeg(map.data(), &geometry, 0.5f, &filter, pointCounts.data(),
                                          points.data(), scores.data())) {
      state.SkipWithError("the pass failed");
      break;
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["points"] = pointCounts[0];
  state.counters["peak_MB"] = memory.Megabytes();
  state.counters["faults"] = benchmark::Counter(faults.Count(), benchmark::Counter::kAvgIterations);
}
void semantic_seg_narrow_image_library(benchmark::State& state) {
  RunNarrowImageSegmentation(state, false);
}
void semantic_seg_narrow_image_twin_library(benchmark::State& state) {
  RunNarrowImageSegmentation(state, true);
}

}  // namespace

BENCHMARK(semantic_seg_narrow_image_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(semantic_seg_narrow_image_twin_library)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// A random map of 20% region pixels at 0.9 among background at 0.1, and its twin with a NaN in
// every 16th background pixel: the same regions, every score NaN, and a value that is not finite
// in every 16-element block of the map.
std::vector<float> ScatteredMap(int side, bool nanSpread) {
  quorbel::bench::Rng rng(23);
  std::vector<float> map(static_cast<size_t>(side) * static_cast<size_t>(side));
  int background = 0;
  for (float& value : map) {
    value = rng.Between(0, 4) == 0 ? 0.9f : 0.1f;
    if (value < 0.5f && nanSpread && background++ % 16 == 15) {
      value = std::numeric_limits<float>::quiet_NaN();
    }
  }
  return map;
}

void RunScatteredMap(benchmark::State& state, bool nanSpread) {
  const auto side = static_cast<int32_t>(state.range(0));
  const std::vector<float> map = ScatteredMap(side, nanSpread);
  const MaskGeometry geometry{side, side, side, side, 0, 0, side, side, 0, 0, side, side};
  ContourAreaFilter filter{-1, -1, -1, -1, side * side};
  std::vector<int32_t> pointCounts(static_cast<size_t>(filter.maxContours));
  std::vector<float> scores(pointCounts.size());
  int32_t needed = 0;
  PostProcessOneMaskForSemanticSegWithCapacity(
      map.data(), &geometry, 0.5f, &filter, pointCounts.data(), nullptr, 0, scores.data(), &needed);
  std::vector<int32_t> points(2 * static_cast<size_t>(std::max(1, needed)));
  for (auto _ : state) {
    const bool ok = PostProcessOneMaskForSemanticSeg(
        map.data(), &geometry, 0.5f, &filter, pointCounts.data(), points.data(), scores.data());
    benchmark::DoNotOptimize(ok);
  }
  state.counters["regions"] = static_cast<double>(
      std::find(pointCounts.begin(), pointCounts.end(), 0) - pointCounts.begin());
}
void semantic_seg_nan_spread_library(benchmark::State& state) {
  RunScatteredMap(state, true);
}
void semantic_seg_nan_spread_twin_library(benchmark::State& state) {
  RunScatteredMap(state, false);
}

}  // namespace

BENCHMARK(semantic_seg_nan_spread_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024);
BENCHMARK(semantic_seg_nan_spread_twin_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024);
