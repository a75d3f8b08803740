// All six exports and their sizing companions from 16 threads at once, sharing read-only inputs
// with separate outputs; every result must equal the single-threaded one. Run under ThreadSanitizer
// in CI.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "quorbel.h"

namespace {

// Inputs shared by every thread: a probability map with a few blobs and a contour set.
struct SharedInputs {
  static constexpr int kSide = 96;
  std::vector<float> map = std::vector<float>(kSide * kSide, 0.0f);
  // Initialised before the constructor body runs, like the other members; the constructor then
  // only has to fill in the map.
  MaskGeometry geometry{kSide,     kSide,     2 * kSide, 2 * kSide, 0,     0,
                        2 * kSide, 2 * kSide, 0,         0,         kSide, kSide};
  ContourAreaFilter filter{-1, -1, -1, -1, 8};
  std::vector<int32_t> pointCounts = {4, 4, 4, 4};
  // Flat x, y pairs, the four contours back to back. Each has four corners, so contour i starts at
  // index 8 * i, which the wrap setup in RunAllExports relies on.
  std::vector<int32_t> points = {10, 10, 40, 10, 40, 40, 10, 40,  // outer square
                                 20, 20, 30, 20, 30, 30, 20, 30,  // nested inside it
                                 44, 12, 60, 12, 60, 30, 44, 30,  // close to the first
                                 70, 70, 90, 70, 90, 92, 70, 92};
  std::vector<int32_t> labels = {1, 2, 3, 4}, priorities = {2, 0, 1, 0};
  std::vector<float> scores = {0.9f, 0.8f, 0.7f, 0.6f};
  // A square that overlaps the first contour (x 30 to 40, y 35 to 40) and the fourth (70 to 80
  // both ways) but misses the other two, so the calls that take it meet both cases.
  std::vector<int32_t> target = {30, 35, 80, 35, 80, 80, 30, 80};

  SharedInputs() {
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // Tiles of 16 x 16 pixels; those whose column and row indices add up to a multiple of 3
        // hold a blob. The margins leave it columns 3 to 15 and rows 4 to 15 of its tile, so
        // diagonal neighbours stay apart.
        const bool blob = (x / 16 + y / 16) % 3 == 0 && x % 16 > 2 && y % 16 > 3;
        // Blob values slope with x + y and start above the 0.5 passed to the segmentation calls:
        // the lowest, at (3, 4), is 0.5 + 0.004 * 7 = 0.528.
        map[y * kSide + x] = blob ? 0.5f + 0.004f * (x + y) : 0.1f;
      }
    }
  }
};

// Every output of one round of the six calls, as plain values to compare.
struct Outputs {
  // One entry per call in call order, 12 in a full round.
  std::vector<bool> results;
  std::vector<int32_t> ints;
  std::vector<float> floats;
  std::vector<uint8_t> bytes;
  // Exact equality, floats included, without a tolerance; a NaN in any output would make even
  // identical rounds unequal.
  bool operator==(const Outputs& o) const {
    return results == o.results && ints == o.ints && floats == o.floats && bytes == o.bytes;
  }
};

// All buffers the calls write to are locals, so concurrent callers share only `in`. Values are
// appended in a fixed order, which lets two rounds be compared position by position.
Outputs RunAllExports(const SharedInputs& in) {
  Outputs out;
  const int32_t n = static_cast<int32_t>(in.pointCounts.size());
  const int32_t side = SharedInputs::kSide;

  // Zero-filled and later recorded whole, so entries a call leaves alone match between rounds and
  // a stray write among them shows up.
  std::vector<int32_t> counts(8), points(2 * 20000);
  std::vector<float> scores(8);
  out.results.push_back(PostProcessOneMaskForSemanticSeg(
      in.map.data(), &in.geometry, 0.5f, &in.filter, counts.data(), points.data(), scores.data()));
  out.ints.insert(out.ints.end(), counts.begin(), counts.end());
  out.ints.insert(out.ints.end(), points.begin(), points.end());
  out.floats.insert(out.floats.end(), scores.begin(), scores.end());
  int32_t needed = -1;
  // Writes into the same buffers, whose contents were copied to `out` above; from this call only
  // the result and the reported room are kept.
  out.results.push_back(PostProcessOneMaskForSemanticSegWithCapacity(
      in.map.data(), &in.geometry, 0.5f, &in.filter, counts.data(), points.data(), 20000,
      scores.data(), &needed));
  out.ints.push_back(needed);

  int32_t merged = -1;
  std::vector<int32_t> mergedPoints(2 * 4000), mergedCounts(n), mergedLabels(n);
  std::vector<float> mergedScores(n);
  out.results.push_back(PostProcessContourMerge(
      n, in.points.data(), in.pointCounts.data(), in.labels.data(), in.scores.data(),
      in.priorities.data(), side, side, 7, &merged, mergedPoints.data(), mergedCounts.data(),
      mergedLabels.data(), mergedScores.data(), 4000));
  out.ints.push_back(merged);
  out.ints.insert(out.ints.end(), mergedPoints.begin(), mergedPoints.end());
  out.ints.insert(out.ints.end(), mergedLabels.begin(), mergedLabels.end());
  out.floats.insert(out.floats.end(), mergedScores.begin(), mergedScores.end());

  for (uint8_t wholeSet : {0, 1}) {
    std::vector<ContourPairMeasure> measures(n);
    out.results.push_back(PostProcessContourShortestDistanceAndIouIos(
        n, in.points.data(), in.pointCounts.data(), in.target.data(), 4, side, side, wholeSet,
        measures.data()));
    // Copied field by field, so padding inside the struct could not affect the comparison.
    for (const ContourPairMeasure& m : measures) {
      out.floats.insert(out.floats.end(), {m.iou, m.iosCompared, m.iosTarget, m.shortestDistance});
      out.ints.insert(out.ints.end(), {m.deltaX, m.deltaY});
    }
  }

  // Both modes run on the same inputs, and the organ and lesion outputs are recorded in each,
  // whichever of them the mode fills.
  for (uint8_t completeOrgan : {0, 1}) {
    std::vector<int32_t> organPoints(2 * 4000), lesionPoints(2 * 4000), lesionCounts(n);
    int32_t organCount = -1;
    out.results.push_back(PostProcessCompleteOrganOrPruneLesionContour(
        in.target.data(), 4, in.points.data(), in.pointCounts.data(), n, side, side, completeOrgan,
        organPoints.data(), &organCount, lesionPoints.data(), lesionCounts.data()));
    out.ints.push_back(organCount);
    out.ints.insert(out.ints.end(), organPoints.begin(), organPoints.end());
    out.ints.insert(out.ints.end(), lesionPoints.begin(), lesionPoints.end());
    out.ints.insert(out.ints.end(), lesionCounts.begin(), lesionCounts.end());
    int32_t organNeeded = -1;
    out.results.push_back(PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
        in.target.data(), 4, in.points.data(), in.pointCounts.data(), n, side, side, completeOrgan,
        organPoints.data(), 4000, &organCount, lesionPoints.data(), 4000, lesionCounts.data(),
        &organNeeded));
    out.ints.push_back(organNeeded);
  }

  // The entries keep raw pointers into these buffers, so the buffers must stay alive and unresized
  // through both wrap calls.
  std::vector<std::vector<int32_t>> buffers;
  std::vector<ContourWrapEntry> entries;
  for (int32_t i = 0; i < n; ++i) {
    std::vector<int32_t>& buffer = buffers.emplace_back(2 * 4000, 0);
    std::copy_n(in.points.begin() + 8 * i, 8, buffer.begin());
  }
  for (int32_t i = 0; i < n; ++i) {
    entries.push_back({7, 4, buffers[i].data()});
  }
  out.results.push_back(PostProcessContourWrap(entries.data(), n, side, side));
  for (int32_t i = 0; i < n; ++i) {
    out.ints.insert(out.ints.end(), {entries[i].wrapState, entries[i].pointCount});
    // The first 64 values, 32 points, of each 4000-point buffer.
    out.ints.insert(out.ints.end(), buffers[i].begin(), buffers[i].begin() + 64);
  }
  // The wrap call works in place on entries and buffers, so the four input corners and the entry
  // fields are put back; otherwise the companion would start from the first call's output.
  for (int32_t i = 0; i < n; ++i) {
    std::copy_n(in.points.begin() + 8 * i, 8, buffers[i].begin());
    entries[i] = {7, 4, buffers[i].data()};
  }
  const std::vector<int32_t> capacities(n, 4000);
  std::vector<int32_t> wrapNeeded(n, -1);
  out.results.push_back(PostProcessContourWrapWithCapacity(entries.data(), n, side, side,
                                                           capacities.data(), wrapNeeded.data()));
  out.ints.insert(out.ints.end(), wrapNeeded.begin(), wrapNeeded.end());
  for (int32_t i = 0; i < n; ++i) {
    out.ints.insert(out.ints.end(), {entries[i].wrapState, entries[i].pointCount});
    out.ints.insert(out.ints.end(), buffers[i].begin(), buffers[i].begin() + 64);
  }

  std::vector<uint8_t> image(side * side * 3);
  for (size_t i = 0; i < image.size(); ++i) {
    // Byte values run from 1 to 251 and never reach 0. A row is 288 bytes, no multiple of 251, so
    // neighbouring rows differ.
    image[i] = static_cast<uint8_t>(i % 251 + 1);
  }
  const ImageInfo info{side, side, 0, 3};
  out.results.push_back(GenMaskOnImageAccordingToContours(
      image.data(), &info, n, in.pointCounts.data(), in.points.data(), 2));
  out.bytes = image;
  return out;
}

TEST(Concurrency, SixteenThreadsGiveTheSingleThreadedResults) {
  const SharedInputs inputs;
  const Outputs expected = RunAllExports(inputs);
  // Checked before any thread starts: calls that failed the same way everywhere would still
  // compare equal, and returning from here with unjoined threads would terminate the program.
  for (bool ok : expected.results) {
    ASSERT_TRUE(ok);
  }

  constexpr int kThreads = 16, kRounds = 12;
  // One int per thread, sized up front, so each thread writes its own element without a lock. A
  // std::vector<bool> would pack neighbours into shared words and cause a data race.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while threads are starting; the rest is
    // by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        mismatches[t] += RunAllExports(inputs) == expected ? 0 : 1;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Read only after every join. On failure the printed vector shows which threads differed and in
  // how many of their 12 rounds.
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
