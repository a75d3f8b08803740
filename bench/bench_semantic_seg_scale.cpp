// Semantic segmentation as its sizes grow, each workload beside the threshold-and-count pass over
// the same map (its floor, threshold_count.hpp) in the same run:
// - the image-side ladder: one 1024 x 1024 map, with one large region or with 30, mapped onto
//   square images of 1024 to 32768 pixels a side;
// - the map-side ladder: maps of 1024 to 8192 pixels a side holding four large smooth regions,
//   each mapped onto an image of twice its side, and the same calls from 1, 2, 4 and 8 threads at
//   2048 and 4096 beside the pass from as many threads;
// - maps like a network's: the photograph of bench/data resized to 1024 x 1024 (or letterboxed
//   into it, for a wide crop of it), smoothed and put through a sigmoid, mapped back onto the
//   photograph's size.
// Every call's time, its minor page faults, and the process's peak resident memory above what it
// held before the first call, less the caller's outputs (peak_MB: a call's working memory), are
// reported. Memory that the allocator kept from the workloads before is used first and does not
// count, so run a workload alone (--benchmark_filter) for its own peak.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bench_support.hpp"
#include "quorbel.h"
#include "threshold_count.hpp"

namespace {

constexpr float kThreshold = 0.5f;

struct SegWorkload {
  int32_t mapHeight = 0, mapWidth = 0;
  std::vector<float> map;
  MaskGeometry geometry{};
};

// A region whose outline is a circle of `radius` with a wobble of `wobble` times the radius,
// `lobes` times around; the probability falls from 1 to 0 across the outline through a sigmoid
// about a tenth of the radius wide, as a network's output does.
struct Blob {
  float cx, cy, radius, wobble;
  int lobes;
  float phase;
};

std::vector<float> BlobMap(int32_t side, const std::vector<Blob>& blobs) {
  std::vector<float> map(static_cast<size_t>(side) * static_cast<size_t>(side), 0.0f);
  for (const Blob& b : blobs) {
    const float reach = b.radius * (1.0f + b.wobble) * 1.3f;
    const int y0 = std::max(0, static_cast<int>(b.cy - reach));
    const int y1 = std::min(side - 1, static_cast<int>(b.cy + reach));
    const int x0 = std::max(0, static_cast<int>(b.cx - reach));
    const int x1 = std::min(side - 1, static_cast<int>(b.cx + reach));
    for (int y = y0; y <= y1; ++y) {
      float* row = map.data() + static_cast<size_t>(y) * static_cast<size_t>(side);
      for (int x = x0; x <= x1; ++x) {
        const float dx = static_cast<float>(x) - b.cx, dy = static_cast<float>(y) - b.cy;
        const float outline =
            b.radius *
            (1.0f +
             b.wobble * std::sin(static_cast<float>(b.lobes) * std::atan2(dy, dx) + b.phase));
        const float inside = 1.0f - std::sqrt(dx * dx + dy * dy) / outline;
        row[x] = std::max(row[x], 1.0f / (1.0f + std::exp(-10.0f * inside)));
      }
    }
  }
  return map;
}

MaskGeometry SquareMapping(int32_t mapSide, int32_t imageSide) {
  return MaskGeometry{mapSide,   mapSide,   imageSide, imageSide, 0,       0,
                      imageSide, imageSide, 0,         0,         mapSide, mapSide};
}

// The image-side ladder's maps: one large region, or 30 regions of 20 to 60 pixels' radius.
const std::vector<float>& ImageLadderMap(int regions) {
  constexpr int32_t kSide = 1024;
  static const std::vector<float> one = BlobMap(kSide, {{512.0f, 512.0f, 360.0f, 0.12f, 5, 0.3f}});
  static const std::vector<float> thirty = [] {
    std::vector<Blob> blobs;
    quorbel::bench::Rng rng(23);
    for (int i = 0; i < 30; ++i) {
      // A 6 x 5 grid, jittered, so that the regions stay apart.
      const float cx = 90.0f + 168.0f * static_cast<float>(i % 6) + rng.Between(-15, 15);
      const float cy = 100.0f + 205.0f * static_cast<float>(i / 6) + rng.Between(-15, 15);
      blobs.push_back({cx, cy, static_cast<float>(rng.Between(20, 60)), 0.15f, rng.Between(3, 7),
                       static_cast<float>(rng.Between(0, 6))});
    }
    return BlobMap(kSide, blobs);
  }();
  return regions == 1 ? one : thirty;
}

// The map-side ladder's maps: four large regions, the same shapes at every side.
SegWorkload MapLadderWorkload(int32_t side) {
  const float s = static_cast<float>(side) / 1024.0f;
  SegWorkload w;
  w.mapHeight = w.mapWidth = side;
  w.map = BlobMap(side, {{300 * s, 280 * s, 200 * s, 0.10f, 5, 0.0f},
                         {740 * s, 300 * s, 190 * s, 0.15f, 4, 1.0f},
                         {290 * s, 750 * s, 210 * s, 0.08f, 6, 2.0f},
                         {730 * s, 740 * s, 180 * s, 0.12f, 3, 3.0f}});
  w.geometry = SquareMapping(side, 2 * side);
  return w;
}

const SegWorkload& MapLadder(int32_t side) {
  static const SegWorkload s1024 = MapLadderWorkload(1024), s2048 = MapLadderWorkload(2048);
  switch (side) {
    case 1024:
      return s1024;
    case 2048:
      return s2048;
    case 4096: {
      static const SegWorkload s4096 = MapLadderWorkload(4096);
      return s4096;
    }
    default: {
      static const SegWorkload s8192 = MapLadderWorkload(8192);
      return s8192;
    }
  }
}

// A network-like map of the photograph: `rows` rows of it from row `top` (all 512 for the square
// one), resized into the 1024 x 1024 map with the aspect kept and the rest left at 0 (letterboxed),
// smoothed with a Gaussian of `sigma` map pixels, and put through a sigmoid around `level` grey;
// the image is the photograph's part at its own size.
SegWorkload NetworkWorkload(int top, int rows, double sigma, float level) {
  constexpr int32_t kSide = 1024;
  const quorbel::bench::GreyImage photo =
      quorbel::bench::ReadPgm(QUORBEL_BENCH_DATA_DIR "/camera.pgm");
  const cv::Mat grey(photo.height, photo.width, CV_8UC1, const_cast<uint8_t*>(photo.pixels.data()));
  const cv::Mat part = grey(cv::Rect(0, top, photo.width, rows));
  const int contentHeight = kSide * rows / photo.width, contentTop = (kSide - contentHeight) / 2;
  cv::Mat content;
  part.convertTo(content, CV_32F, 1.0 / 255.0);
  cv::resize(content, content, cv::Size(kSide, contentHeight), 0, 0, cv::INTER_LINEAR);
  cv::GaussianBlur(content, content, cv::Size(0, 0), sigma);
  cv::Mat map = cv::Mat::zeros(kSide, kSide, CV_32F);
  for (int y = 0; y < contentHeight; ++y) {
    const float* from = content.ptr<float>(y);
    float* to = map.ptr<float>(contentTop + y);
    for (int x = 0; x < kSide; ++x) {
      to[x] = 1.0f / (1.0f + std::exp(-20.0f * (from[x] - level)));
    }
  }
  SegWorkload w;
  w.mapHeight = w.mapWidth = kSide;
  w.map.assign(map.ptr<float>(), map.ptr<float>() + map.total());
  w.geometry = MaskGeometry{kSide,       kSide,      rows, photo.width,   0,    0, rows,
                            photo.width, contentTop, 0,    contentHeight, kSide};
  return w;
}

// Dark coat and tripod on the square photograph: one region; the wide crop's grass and coat at a
// lighter smoothing and a brighter level: 44 regions.
const SegWorkload& Network(bool manyRegions) {
  static const SegWorkload one = NetworkWorkload(0, 512, 24.0, 0.25f);
  static const SegWorkload many = NetworkWorkload(96, 320, 2.0, 0.57f);
  return manyRegions ? many : one;
}

// Calls the pass on `w` in the timing loop, with room for every region and point (sized once).
void RunSegmentation(benchmark::State& state, const SegWorkload& w) {
  ContourAreaFilter filter{-1, -1, -1, -1, 4096};
  std::vector<int32_t> pointCounts(static_cast<size_t>(filter.maxContours));
  std::vector<float> scores(pointCounts.size());
  int32_t needed = 0;
  // From before the first call, whose working memory the allocator may keep for the later ones.
  quorbel::bench::PeakResidentGrowth memory;
  PostProcessOneMaskForSemanticSegWithCapacity(w.map.data(), &w.geometry, kThreshold, &filter,
                                               pointCounts.data(), nullptr, 0, scores.data(),
                                               &needed);
  std::vector<int32_t> points(2 * static_cast<size_t>(std::max(1, needed)));
  const bool counted = state.thread_index() == 0;
  const quorbel::bench::MinorFaultCount faults;
  for (auto _ : state) {
    if (!PostProcessOneMaskForSemanticSeg(w.map.data(), &w.geometry, kThreshold, &filter,
                                          pointCounts.data(), points.data(), scores.data())) {
      state.SkipWithError("the pass failed");
      break;
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations());
  if (counted) {
    state.counters["contours"] = static_cast<double>(
        std::count_if(pointCounts.begin(), pointCounts.end(), [](int32_t n) { return n > 0; }));
    state.counters["points"] = needed;
    // Less the points, which the caller holds.
    state.counters["peak_MB"] =
        memory.Megabytes() - static_cast<double>(points.size() * sizeof(int32_t)) / 1e6;
    state.counters["faults"] =
        benchmark::Counter(faults.Count(), benchmark::Counter::kAvgIterations);
  }
}

void RunThresholdCount(benchmark::State& state, const std::vector<float>& map) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorbel::bench::CountAboveThreshold(map.data(), map.size(), kThreshold));
  }
  state.SetItemsProcessed(state.iterations());
}

void image_ladder_one_region_library(benchmark::State& state) {
  SegWorkload w;
  w.map = ImageLadderMap(1);
  w.geometry = SquareMapping(1024, static_cast<int32_t>(state.range(0)));
  RunSegmentation(state, w);
}
void image_ladder_thirty_regions_library(benchmark::State& state) {
  SegWorkload w;
  w.map = ImageLadderMap(30);
  w.geometry = SquareMapping(1024, static_cast<int32_t>(state.range(0)));
  RunSegmentation(state, w);
}
void image_ladder_floor(benchmark::State& state) {
  RunThresholdCount(state, ImageLadderMap(1));
}
void map_ladder_library(benchmark::State& state) {
  RunSegmentation(state, MapLadder(static_cast<int32_t>(state.range(0))));
}
void map_ladder_floor(benchmark::State& state) {
  RunThresholdCount(state, MapLadder(static_cast<int32_t>(state.range(0))).map);
}
void threads_map_ladder(benchmark::State& state) {
  RunSegmentation(state, MapLadder(static_cast<int32_t>(state.range(0))));
}
void threads_map_ladder_threshold_count(benchmark::State& state) {
  RunThresholdCount(state, MapLadder(static_cast<int32_t>(state.range(0))).map);
}
void network_one_region_library(benchmark::State& state) {
  RunSegmentation(state, Network(false));
}
void network_one_region_floor(benchmark::State& state) {
  RunThresholdCount(state, Network(false).map);
}
void network_many_regions_library(benchmark::State& state) {
  RunSegmentation(state, Network(true));
}
void network_many_regions_floor(benchmark::State& state) {
  RunThresholdCount(state, Network(true).map);
}

}  // namespace

BENCHMARK(image_ladder_one_region_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->RangeMultiplier(2)
    ->Range(1024, 32768);
BENCHMARK(image_ladder_thirty_regions_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->RangeMultiplier(2)
    ->Range(1024, 32768);
BENCHMARK(image_ladder_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(map_ladder_library)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->RangeMultiplier(2)
    ->Range(1024, 8192);
BENCHMARK(map_ladder_floor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->RangeMultiplier(2)
    ->Range(1024, 8192);
QUORBEL_THREAD_SCALING_BENCHMARK(threads_map_ladder)->Arg(2048)->Arg(4096);
QUORBEL_THREAD_SCALING_BENCHMARK(threads_map_ladder_threshold_count)->Arg(2048)->Arg(4096);
BENCHMARK(network_one_region_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(network_one_region_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(network_many_regions_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(network_many_regions_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
