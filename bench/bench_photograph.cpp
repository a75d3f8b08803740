// A real photograph as the probability map: bench/data/camera.pgm (512 x 512, 8-bit grey), each
// pixel scaled to [0, 1], mapped into a 2048 x 2048 image and cut at 0.5. Its grass, coat and
// sky give regions of every size with ragged borders, unlike the synthetic blobs. Every region
// is accepted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"
#include "semantic_seg_floor.hpp"

namespace {

struct PhotographWorkload {
  static constexpr int32_t kScale = 4;
  std::vector<float> map;
  MaskGeometry geometry{};
  ContourAreaFilter filter{-1, -1, -1, -1, 0};

  PhotographWorkload() {
    const quorbel::bench::GreyImage photo =
        quorbel::bench::ReadPgm(QUORBEL_BENCH_DATA_DIR "/camera.pgm");
    map.reserve(photo.pixels.size());
    for (const uint8_t value : photo.pixels) {
      map.push_back(static_cast<float>(value) / 255.0f);
    }
    const int32_t h = photo.height, w = photo.width;
    geometry = MaskGeometry{h, w, kScale * h, kScale * w, 0, 0, kScale * h, kScale * w, 0, 0, h, w};
    // Room for every region: no two lie in one 2 x 2 block of map pixels.
    filter.maxContours = ((h + 1) / 2) * ((w + 1) / 2);
  }
};

const PhotographWorkload& Data() {
  static const PhotographWorkload data;
  return data;
}

// Sized once with the companion, so that every region fits.
template <typename Export>
void RunPhotograph(benchmark::State& state, Export fn) {
  const PhotographWorkload& w = Data();
  std::vector<int32_t> pointCounts(static_cast<size_t>(w.filter.maxContours));
  std::vector<float> scores(pointCounts.size());
  int32_t needed = 0;
  PostProcessOneMaskForSemanticSegWithCapacity(w.map.data(), &w.geometry, 0.5f, &w.filter,
                                               pointCounts.data(), nullptr, 0, scores.data(),
                                               &needed);
  std::vector<int32_t> points(2 * static_cast<size_t>(std::max(1, needed)));
  const quorbel::bench::MinorFaultCount faults;
  for (auto _ : state) {
    const bool ok = fn(w.map.data(), &w.geometry, 0.5f, &w.filter, pointCounts.data(),
                       points.data(), scores.data());
    if (!ok) {
      state.SkipWithError("the pass failed");
      break;
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["contours"] = benchmark::Counter(
      static_cast<double>(std::count_if(pointCounts.begin(), pointCounts.end(),
                                        [](int32_t count) { return count > 0; })),
      benchmark::Counter::kAvgThreads);
  state.counters["points"] = benchmark::Counter(needed, benchmark::Counter::kAvgThreads);
  // Pages faulted in per call: the working memory that the allocator gave back to the system
  // between calls and took again.
  state.counters["faults"] = benchmark::Counter(faults.Count(), benchmark::Counter::kAvgIterations);
}

void photograph_reference(benchmark::State& state) {
  RunPhotograph(state, &quorbel::reference::PostProcessOneMaskForSemanticSeg);
}
void photograph_library(benchmark::State& state) {
  RunPhotograph(state, &PostProcessOneMaskForSemanticSeg);
}
void photograph_floor(benchmark::State& state) {
  const PhotographWorkload& w = Data();
  quorbel::bench::RunSemanticSegFloor(state, w.map.data(), w.geometry, 0.5f, w.filter);
}
void threads_photograph(benchmark::State& state) {
  RunPhotograph(state, &PostProcessOneMaskForSemanticSeg);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(photograph_reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(photograph_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(photograph_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
QUORBEL_THREAD_SCALING_BENCHMARK(threads_photograph);
