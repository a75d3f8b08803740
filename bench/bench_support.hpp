// Shared pieces of the benchmarks. Workloads are named <workload>_reference, <workload>_library
// and <workload>_floor so that bench/report.py can put each library time beside its reference
// and floor; threads_<workload> measures throughput at 1, 2, 4 and 8 threads.
#pragma once

#include <cstdint>
#include <random>

namespace quorbel::bench {

class Rng {
 public:
  explicit Rng(uint32_t seed) : engine_(seed) {}
  int32_t Between(int32_t low, int32_t high) {
    return static_cast<int32_t>(low + static_cast<int64_t>(engine_() % (uint64_t(high - low) + 1)));
  }

 private:
  std::mt19937 engine_;
};

}  // namespace quorbel::bench
