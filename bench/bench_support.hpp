// Shared pieces of the benchmarks. Workloads are named <workload>_reference, <workload>_library
// and <workload>_floor so that bench/report.py can put each library time beside its reference
// and floor; threads_<workload> measures throughput at 1, 2, 4 and 8 threads.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

// Registers a threads_<workload> benchmark: real time in milliseconds at 1, 2, 4 and 8 threads.
#define QUORBEL_THREAD_SCALING_BENCHMARK(function) \
  BENCHMARK(function)                              \
      ->Unit(benchmark::kMillisecond)              \
      ->UseRealTime()                              \
      ->Threads(1)                                 \
      ->Threads(2)                                 \
      ->Threads(4)                                 \
      ->Threads(8)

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

// The four corners of the square of `side` pixels whose top-left corner is (x, y), as x, y pairs.
inline std::vector<int32_t> SquareCorners(int32_t x, int32_t y, int32_t side) {
  return {x, y, x + side - 1, y, x + side - 1, y + side - 1, x, y + side - 1};
}

// The process's peak resident memory in bytes (VmHWM), and a reset of that peak to the memory
// resident now, so that a workload's own peak can be read after it; 0 and nothing where Linux's
// proc files are missing.
inline int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      int64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

inline void ResetPeakResident() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
}

// Resets the peak on construction; Growth() is the peak since then above the memory resident
// then, in bytes.
class PeakResidentGrowth {
 public:
  PeakResidentGrowth() {
    ResetPeakResident();
    start_ = PeakResidentBytes();
  }
  double Megabytes() const { return static_cast<double>(PeakResidentBytes() - start_) / 1e6; }

 private:
  int64_t start_ = 0;
};

// The minor page faults of the calling thread so far (each a page the kernel handed over on first
// touch), or 0 where getrusage cannot count them per thread.
inline int64_t ThreadMinorFaults() {
#ifdef RUSAGE_THREAD
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) == 0) {
    return usage.ru_minflt;
  }
#endif
  return 0;
}

// The calling thread's minor page faults since construction.
class MinorFaultCount {
 public:
  MinorFaultCount() : start_(ThreadMinorFaults()) {}
  double Count() const { return static_cast<double>(ThreadMinorFaults() - start_); }

 private:
  int64_t start_;
};

// The bench/data photographs.
// A binary (P5) PGM with a maximum value of 255 and no comments, as bench/data holds.
struct GreyImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

inline GreyImage ReadPgm(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  GreyImage image;
  file >> magic >> image.width >> image.height >> maxValue;
  file.get();  // the one whitespace byte before the pixels
  if (!file || magic != "P5" || maxValue != 255 || image.width <= 0 || image.height <= 0) {
    throw std::runtime_error("not an 8-bit binary PGM: " + path);
  }
  image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  file.read(reinterpret_cast<char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
  if (!file) {
    throw std::runtime_error("truncated PGM: " + path);
  }
  return image;
}

}  // namespace quorbel::bench
