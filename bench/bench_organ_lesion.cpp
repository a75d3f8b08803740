// Organ completion and lesion pruning: an organ of radius 300 on a 1024 x 1024 image and 100
// lesions of radius 12 to 60 inside it, across its edge and outside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

constexpr int32_t kSide = 1024;
constexpr int kLesions = 100;

// Each vertex takes one number from the caller's generator, so the vertex count also decides what
// later draws yield.
std::vector<int32_t> Blob(quorbel::bench::Rng& rng, int32_t cx, int32_t cy, int32_t radius,
                          int vertices) {
  std::vector<int32_t> points;
  for (int k = 0; k < vertices; ++k) {
    const double angle = 6.283185307179586 * k / vertices;
    // The distance from the centre varies between 0.8 and 1.0 of the radius and never exceeds it.
    // For radius 300 a draw of 0 gives 240, 50 gives 270 and 100 gives 300.
    const double r = radius * (0.8 + 0.2 * rng.Between(0, 100) / 100.0);
    points.push_back(cx + static_cast<int32_t>(std::lround(r * std::cos(angle))));
    points.push_back(cy + static_cast<int32_t>(std::lround(r * std::sin(angle))));
  }
  return points;
}

// The lesions lie end to end in points as x, y pairs, with pointCounts giving the number of points
// in each. Organ and lesions come from one seeded generator, so both implementations get the same
// shapes.
struct OrganLesionWorkload {
  std::vector<int32_t> organ, points, pointCounts;

  OrganLesionWorkload() {
    quorbel::bench::Rng rng(5);
    // Drawn before the lesions from the same generator: changing the organ's 96 vertices would
    // change every lesion after it.
    organ = Blob(rng, kSide / 2, kSide / 2, 300, 96);
    for (int i = 0; i < kLesions; ++i) {
      const int32_t radius = rng.Between(12, 60);
      // The centre stays at least one radius from each border, and Blob never reaches past the
      // radius, so all vertices are on the image. For radius 60 the centre runs from 60 to 963.
      // Nothing ties a lesion to the organ, which is what gives the mix of positions.
      const std::vector<int32_t> lesion = Blob(rng, rng.Between(radius, kSide - 1 - radius),
                                               rng.Between(radius, kSide - 1 - radius), radius, 32);
      points.insert(points.end(), lesion.begin(), lesion.end());
      // Blob returns two values per vertex, so 64 values count as 32 points.
      pointCounts.push_back(static_cast<int32_t>(lesion.size() / 2));
    }
  }
};

const OrganLesionWorkload& Data() {
  // The first call builds the workload, ahead of the timed loop; later calls and other threads
  // read the same const object.
  static const OrganLesionWorkload data;
  return data;
}

// Export is deduced from the function passed in, so the reference and the library run through the
// same loop and must accept the same arguments. completeOrgan selects the operation: 1 in the
// completion benchmarks, 0 in the pruning ones.
template <typename Export>
void RunOrganLesion(benchmark::State& state, Export fn, uint8_t completeOrgan) {
  const OrganLesionWorkload& w = Data();
  // The call is given no capacity, so the room must be ample beforehand: 2 * 1024 * 1024 values
  // hold one point for every pixel of the image. The product is computed in 32-bit int, which a
  // kSide of 32768 would overflow.
  std::vector<int32_t> organOut(2 * kSide * kSide), lesionOut(2 * kSide * kSide);
  std::vector<int32_t> lesionOutCounts(kLesions);
  int32_t organOutCount = 0;
  for (auto _ : state) {
    const bool ok = fn(w.organ.data(), static_cast<int32_t>(w.organ.size() / 2), w.points.data(),
                       w.pointCounts.data(), kLesions, kSide, kSide, completeOrgan, organOut.data(),
                       &organOutCount, lesionOut.data(), lesionOutCounts.data());
    benchmark::DoNotOptimize(ok);
    // Handing over the output pointers keeps the compiler from treating the results as unused.
    benchmark::DoNotOptimize(organOut.data());
    benchmark::DoNotOptimize(lesionOut.data());
  }
}

void organ_completion_reference(benchmark::State& state) {
  RunOrganLesion(state, &quorbel::reference::PostProcessCompleteOrganOrPruneLesionContour, 1);
}
void organ_completion_library(benchmark::State& state) {
  RunOrganLesion(state, &PostProcessCompleteOrganOrPruneLesionContour, 1);
}
void lesion_pruning_reference(benchmark::State& state) {
  RunOrganLesion(state, &quorbel::reference::PostProcessCompleteOrganOrPruneLesionContour, 0);
}
void lesion_pruning_library(benchmark::State& state) {
  RunOrganLesion(state, &PostProcessCompleteOrganOrPruneLesionContour, 0);
}
void threads_organ_completion(benchmark::State& state) {
  RunOrganLesion(state, &PostProcessCompleteOrganOrPruneLesionContour, 1);
  // Each thread has its own output buffers inside RunOrganLesion, and this rate shows how
  // throughput changes with the thread count.
  state.SetItemsProcessed(state.iterations());
}
void threads_lesion_pruning(benchmark::State& state) {
  RunOrganLesion(state, &PostProcessCompleteOrganOrPruneLesionContour, 0);
  state.SetItemsProcessed(state.iterations());
}

// An organ square, a square overlapping it and one apart, on a canvas of `side` x `side`: the
// huge canvas's workloads and their twins on a canvas just holding the squares.
void RunSquaresOrganLesion(benchmark::State& state, int32_t side, uint8_t completeOrgan) {
  const std::vector<int32_t> organ = quorbel::bench::SquareCorners(100, 100, 40);
  // Shifted by 30 and 10 from the organ square, so two squares of side 40 share a 10 x 30 area.
  std::vector<int32_t> points = quorbel::bench::SquareCorners(130, 110, 40);
  const std::vector<int32_t> apart = quorbel::bench::SquareCorners(400, 420, 40);
  points.insert(points.end(), apart.begin(), apart.end());
  const std::vector<int32_t> pointCounts = {4, 4};
  // Fixed room of 65536 values, or 32768 points, whatever the canvas. Sizing by the canvas as
  // above would take 1.8 billion values per buffer at side 30000 and swamp the memory figure.
  std::vector<int32_t> organOut(1 << 16), lesionOut(1 << 16), lesionOutCounts(2);
  int32_t organOutCount = 0;
  // Starts after the output buffers are allocated and zero-filled, so peak_MB is about the calls'
  // own memory.
  const quorbel::bench::PeakResidentGrowth memory;
  for (auto _ : state) {
    const bool ok = PostProcessCompleteOrganOrPruneLesionContour(
        organ.data(), 4, points.data(), pointCounts.data(), 2, side, side, completeOrgan,
        organOut.data(), &organOutCount, lesionOut.data(), lesionOutCounts.data());
    if (!ok) {
      // The loop has to be left explicitly after an error is reported.
      state.SkipWithError("the call failed");
      break;
    }
    benchmark::DoNotOptimize(organOut.data());
    benchmark::DoNotOptimize(lesionOut.data());
  }
  state.counters["peak_MB"] = memory.Megabytes();
}
void organ_completion_squares_huge_canvas_library(benchmark::State& state) {
  RunSquaresOrganLesion(state, 30000, 1);
}
void organ_completion_squares_small_canvas_library(benchmark::State& state) {
  // The same squares and mode as the huge canvas run, so a difference between the two comes from
  // the canvas size alone.
  RunSquaresOrganLesion(state, 512, 1);
}
void lesion_pruning_squares_huge_canvas_library(benchmark::State& state) {
  RunSquaresOrganLesion(state, 30000, 0);
}
void lesion_pruning_squares_small_canvas_library(benchmark::State& state) {
  RunSquaresOrganLesion(state, 512, 0);
}

}  // namespace

// UseRealTime measures by wall clock, so work done on threads other than the calling one still
// counts in the result.
BENCHMARK(organ_completion_squares_huge_canvas_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(organ_completion_squares_small_canvas_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(lesion_pruning_squares_huge_canvas_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lesion_pruning_squares_small_canvas_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(organ_completion_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(organ_completion_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lesion_pruning_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lesion_pruning_library)->Unit(benchmark::kMillisecond)->UseRealTime();
QUORBEL_THREAD_SCALING_BENCHMARK(threads_organ_completion);
QUORBEL_THREAD_SCALING_BENCHMARK(threads_lesion_pruning);
