// The shortest-distance and overlap report: a target circle on a 1024 x 1024 image against 100
// circles that do not touch it (traced outlines of about 400 boundary pixels each), per contour
// and as a whole set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

// One side length serves as both width and height, so the calls below pass it twice.
constexpr int32_t kSide = 1024;
constexpr int kContours = 100;

// Returns a flat list x0, y0, x1, y1 and so on, two values per vertex, each coordinate rounded to
// the nearest pixel. Circle(512, 512, 64, 64) holds 128 values; its vertex k = 16 lies at a
// quarter turn and becomes (512, 576).
std::vector<int32_t> Circle(int32_t cx, int32_t cy, int32_t radius, int vertices) {
  std::vector<int32_t> points;
  for (int k = 0; k < vertices; ++k) {
    const double angle = 6.283185307179586 * k / vertices;
    points.push_back(cx + static_cast<int32_t>(std::lround(radius * std::cos(angle))));
    points.push_back(cy + static_cast<int32_t>(std::lround(radius * std::sin(angle))));
  }
  return points;
}

// All contours lie end to end in one points array, and pointCounts tells where each one stops. The
// counts are in points, not in array values. The fixed seed makes the reference and the library
// measure the same circles.
struct DistanceWorkload {
  std::vector<int32_t> target = Circle(kSide / 2, kSide / 2, 64, 64);
  std::vector<int32_t> points, pointCounts;

  DistanceWorkload() {
    quorbel::bench::Rng rng(11);
    // Counts accepted circles rather than draws, so a rejected draw is replaced by another and the
    // loop ends with exactly kContours entries.
    while (static_cast<int>(pointCounts.size()) < kContours) {
      const int32_t radius = rng.Between(56, 72);
      // The bounds keep the whole circle on the image: with radius 56 the centre runs from 56 to
      // 967, and 967 + 56 is the last column, 1023.
      const int32_t cx = rng.Between(radius, kSide - 1 - radius);
      const int32_t cy = rng.Between(radius, kSide - 1 - radius);
      // Keep a gap of at least 4 pixels to the target.
      if (std::hypot(cx - kSide / 2, cy - kSide / 2) < 64 + radius + 4) {
        // Nothing has been appended yet, so skipping here keeps points and pointCounts in step.
        // The 64 in the test is the target's radius and must change with it: for radius 60 the
        // centres must be at least 64 + 60 + 4 = 128 apart. Only the target is tested, so circles
        // may overlap one another.
        continue;
      }
      const std::vector<int32_t> circle = Circle(cx, cy, radius, 48);
      points.insert(points.end(), circle.begin(), circle.end());
      pointCounts.push_back(static_cast<int32_t>(circle.size() / 2));
    }
  }
};

const DistanceWorkload& Data() {
  // Built once, on the first call, which comes before the timed loop; C++ guards this when several
  // benchmark threads arrive together, and they then share the data as const.
  static const DistanceWorkload data;
  return data;
}

template <typename Export>
void RunDistance(benchmark::State& state, Export fn, uint8_t wholeSet) {
  const DistanceWorkload& w = Data();
  // One entry per contour, allocated outside the timed loop and separately for each benchmark
  // thread, since the call writes into it.
  std::vector<ContourPairMeasure> measures(kContours);
  for (auto _ : state) {
    const bool ok =
        fn(kContours, w.points.data(), w.pointCounts.data(), w.target.data(),
           static_cast<int32_t>(w.target.size() / 2), kSide, kSide, wholeSet, measures.data());
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(measures.data());
  }
}

void distance_per_contour_reference(benchmark::State& state) {
  RunDistance(state, &quorbel::reference::PostProcessContourShortestDistanceAndIouIos, 0);
}
void distance_per_contour_library(benchmark::State& state) {
  RunDistance(state, &PostProcessContourShortestDistanceAndIouIos, 0);
}
void distance_whole_set_reference(benchmark::State& state) {
  RunDistance(state, &quorbel::reference::PostProcessContourShortestDistanceAndIouIos, 1);
}
void distance_whole_set_library(benchmark::State& state) {
  RunDistance(state, &PostProcessContourShortestDistanceAndIouIos, 1);
}
void threads_distance_per_contour(benchmark::State& state) {
  RunDistance(state, &PostProcessContourShortestDistanceAndIouIos, 0);
  // Turns the iterations into an items-per-second rate, so runs with different thread counts can
  // be compared by throughput.
  state.SetItemsProcessed(state.iterations());
}
void threads_distance_whole_set(benchmark::State& state) {
  RunDistance(state, &PostProcessContourShortestDistanceAndIouIos, 1);
  state.SetItemsProcessed(state.iterations());
}

// A target square and two squares apart from it, measured as a whole set on a canvas of
// `side` x `side`: the huge canvas's workload and its twin on a canvas just holding the squares.
void RunSquaresWholeSet(benchmark::State& state, int32_t side, int32_t apartAt = 400) {
  const std::vector<int32_t> target = quorbel::bench::SquareCorners(100, 100, 40);
  std::vector<int32_t> points = quorbel::bench::SquareCorners(160, 100, 40);
  const std::vector<int32_t> apart = quorbel::bench::SquareCorners(apartAt, apartAt + 20, 40);
  points.insert(points.end(), apart.begin(), apart.end());
  // The literal counts in the call below, 2 contours and 4 target points, must agree with these
  // arrays.
  const std::vector<int32_t> pointCounts = {4, 4};
  std::vector<ContourPairMeasure> measures(2);
  // Created after the inputs and the result buffer, so that the growth reported is that of the
  // calls in the loop.
  const quorbel::bench::PeakResidentGrowth memory;
  for (auto _ : state) {
    const bool ok = PostProcessContourShortestDistanceAndIouIos(
        2, points.data(), pointCounts.data(), target.data(), 4, side, side, 1, measures.data());
    if (!ok) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("the call failed");
      break;
    }
    benchmark::DoNotOptimize(measures.data());
  }
  state.counters["peak_MB"] = memory.Megabytes();
}
void distance_whole_set_squares_huge_canvas_library(benchmark::State& state) {
  RunSquaresWholeSet(state, 30000);
}
void distance_whole_set_squares_small_canvas_library(benchmark::State& state) {
  RunSquaresWholeSet(state, 512);
}
// The same with the third square in the far corner of the huge canvas: the set's rectangles span
// it.
void distance_whole_set_spread_squares_huge_canvas_library(benchmark::State& state) {
  // Passing 29900 places the third square at 29900, 29920, so only its position differs from the
  // run above.
  RunSquaresWholeSet(state, 30000, 29900);
}

}  // namespace

BENCHMARK(distance_whole_set_squares_huge_canvas_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(distance_whole_set_spread_squares_huge_canvas_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(distance_whole_set_squares_small_canvas_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(distance_per_contour_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(distance_per_contour_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(distance_whole_set_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(distance_whole_set_library)->Unit(benchmark::kMillisecond)->UseRealTime();
QUORBEL_THREAD_SCALING_BENCHMARK(threads_distance_per_contour);
QUORBEL_THREAD_SCALING_BENCHMARK(threads_distance_whole_set);
