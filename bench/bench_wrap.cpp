// The contour wrap: 60 contours on a 1024 x 1024 canvas, 20 of them each nesting a smaller one
// around the same centre, the other 20 scattered (some overlapping, some enclosing each other's
// bounding rectangles without wrapping).
#include <benchmark/benchmark.h>

#include <algorithm>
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

namespace {

// One comb of 8,000 teeth (47,998 points) on a canvas 100 rows high around K squares of 3 x 3
// pixels in its spine, every one of them absorbed: the comb's closed outline keeps its teeth,
// since their gaps are wider than the closing's square. Peak memory beside time.
struct CombWorkload {
  static constexpr int32_t kTeeth = 8000, kPeriod = 20, kHeight = 100,
                           kWidth = 10 + kTeeth * kPeriod + 10;
  std::vector<int32_t> comb;

  CombWorkload() {
    // Each tooth rises from the spine's top (row 50) to row 10 in two steps, one column to the
    // right each; the first tooth starts and the last ends at the spine's bottom (row 90).
    for (int32_t tooth = 0; tooth < kTeeth; ++tooth) {
      const int32_t x = 10 + tooth * kPeriod;
      const bool last = tooth == kTeeth - 1;
      comb.insert(comb.end(), {x, tooth == 0 ? 90 : 50, x, 10});
      if (last) {
        comb.insert(comb.end(), {x + 2, 10, x + 2, 90});
      } else {
        comb.insert(comb.end(), {x + 1, 10, x + 1, 30, x + 2, 30, x + 2, 50});
      }
    }
  }
};

void wrap_comb_library(benchmark::State& state) {
  static const CombWorkload w;
  const auto squares = static_cast<int32_t>(state.range(0));
  // Room for the closed outline, which traces every tooth's pixels.
  std::vector<int32_t> combBuffer(4 * w.comb.size());
  std::vector<std::vector<int32_t>> squareBuffers;
  for (int32_t k = 0; k < squares; ++k) {
    squareBuffers.push_back(quorbel::bench::SquareCorners(20 + 7 * k, 60, 3));
  }
  std::vector<ContourWrapEntry> entries(static_cast<size_t>(squares) + 1);
  const quorbel::bench::PeakResidentGrowth memory;
  for (auto _ : state) {
    std::copy(w.comb.begin(), w.comb.end(), combBuffer.begin());
    entries[0] = {0, static_cast<int32_t>(w.comb.size() / 2), combBuffer.data()};
    for (int32_t k = 0; k < squares; ++k) {
      entries[static_cast<size_t>(k) + 1] = {0, 4, squareBuffers[static_cast<size_t>(k)].data()};
    }
    if (!PostProcessContourWrap(entries.data(), static_cast<int32_t>(entries.size()),
                                CombWorkload::kHeight, CombWorkload::kWidth)) {
      state.SkipWithError("the wrap failed");
      break;
    }
  }
  state.counters["comb_points"] = static_cast<double>(w.comb.size() / 2);
  state.counters["outline_points"] = entries[0].pointCount;
  state.counters["peak_MB"] = memory.Megabytes();
}

}  // namespace

BENCHMARK(wrap_comb_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(1)
    ->Arg(3000)
    ->Arg(20000);
