#include "morphology/region_bits.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace quorbel {
namespace {

constexpr uint64_t kAllSet = ~uint64_t{0};

}  // namespace

RegionBits::RegionBits(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      wordsPerRow_((static_cast<size_t>(width) + 63) / 64),
      lastWordColumns_(width % 64 == 0 ? kAllSet : (uint64_t{1} << (width % 64)) - 1),
      bits_(wordsPerRow_ * static_cast<size_t>(height), 0) {}

RowRunImage RunsOfBits(const RegionBits& bits) {
  RowRunImage runs(bits.Width(), bits.Height(), 0, bits.Height());
  for (int64_t y = 0; y < bits.Height(); ++y) {
    const size_t first = runs.StartRow();
    ForEachSetRun(bits.Row(y), bits.WordsPerRow(), bits.Width(), [&](int64_t begin, int64_t end) {
      runs.Append({static_cast<int32_t>(begin), static_cast<int32_t>(end)});
    });
    runs.FinishRow(y, first);
  }
  return runs;
}

RegionBits BitsOfRuns(const RowRunImage& runs) {
  RegionBits bits(runs.Width(), runs.Height());
  for (int64_t y = runs.Top(); y < int64_t{runs.Top()} + runs.BandRows(); ++y) {
    uint64_t* row = bits.Row(y);
    for (const ColumnRun& run : runs.Row(y)) {
      SetColumns(row, run.begin, run.end);
    }
  }
  return bits;
}

int32_t MorphStepCount(int32_t morphIterations, cv::Size size) {
  const int64_t magnitude = std::llabs(int64_t{morphIterations});
  const int64_t saturation = std::max(size.width, size.height);
  return static_cast<int32_t>(std::min(magnitude, saturation));
}

RegionBits GrowOrShrinkRegions(RegionBits regions, int32_t morphIterations) {
  if (morphIterations == 0) {
    return regions;
  }
  const bool grow = morphIterations > 0;
  const int32_t steps =
      MorphStepCount(morphIterations, cv::Size(regions.Width(), regions.Height()));
  const RowRunImage runs = RunsOfBits(regions);
  return BitsOfRuns(grow ? DilateRuns(runs, steps) : ErodeRuns(runs, steps));
}

}  // namespace quorbel
