// The image masking: a 2048 x 2048 three-channel image blanked outside 50 contours, shrunk by
// 3 steps, as filled, and grown by 3 steps. The floor is a memset of the whole image buffer,
// which every blanking of this image at least matches in memory traffic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

struct ImageMaskWorkload {
  static constexpr int kSide = 2048, kChannels = 3, kContours = 50;
  ImageInfo info{kSide, kSide, 0, kChannels};
  std::vector<int32_t> pointCounts;
  std::vector<int32_t> points;

  ImageMaskWorkload() {
    quorbel::bench::Rng rng(5);
    for (int i = 0; i < kContours; ++i) {
      const int cx = rng.Between(0, kSide - 1), cy = rng.Between(0, kSide - 1);
      const int radius = rng.Between(20, 250), corners = rng.Between(5, 40);
      for (int k = 0; k < corners; ++k) {
        const double angle = 6.283185307179586 * k / corners;
        const double r = radius * (0.5 + 0.5 * rng.Between(0, 100) / 100.0);
        points.push_back(cx + static_cast<int32_t>(r * std::cos(angle)));
        points.push_back(cy + static_cast<int32_t>(r * std::sin(angle)));
      }
      pointCounts.push_back(corners);
    }
  }
};

const ImageMaskWorkload& Data() {
  static const ImageMaskWorkload data;
  return data;
}

size_t ImageBytes(int32_t channels = ImageMaskWorkload::kChannels) {
  return size_t{ImageMaskWorkload::kSide} * ImageMaskWorkload::kSide *
         static_cast<size_t>(channels);
}

// The image is not restored between iterations: what either implementation does to it does not
// depend on the pixel values, only on the contours.
template <typename Export>
void RunImageMask(benchmark::State& state, Export fn, int32_t morphIterations,
                  int32_t channels = ImageMaskWorkload::kChannels) {
  const ImageMaskWorkload& w = Data();
  ImageInfo info = w.info;
  info.channels = channels;
  std::vector<uint8_t> image(ImageBytes(channels), 0x5A);
  for (auto _ : state) {
    const bool ok = fn(image.data(), &info, static_cast<int32_t>(w.pointCounts.size()),
                       w.pointCounts.data(), w.points.data(), morphIterations);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
}

void RunFloor(benchmark::State& state, int32_t channels = ImageMaskWorkload::kChannels) {
  std::vector<uint8_t> image(ImageBytes(channels), 0x5A);
  for (auto _ : state) {
    std::memset(image.data(), 0, image.size());
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
}

const auto& kReference = quorbel::reference::GenMaskOnImageAccordingToContours;
const auto& kLibrary = GenMaskOnImageAccordingToContours;

void image_mask_shrink3_reference(benchmark::State& state) {
  RunImageMask(state, kReference, -3);
}
void image_mask_shrink3_library(benchmark::State& state) {
  RunImageMask(state, kLibrary, -3);
}
void image_mask_plain_reference(benchmark::State& state) {
  RunImageMask(state, kReference, 0);
}
void image_mask_plain_library(benchmark::State& state) {
  RunImageMask(state, kLibrary, 0);
}
void image_mask_grow3_reference(benchmark::State& state) {
  RunImageMask(state, kReference, 3);
}
void image_mask_grow3_library(benchmark::State& state) {
  RunImageMask(state, kLibrary, 3);
}
void image_mask_floor(benchmark::State& state) {
  RunFloor(state);
}
void threads_image_mask_shrink3(benchmark::State& state) {
  RunImageMask(state, kLibrary, -3);
  state.SetItemsProcessed(state.iterations());
}
void threads_image_mask_plain(benchmark::State& state) {
  RunImageMask(state, kLibrary, 0);
  state.SetItemsProcessed(state.iterations());
}
void threads_image_mask_grow3(benchmark::State& state) {
  RunImageMask(state, kLibrary, 3);
  state.SetItemsProcessed(state.iterations());
}
// The floor's memset on each thread's own image: the memory bandwidth the machine gives each
// thread count, which bounds the masking's throughput.
void threads_image_mask_floor(benchmark::State& state) {
  RunFloor(state);
  state.SetItemsProcessed(state.iterations());
}
// The plain masking and its floor on a one-channel image, a third of the bytes: eight threads'
// images then come near the size of one processor's last-level cache rather than three times it.
void threads_image_mask_plain_grey(benchmark::State& state) {
  RunImageMask(state, kLibrary, 0, 1);
  state.SetItemsProcessed(state.iterations());
}
void threads_image_mask_floor_grey(benchmark::State& state) {
  RunFloor(state, 1);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(image_mask_shrink3_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(image_mask_shrink3_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(image_mask_plain_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(image_mask_plain_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(image_mask_grow3_reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(image_mask_grow3_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(image_mask_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
// bench/report.py sets each <workload>_library beside <workload>_floor: the same memset, under
// each workload's name.
BENCHMARK(image_mask_floor)
    ->Name("image_mask_shrink3_floor")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(image_mask_floor)
    ->Name("image_mask_plain_floor")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(image_mask_floor)
    ->Name("image_mask_grow3_floor")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
QUORBEL_THREAD_SCALING_BENCHMARK(threads_image_mask_shrink3);
QUORBEL_THREAD_SCALING_BENCHMARK(threads_image_mask_plain);
QUORBEL_THREAD_SCALING_BENCHMARK(threads_image_mask_grow3);
QUORBEL_THREAD_SCALING_BENCHMARK(threads_image_mask_floor);
QUORBEL_THREAD_SCALING_BENCHMARK(threads_image_mask_plain_grey);
QUORBEL_THREAD_SCALING_BENCHMARK(threads_image_mask_floor_grey);
