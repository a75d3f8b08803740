// The contour merge: 60 star-shaped contours about 30 pixels across on a 512 x 512 canvas, some
// overlapping and some a few pixels apart, closed with a 7 x 7 element.
#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

struct MergeWorkload {
  static constexpr int kSide = 512, kContours = 60, kKernelSize = 7;
  std::vector<int32_t> points, pointCounts, labels, priorities;
  std::vector<float> scores;

  MergeWorkload() {
    quorbel::bench::Rng rng(11);
    std::vector<cv::Point> centres;
    for (int i = 0; i < kContours; ++i) {
      cv::Point centre;
      if (i % 3 == 2) {
        // Beside an earlier contour: overlapping it, touching it, or a few pixels away.
        const cv::Point& other = centres[static_cast<size_t>(rng.Between(0, i - 1))];
        const int distance = rng.Between(10, 36);
        const double angle = 6.283185307179586 * rng.Between(0, 359) / 360.0;
        centre = {other.x + static_cast<int>(distance * std::cos(angle)),
                  other.y + static_cast<int>(distance * std::sin(angle))};
      } else {
        centre = {rng.Between(20, kSide - 21), rng.Between(20, kSide - 21)};
      }
      centres.push_back(centre);
      const int vertices = 12;
      const int radius = rng.Between(12, 17);
      for (int k = 0; k < vertices; ++k) {
        const double angle = 6.283185307179586 * k / vertices;
        const double r = radius * (0.75 + 0.25 * rng.Between(0, 100) / 100.0);
        points.push_back(centre.x + static_cast<int32_t>(r * std::cos(angle)));
        points.push_back(centre.y + static_cast<int32_t>(r * std::sin(angle)));
      }
      pointCounts.push_back(vertices);
      labels.push_back(rng.Between(1, 4));
      priorities.push_back(rng.Between(0, 3));
      scores.push_back(static_cast<float>(rng.Between(50, 100)) / 100.0f);
    }
  }
};

const MergeWorkload& Data() {
  static const MergeWorkload data;
  return data;
}

template <typename Export>
void RunMerge(benchmark::State& state, Export fn) {
  const MergeWorkload& w = Data();
  const int32_t capacity = 4 * MergeWorkload::kSide * MergeWorkload::kSide;
  std::vector<int32_t> mergedPoints(2 * static_cast<size_t>(capacity));
  std::vector<int32_t> mergedPointCounts(MergeWorkload::kContours);
  std::vector<int32_t> mergedLabels(MergeWorkload::kContours);
  std::vector<float> mergedScores(MergeWorkload::kContours);
  int32_t mergedCount = 0;
  for (auto _ : state) {
    const bool ok =
        fn(MergeWorkload::kContours, w.points.data(), w.pointCounts.data(), w.labels.data(),
           w.scores.data(), w.priorities.data(), MergeWorkload::kSide, MergeWorkload::kSide,
           MergeWorkload::kKernelSize, &mergedCount, mergedPoints.data(), mergedPointCounts.data(),
           mergedLabels.data(), mergedScores.data(), capacity);
    if (!ok) {
      state.SkipWithError("the merge failed");
      break;
    }
    benchmark::DoNotOptimize(mergedCount);
  }
  state.counters["merged"] = benchmark::Counter(mergedCount, benchmark::Counter::kAvgThreads);
}

void merge_reference(benchmark::State& state) {
  RunMerge(state, &quorbel::reference::PostProcessContourMerge);
}
void merge_library(benchmark::State& state) {
  RunMerge(state, &PostProcessContourMerge);
}
// What no implementation can avoid: filling the union, the closing and the outline search.
void merge_floor(benchmark::State& state) {
  const MergeWorkload& w = Data();
  for (auto _ : state) {
    cv::Mat canvas = cv::Mat::zeros(cv::Size(MergeWorkload::kSide, MergeWorkload::kSide), CV_8UC1);
    size_t first = 0;
    for (int32_t count : w.pointCounts) {
      const cv::Point* polygon = reinterpret_cast<const cv::Point*>(w.points.data()) + first;
      cv::fillPoly(canvas, &polygon, &count, 1, cv::Scalar(255));
      first += static_cast<size_t>(count);
    }
    const cv::Mat element = cv::getStructuringElement(
        cv::MORPH_RECT, cv::Size(MergeWorkload::kKernelSize, MergeWorkload::kKernelSize));
    cv::morphologyEx(canvas, canvas, cv::MORPH_CLOSE, element);
    std::vector<std::vector<cv::Point>> outlines;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(canvas, outlines, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    benchmark::DoNotOptimize(outlines.data());
  }
}
// The same two with OpenCV's own thread pool switched off for the run: the reference's
// whole-canvas thresholds and the closing then run on the calling thread alone.
template <typename Export>
void RunMergeOnOneOpenCvThread(benchmark::State& state, Export fn) {
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  RunMerge(state, fn);
  cv::setNumThreads(threads);
}
void merge_cv1_reference(benchmark::State& state) {
  RunMergeOnOneOpenCvThread(state, &quorbel::reference::PostProcessContourMerge);
}
void merge_cv1_library(benchmark::State& state) {
  RunMergeOnOneOpenCvThread(state, &PostProcessContourMerge);
}
void threads_merge(benchmark::State& state) {
  RunMerge(state, &PostProcessContourMerge);
  state.SetItemsProcessed(state.iterations());
}

// A few small squares, each filled as one contour of four corners, merged on a canvas of
// `side` x `side` with `kernelSize`: the workloads of big canvases and of kernels near the one
// that spans the canvas. The time and the peak resident memory above the start are reported.
void RunSquaresMerge(benchmark::State& state, int32_t side, int32_t kernelSize) {
  const int32_t corners[][2] = {{100, 100}, {160, 100}, {400, 420}};
  constexpr int32_t kSquare = 40;
  std::vector<int32_t> points, pointCounts, labels, priorities;
  std::vector<float> scores;
  for (const auto& corner : corners) {
    const int32_t x = corner[0], y = corner[1];
    for (const int32_t value : {x, y, x + kSquare, y, x + kSquare, y + kSquare, x, y + kSquare}) {
      points.push_back(value);
    }
    pointCounts.push_back(4);
    labels.push_back(static_cast<int32_t>(labels.size()) + 1);
    priorities.push_back(2);
    scores.push_back(0.5f);
  }
  const int32_t count = static_cast<int32_t>(pointCounts.size());
  const int32_t capacity = 1 << 20;
  std::vector<int32_t> mergedPoints(2 * static_cast<size_t>(capacity));
  std::vector<int32_t> mergedPointCounts(static_cast<size_t>(count));
  std::vector<int32_t> mergedLabels(static_cast<size_t>(count));
  std::vector<float> mergedScores(static_cast<size_t>(count));
  int32_t mergedCount = 0;
  const quorbel::bench::PeakResidentGrowth memory;
  for (auto _ : state) {
    const bool ok = PostProcessContourMerge(
        count, points.data(), pointCounts.data(), labels.data(), scores.data(), priorities.data(),
        side, side, kernelSize, &mergedCount, mergedPoints.data(), mergedPointCounts.data(),
        mergedLabels.data(), mergedScores.data(), capacity);
    if (!ok) {
      state.SkipWithError("the merge failed");
      break;
    }
    benchmark::DoNotOptimize(mergedCount);
  }
  state.counters["merged"] = mergedCount;
  state.counters["points"] = mergedPointCounts.empty() ? 0 : mergedPointCounts[0];
  state.counters["peak_MB"] = memory.Megabytes();
}
// A kernel two pixels below the one that spans a 6000 x 6000 canvas, and its twin at that one.
void merge_kernel_below_spanning_library(benchmark::State& state) {
  RunSquaresMerge(state, 6000, 11997);
}
void merge_kernel_spanning_library(benchmark::State& state) {
  RunSquaresMerge(state, 6000, 11999);
}
// Three small squares on a 30000 x 30000 canvas, and their twin on a canvas just holding them.
void merge_squares_huge_canvas_library(benchmark::State& state) {
  RunSquaresMerge(state, 30000, 7);
}
void merge_squares_small_canvas_library(benchmark::State& state) {
  RunSquaresMerge(state, 512, 7);
}

}  // namespace

BENCHMARK(merge_kernel_below_spanning_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(merge_kernel_spanning_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(merge_squares_huge_canvas_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(merge_squares_small_canvas_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(merge_reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(merge_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(merge_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(merge_cv1_reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(merge_cv1_library)->Unit(benchmark::kMillisecond)->UseRealTime();
QUORBEL_THREAD_SCALING_BENCHMARK(threads_merge);
