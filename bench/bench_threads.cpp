// Controls for the threads_ workloads: what the machine itself gives at 1, 2, 4 and 8 threads,
// so that an export's throughput ratio can be read against it. threads_machine_compute is work in
// registers alone (no memory, no allocation): its ratio is the ceiling that the cores' clocks and
// the other programs running leave. The memory-bandwidth control is threads_image_mask_floor.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.hpp"

namespace {

// A quarter of a million rounds of dependent multiply-add, xorshift and rotation: about half a
// millisecond, as long as a typical export call here.
uint64_t MixInRegisters(uint64_t seed) {
  uint64_t x = seed;
  for (int i = 0; i < (1 << 18); ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    x ^= x >> 29;
    x = (x << 7) | (x >> 57);
  }
  return x;
}

void threads_machine_compute(benchmark::State& state) {
  uint64_t seed = static_cast<uint64_t>(state.thread_index()) + 1;
  for (auto _ : state) {
    seed = MixInRegisters(seed);
    benchmark::DoNotOptimize(seed);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

QUORBEL_THREAD_SCALING_BENCHMARK(threads_machine_compute);
