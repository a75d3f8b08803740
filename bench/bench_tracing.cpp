// The outer-border tracer against cv::findContours (RETR_EXTERNAL, with its padded, thresholded
// copy of the image) on the same masks: a map like a segmented photograph (smoothed noise,
// thresholded), a few small regions on a large canvas, a comb, a checkerboard, plain noise,
// diagonal stripes beside their row twin, and a tall column one pixel wide.
#include <benchmark/benchmark.h>

#include <string>

#include <opencv2/imgproc.hpp>

#include "bench_support.hpp"
#include "tracing/outer_borders.hpp"

namespace {

using quorbel::ContourList;
using quorbel::ContourPoints;
using quorbel::tracing::OuterBorderTracer;
using quorbel::tracing::WindowOf;

cv::Mat Noise(int side, int percent, uint32_t seed) {
  quorbel::bench::Rng rng(seed);
  cv::Mat mask(side, side, CV_8UC1);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      mask.at<uint8_t>(y, x) = rng.Between(0, 99) < percent ? 1 : 0;
    }
  }
  return mask;
}

// Smoothed noise thresholded at its middle: ragged regions of many sizes with holes and islands,
// as a photograph segmented by a threshold gives.
cv::Mat PhotographLike(int side) {
  quorbel::bench::Rng rng(11);
  cv::Mat field(side, side, CV_32FC1);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      field.at<float>(y, x) = static_cast<float>(rng.Between(0, 1000));
    }
  }
  cv::GaussianBlur(field, field, cv::Size(0, 0), 6.0);
  cv::Mat mask;
  cv::threshold(field, mask, 500.0, 1.0, cv::THRESH_BINARY);
  mask.convertTo(mask, CV_8UC1);
  return mask;
}

cv::Mat FewSmallRegions(int side) {
  cv::Mat mask = cv::Mat::zeros(side, side, CV_8UC1);
  for (const cv::Point at :
       {cv::Point(100, 200), cv::Point(side / 2, side / 3), cv::Point(side - 300, side - 150)}) {
    cv::circle(mask, at, 40, 1, cv::FILLED);
  }
  return mask;
}

cv::Mat Comb(int side) {
  cv::Mat mask = cv::Mat::zeros(side, side, CV_8UC1);
  mask.rowRange(side - 8, side).setTo(1);
  for (int x = 0; x < side; x += 3) {
    mask.col(x).setTo(1);
  }
  return mask;
}

cv::Mat Checkerboard(int side) {
  cv::Mat mask(side, side, CV_8UC1);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      mask.at<uint8_t>(y, x) = ((x / 2 + y / 2) % 2) != 0 ? 1 : 0;
    }
  }
  return mask;
}

// Stripes two pixels thick along the anti-diagonal with a period of 64 pixels: every border
// crosses every row of its stripe, and each row holds many marks.
cv::Mat DiagonalStripes(int side) {
  cv::Mat mask(side, side, CV_8UC1);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      mask.at<uint8_t>(y, x) = (x + y) % 64 < 2 ? 1 : 0;
    }
  }
  return mask;
}

// The diagonal stripes' twin: stripes two pixels thick along the rows with the same period, the
// same pixels in runs along the rows.
cv::Mat RowStripes(int side) {
  cv::Mat mask(side, side, CV_8UC1);
  for (int y = 0; y < side; ++y) {
    mask.row(y).setTo(y % 64 < 2 ? 1 : 0);
  }
  return mask;
}

// A column one pixel wide and `height` - 2 tall in a window three pixels wide: a border down and
// up again, leaving two marks on every row.
cv::Mat TallColumn(int height) {
  cv::Mat mask = cv::Mat::zeros(height, 3, CV_8UC1);
  mask(cv::Rect(1, 1, 1, height - 2)).setTo(1);
  return mask;
}

const cv::Mat& Workload(int which) {
  static const cv::Mat masks[] = {
      PhotographLike(1024),  FewSmallRegions(4096), Comb(1024),          Checkerboard(1024),
      Noise(1024, 50, 3),    DiagonalStripes(4096), TallColumn(1 << 19), RowStripes(4096),
      DiagonalStripes(2048), RowStripes(2048)};
  return masks[which];
}

int MethodOf(ContourPoints points) {
  return points == ContourPoints::kEvery ? cv::CHAIN_APPROX_NONE : cv::CHAIN_APPROX_SIMPLE;
}

void Reference(benchmark::State& state, int which, ContourPoints points) {
  const cv::Mat& mask = Workload(which);
  ContourList contours;
  for (auto _ : state) {
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, MethodOf(points));
    benchmark::DoNotOptimize(contours.data());
  }
  state.counters["contours"] = static_cast<double>(contours.size());
}

void Library(benchmark::State& state, int which, ContourPoints points) {
  const cv::Mat& mask = Workload(which);
  OuterBorderTracer tracer;
  ContourList contours;
  for (auto _ : state) {
    tracer.FindAll(WindowOf(mask), cv::Point(0, 0), points, contours);
    benchmark::DoNotOptimize(contours.data());
  }
  state.counters["contours"] = static_cast<double>(contours.size());
}

const bool kRegistered = [] {
  struct Entry {
    const char* name;
    int which;
    ContourPoints points;
  };
  const Entry entries[] = {
      {"tracing_photograph_1024", 0, ContourPoints::kEvery},
      {"tracing_photograph_1024_end_points", 0, ContourPoints::kStraightRunEnds},
      {"tracing_three_discs_4096", 1, ContourPoints::kEvery},
      {"tracing_comb_1024", 2, ContourPoints::kEvery},
      {"tracing_checkerboard_1024", 3, ContourPoints::kEvery},
      {"tracing_noise_1024", 4, ContourPoints::kEvery},
      {"tracing_diagonal_stripes_4096", 5, ContourPoints::kEvery},
      {"tracing_tall_column_524288", 6, ContourPoints::kEvery},
      {"tracing_row_stripes_4096", 7, ContourPoints::kEvery},
      {"tracing_diagonal_stripes_2048", 8, ContourPoints::kEvery},
      {"tracing_row_stripes_2048", 9, ContourPoints::kEvery},
  };
  for (const Entry& entry : entries) {
    const std::string name = entry.name;
    benchmark::RegisterBenchmark((name + "_reference").c_str(), Reference, entry.which,
                                 entry.points)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "_library").c_str(), Library, entry.which, entry.points)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
