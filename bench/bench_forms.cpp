// Each run-window fast form against its plain form, both forced, on the same input: the
// measurement behind RunWindowsPay's constants. Sixteen squares on a 4 x 4 grid spread over a
// square canvas (image) of side `side`, their rectangles, grown by the merge's closing reach of 7,
// covering from a quarter to a 256th of it (a sixteenth is where the windows must still pay).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "contour_merge/contour_merge.hpp"
#include "contour_overlap/overlap_report.hpp"

namespace {

using quorbel::Form;

constexpr int32_t kKernel = 7;

struct SpreadSquares {
  std::vector<int32_t> points;
  std::vector<int32_t> pointCounts;

  // `share` is the inverse of the canvas share that the grown squares cover together.
  SpreadSquares(int32_t side, int32_t share) {
    const int32_t cell = side / 4;
    // 16 (s + kKernel)^2 = side^2 / share.
    int32_t grown = 1;
    while (int64_t{16} * (grown + 1) * (grown + 1) * share <= int64_t{side} * side) {
      ++grown;
    }
    const int32_t square = grown - kKernel;
    for (int32_t row = 0; row < 4; ++row) {
      for (int32_t column = 0; column < 4; ++column) {
        const int32_t x = column * cell + (column == 3 ? cell - square : 0);
        const int32_t y = row * cell + (row == 3 ? cell - square : 0);
        points.insert(points.end(),
                      {x, y, x + square - 1, y, x + square - 1, y + square - 1, x, y + square - 1});
        pointCounts.push_back(4);
      }
    }
  }
  quorbel::FlatContourSetView View() const {
    return {static_cast<int32_t>(pointCounts.size()), pointCounts.data(), points.data()};
  }
};

Form FormOf(const benchmark::State& state) {
  return state.range(2) == 0 ? Form::kPlain : Form::kFast;
}

void BM_MergeForm(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const SpreadSquares set(side, static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorbel::contour_merge::BuildMergedOutlines(set.View(), side, side,
                                                                         kKernel, FormOf(state)));
  }
}

void BM_WholeSetForm(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const SpreadSquares set(side, static_cast<int32_t>(state.range(1)));
  // A small target between the squares, so that the distance is searched too.
  const int32_t at = side / 4 - 6;
  const std::vector<int32_t> target{at, at, at + 3, at, at + 3, at + 3, at, at + 3};
  const cv::Size image(side, side);
  const auto region = quorbel::contour_overlap::RasteriseTarget(image, target.data(), 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorbel::contour_overlap::MeasureWholeSet(set.View(), region, image, FormOf(state)));
  }
}

// Sides 512 to 4096 (areas 2^18 to 2^24), cover shares from a quarter to a 256th, plain (0) then
// fast (1).
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t side : {512, 724, 1024, 1448, 2048, 2896, 4096}) {
    for (int64_t share : {4, 16, 64, 256}) {
      b->Args({side, share, 0})->Args({side, share, 1});
    }
  }
  b->ArgNames({"side", "share", "fast"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_MergeForm)->Apply(Sizes);
BENCHMARK(BM_WholeSetForm)->Apply(Sizes);

}  // namespace
