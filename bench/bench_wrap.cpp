// The contour wrap: 60 contours on a 1024 x 1024 canvas, 20 of them each nesting a smaller one
// around the same centre, the other 20 scattered (some overlapping, some enclosing each other's
// bounding rectangles without wrapping).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

struct WrapWorkload {
  static constexpr int kSide = 1024, kNestedPairs = 20, kScattered = 20;
  // Room for any replacing outline of these contours.
  static constexpr size_t kBufferPoints = 16384;
  std::vector<std::vector<int32_t>> contours;

  WrapWorkload() {
    quorbel::bench::Rng rng(11);
    // Corners sit at equal angles around the centre, each at 0.6 to 1.0 of the radius: with radius
    // 50, a draw of 50 gives 50 * 0.8 = 40. The casts drop the fraction and nothing clamps to the
    // canvas, so a star centred near an edge can have corners beyond it, even negative ones.
    auto star = [&](int cx, int cy, int radius, int corners) {
      std::vector<int32_t> points;
      for (int k = 0; k < corners; ++k) {
        const double angle = 6.283185307179586 * k / corners;
        const double r = radius * (0.6 + 0.4 * rng.Between(0, 100) / 100.0);
        points.push_back(cx + static_cast<int32_t>(r * std::cos(angle)));
        points.push_back(cy + static_cast<int32_t>(r * std::sin(angle)));
      }
      return points;
    };
    for (int i = 0; i < kNestedPairs; ++i) {
      const int cx = rng.Between(100, kSide - 100), cy = rng.Between(100, kSide - 100);
      const int radius = rng.Between(50, 100);
      contours.push_back(star(cx, cy, radius, rng.Between(8, 24)));
      // The inner star stays within the outer one: with 8 or more corners at 0.6 of the radius or
      // farther, the outer edges keep about 0.55 of it from the centre, while inner corners reach
      // 0.25 at most. For radius 50 that is about 27 pixels against 12.
      contours.push_back(star(cx, cy, radius / 4, rng.Between(4, 12)));
    }
    for (int i = 0; i < kScattered; ++i) {
      contours.push_back(star(rng.Between(0, kSide - 1), rng.Between(0, kSide - 1),
                              rng.Between(10, 120), rng.Between(5, 30)));
    }
  }
};

// Built on first use and only read afterwards, so all threads of threads_wrap can share it.
const WrapWorkload& Data() {
  static const WrapWorkload data;
  return data;
}

template <typename Export>
void RunWrap(benchmark::State& state, Export fn) {
  const WrapWorkload& w = Data();
  std::vector<std::vector<int32_t>> buffers(w.contours.size(),
                                            std::vector<int32_t>(2 * WrapWorkload::kBufferPoints));
  std::vector<ContourWrapEntry> entries(w.contours.size());
  for (auto _ : state) {
    // The call rewrites its entries: every iteration starts again from the same contours.
    for (size_t i = 0; i < w.contours.size(); ++i) {
      // The copy is timed too, equally for reference and library.
      std::copy(w.contours[i].begin(), w.contours[i].end(), buffers[i].begin());
      // Points are x, y pairs, so 16 values make a count of 8.
      entries[i] = {0, static_cast<int32_t>(w.contours[i].size() / 2), buffers[i].data()};
    }
    const bool ok = fn(entries.data(), static_cast<int32_t>(entries.size()), WrapWorkload::kSide,
                       WrapWorkload::kSide);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
}

void wrap_reference(benchmark::State& state) {
  RunWrap(state, &quorbel::reference::PostProcessContourWrap);
}
void wrap_library(benchmark::State& state) {
  RunWrap(state, &PostProcessContourWrap);
}
// Each thread has its own buffers and entries; only the source contours are shared.
void threads_wrap(benchmark::State& state) {
  RunWrap(state, &PostProcessContourWrap);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(wrap_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wrap_library)->Unit(benchmark::kMillisecond)->UseRealTime();
QUORBEL_THREAD_SCALING_BENCHMARK(threads_wrap);
