// PostProcessContourMerge against the reference on generated contour sets: random and
// self-intersecting polygons, degenerate contours, clusters whose gaps sit around the closing's
// reach, nested and touching contours, combs whose spine lies off the canvas (more regions than
// contours), odd and even kernels, and point capacities placed on the boundary of every merged
// contour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "differential/differential_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace quorbel::differential {
namespace {

struct Case {
  FlatSet set;
  int32_t contourCount = 0;  // usually set.Count(); sometimes negative
  std::vector<int32_t> labels, priorities;
  std::vector<float> scores;
  int32_t width = 1, height = 1, kernelSize = 1;
  int32_t capacity = 0;
  size_t pointRoom = 0;  // points the caller's merged point buffer holds
};

// Boxes and small stars placed around a centre with gaps of about the closing's reach, so that
// some fuse and some stay apart; the first may hold a smaller one inside or touching it.
void AddCluster(Rng& rng, int32_t width, int32_t height, int32_t kernelSize, FlatSet& set) {
  int32_t left = rng.Between(-4, width), top = rng.Between(-4, height);
  const int pieces = rng.Between(2, 5);
  for (int k = 0; k < pieces; ++k) {
    const int32_t w = rng.Between(0, std::max(3, width / 5));
    const int32_t h = rng.Between(0, std::max(3, height / 5));
    set.Add(Rectangle(left, top, left + w, top + h));
    if (k == 0 && rng.Chance(30)) {
      const int32_t inset = rng.Between(0, 2);
      set.Add(Rectangle(left + inset, top + inset, left + inset + rng.Between(0, w),
                        top + inset + rng.Between(0, h)));
    }
    const int32_t gap = rng.Between(0, kernelSize + 1);
    if (rng.Chance(50)) {
      left += w + 1 + gap;
      top += rng.Between(-2, 2);
    } else {
      top += h + 1 + gap;
      left += rng.Between(-2, 2);
    }
  }
}

// A comb: a spine above or left of the canvas with teeth reaching into it, so that one contour
// leaves several pieces on the canvas.
std::vector<int32_t> Comb(Rng& rng, int32_t width, int32_t height) {
  const bool fromTop = rng.Chance(50);
  const int32_t depth = fromTop ? height : width;
  const int teeth = rng.Between(2, 5);
  std::vector<int32_t> along;  // tooth start, tooth end, ...
  int32_t position = rng.Between(0, 3);
  for (int t = 0; t < teeth; ++t) {
    const int32_t toothWidth = rng.Between(0, 4);
    along.push_back(position);
    along.push_back(position + toothWidth);
    position += toothWidth + 1 + rng.Between(0, 12);
  }
  const int32_t spine = -rng.Between(3, 8);
  std::vector<int32_t> points;  // in (along, across) coordinates, then swapped as needed
  auto add = [&](int32_t a, int32_t b) {
    points.push_back(fromTop ? a : b);
    points.push_back(fromTop ? b : a);
  };
  add(along.front(), spine - 2);
  add(along.back(), spine - 2);
  for (int t = teeth - 1; t >= 0; --t) {
    const int32_t reach = rng.Between(0, std::max(1, depth / 2));
    add(along[2 * t + 1], reach);
    add(along[2 * t], reach);
    if (t > 0) {
      add(along[2 * t], spine);
      add(along[2 * t - 1], spine);
    }
  }
  return points;
}

// A frame of four bars around a hole with an island in it: the island has no outline of its
// own and counts toward the frame's region.
void AddFrameWithIsland(Rng& rng, int32_t width, int32_t height, FlatSet& set) {
  const int32_t left = rng.Between(-2, width / 2), top = rng.Between(-2, height / 2);
  const int32_t side = rng.Between(8, std::max(9, std::min(width, height) / 2));
  const int32_t bar = rng.Between(1, 3);
  set.Add(Rectangle(left, top, left + side, top + bar - 1));
  set.Add(Rectangle(left, top + side - bar + 1, left + side, top + side));
  set.Add(Rectangle(left, top, left + bar - 1, top + side));
  set.Add(Rectangle(left + side - bar + 1, top, left + side, top + side));
  const int32_t middle = side / 2;
  set.Add(Rectangle(left + middle - 1, top + middle - 1, left + middle + rng.Between(0, 1),
                    top + middle + rng.Between(0, 1)));
}

// Two boxes side by side on the same rows, the first making up about 30% of their union, so that
// the first one's overlap with their region lands on either side of the candidate threshold.
void AddOverlapPair(Rng& rng, int32_t left, int32_t top, FlatSet& set) {
  // On a single row, a union one pixel off moves the overlap across the threshold.
  const int32_t t = rng.Between(1, 4), rows = rng.Chance(40) ? 1 : rng.Between(2, 12);
  const int32_t first = 3 * t, second = 7 * t + rng.Between(-1, 1);
  set.Add(Rectangle(left, top, left + first - 1, top + rows - 1));
  set.Add(Rectangle(left + first, top, left + first + second - 1, top + rows - 1));
}

int32_t RandomKernel(Rng& rng) {
  if (rng.Chance(3)) {
    return rng.Between(-1, 0);  // refused
  }
  return rng.Between(1, 9);
}

// The point counts of the outlines that the pass will trace, found the direct way, so that
// capacities can be placed on the boundary of each merged contour. Empty when the case fails
// before tracing.
std::vector<int32_t> TracedPointCounts(const Case& c) {
  std::vector<int32_t> counts;
  if (c.contourCount < 0 || c.kernelSize < 1 || c.width < 1 || c.height < 1) {
    return counts;
  }
  cv::Mat canvas = cv::Mat::zeros(cv::Size(c.width, c.height), CV_8UC1);
  size_t first = 0;
  for (int32_t n : c.set.pointCounts) {
    if (n < 0) {
      return counts;
    }
    if (n > 0) {
      std::vector<cv::Point> polygon;
      for (int32_t k = 0; k < n; ++k) {
        polygon.emplace_back(c.set.points[2 * (first + k)], c.set.points[2 * (first + k) + 1]);
      }
      cv::fillPoly(canvas, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255));
    }
    first += static_cast<size_t>(n);
  }
  const cv::Mat element =
      cv::getStructuringElement(cv::MORPH_RECT, cv::Size(c.kernelSize, c.kernelSize));
  cv::morphologyEx(canvas, canvas, cv::MORPH_CLOSE, element);
  std::vector<std::vector<cv::Point>> outlines;
  cv::findContours(canvas, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  for (const auto& outline : outlines) {
    counts.push_back(static_cast<int32_t>(outline.size()));
  }
  return counts;
}

void ChooseCapacity(Rng& rng, Case& c) {
  const std::vector<int32_t> counts = TracedPointCounts(c);
  int64_t total = 0;
  for (int32_t n : counts) {
    total += n;
  }
  const int kind = rng.Between(0, 99);
  int64_t capacity = 0;
  if (kind < 35 || counts.empty()) {
    capacity = total + 2 + rng.Between(0, 4);  // ample, or just enough
  } else if (kind < 70) {
    // On the boundary of merged contour G: T + n + 2 fits, T + n + 1 does not.
    const int32_t g = rng.Between(0, static_cast<int32_t>(counts.size()) - 1);
    int64_t before = 0;
    for (int32_t k = 0; k < g; ++k) {
      before += counts[static_cast<size_t>(k)];
    }
    capacity = before + counts[static_cast<size_t>(g)] + rng.Between(0, 3);
  } else if (kind < 85) {
    capacity = rng.Between(-2, 12);
  } else if (kind < 92) {
    capacity = rng.Between(0, static_cast<int32_t>(std::min<int64_t>(total + 4, 1 << 20)));
  } else if (kind < 96) {
    capacity = std::numeric_limits<int32_t>::max();
  } else {
    capacity = std::numeric_limits<int32_t>::min();
  }
  c.capacity = static_cast<int32_t>(capacity);
  // The caller's buffer holds `capacity` points, or everything the pass can write when that is
  // less; the guard zones around it show any write beyond.
  c.pointRoom = static_cast<size_t>(std::clamp<int64_t>(capacity, 0, total + 4));
}

// A small blob on a larger canvas: a box or a star-like polygon a few to some tens of pixels
// across, as a segmentation would hand over.
std::vector<int32_t> Blob(Rng& rng, int32_t width, int32_t height) {
  const int32_t cx = rng.Between(0, width - 1), cy = rng.Between(0, height - 1);
  const int32_t radius = rng.Between(1, 16);
  if (rng.Chance(30)) {
    return Rectangle(cx - radius, cy - rng.Between(0, radius), cx + rng.Between(0, radius),
                     cy + radius);
  }
  const int n = rng.Between(3, 14);
  std::vector<int32_t> points;
  for (int k = 0; k < n; ++k) {
    const double angle = 6.283185307179586 * k / n;
    const double r = radius * (0.5 + 0.5 * rng.Unit());
    points.push_back(cx + static_cast<int32_t>(r * std::cos(angle)));
    points.push_back(cy + static_cast<int32_t>(r * std::sin(angle)));
  }
  return points;
}

Case RandomCase(Rng& rng) {
  Case c;
  const int kind = rng.Between(0, 99);
  if (kind < 15) {
    // A scene: many blobs on a larger canvas, some in clusters.
    c.width = rng.Between(60, 300);
    c.height = rng.Between(60, 300);
  } else {
    c.width = RandomSide(rng);
    c.height = RandomSide(rng);
  }
  c.kernelSize = RandomKernel(rng);
  const int32_t kernelReach = std::max(c.kernelSize, 1);

  if (kind < 15) {
    const int blobs = rng.Between(5, 40);
    for (int b = 0; b < blobs; ++b) {
      c.set.Add(Blob(rng, c.width, c.height));
    }
    for (int k = rng.Between(0, 3); k > 0; --k) {
      AddCluster(rng, c.width, c.height, kernelReach, c.set);
    }
  } else if (kind < 25) {
    // Pairs whose overlap with their region lies about the candidate threshold, each in a cell
    // of its own, with now and then a contour on top.
    c.width = rng.Between(50, 160);
    c.height = rng.Between(20, 120);
    for (int32_t top = 1; top + 14 < c.height; top += 20) {
      for (int32_t left = 1; left + 46 < c.width; left += 50) {
        AddOverlapPair(rng, left, top, c.set);
        if (rng.Chance(20)) {
          c.set.Add(Blob(rng, c.width, c.height));
        }
      }
    }
  } else if (kind < 35) {
    // Combs alone: several regions from one or two contours.
    for (int k = rng.Between(1, 2); k > 0; --k) {
      c.set.Add(Comb(rng, c.width, c.height));
    }
  } else {
    // A mix of the shared random contours and the shapes that matter to merging.
    c.set = RandomContourSet(rng, c.width, c.height, rng.Chance(20) ? 24 : 8);
    if (rng.Chance(50)) {
      AddCluster(rng, c.width, c.height, kernelReach, c.set);
    }
    if (rng.Chance(15)) {
      c.set.Add(Comb(rng, c.width, c.height));
    }
    if (rng.Chance(10)) {
      AddFrameWithIsland(rng, c.width, c.height, c.set);
    }
    if (rng.Chance(20)) {
      AddOverlapPair(rng, rng.Between(-2, c.width / 2), rng.Between(-2, c.height / 2), c.set);
    }
  }
  if (rng.Chance(2)) {
    (rng.Chance(50) ? c.width : c.height) = rng.Between(-1, 0);  // refused by the image library
  }
  const int32_t n = c.set.Count();
  c.contourCount = n;
  if (rng.Chance(2)) {
    c.contourCount = -rng.Between(1, 3);
  } else if (n > 0 && rng.Chance(2)) {
    c.set.pointCounts[static_cast<size_t>(rng.Between(0, n - 1))] = -rng.Between(1, 2);
  }

  // Labels include -1; priorities cluster on few values so that ties are common.
  for (int32_t i = 0; i < n; ++i) {
    c.labels.push_back(rng.Chance(15) ? -1 : rng.Between(0, 6));
    c.priorities.push_back(rng.Between(-1, 4));
    c.scores.push_back(rng.Chance(30) ? 0.25f * static_cast<float>(rng.Between(0, 4)) : rng.Unit());
  }
  ChooseCapacity(rng, c);
  return c;
}

struct Outcome {
  bool ok;
  std::vector<uint8_t> mergedCount, points, pointCounts, labels, scores;
  bool operator==(const Outcome& o) const {
    return ok == o.ok && mergedCount == o.mergedCount && points == o.points &&
           pointCounts == o.pointCounts && labels == o.labels && scores == o.scores;
  }
};

template <typename Export>
Outcome RunExport(Export fn, const Case& c) {
  const size_t n = c.set.pointCounts.size();
  GuardedArray<int32_t> mergedCount(1), points(2 * c.pointRoom), pointCounts(n), labels(n);
  GuardedArray<float> scores(n);
  const bool ok =
      fn(c.contourCount, c.set.Points(), c.set.Counts(), c.labels.data(), c.scores.data(),
         c.priorities.data(), c.width, c.height, c.kernelSize, mergedCount.Data(), points.Data(),
         pointCounts.Data(), labels.Data(), scores.Data(), c.capacity);
  return {ok,
          mergedCount.AllBytes(),
          points.AllBytes(),
          pointCounts.AllBytes(),
          labels.AllBytes(),
          scores.AllBytes()};
}

// How a call ended, read from the reference's outputs.
enum Ending { kCompleted, kMoreRegionsThanContours, kOutOfCapacity, kRaised, kEndingCount };

Ending EndingOf(const Outcome& outcome, const Case& c) {
  if (outcome.ok) {
    return kCompleted;
  }
  const std::vector<uint8_t> untouched(outcome.mergedCount.size(), GuardedArray<int32_t>::kPattern);
  if (outcome.mergedCount == untouched) {
    return kRaised;
  }
  int32_t merged = 0;
  std::memcpy(&merged, outcome.mergedCount.data() + GuardedArray<int32_t>::kGuard * sizeof(int32_t),
              sizeof(merged));
  return merged > c.contourCount ? kMoreRegionsThanContours : kOutOfCapacity;
}

TEST(ContourMergeDifferential, MatchesTheReferenceByteForByte) {
  const int cases = CaseCount(1500);
  std::vector<int> endings(kEndingCount, 0);
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed);
    const Case c = RandomCase(rng);
    const Outcome library = RunExport(&::PostProcessContourMerge, c);
    const Outcome reference = RunExport(&reference::PostProcessContourMerge, c);
    ASSERT_TRUE(library == reference)
        << "seed " << seed << " (" << c.width << " x " << c.height << ", kernel " << c.kernelSize
        << ", " << c.contourCount << " contours, capacity " << c.capacity << ")";
    ++endings[EndingOf(reference, c)];
  }
  // The generator reaches every way a call can end.
  if (cases >= 1500) {
    EXPECT_GT(endings[kCompleted], cases / 4);
    EXPECT_GT(endings[kMoreRegionsThanContours], 0);
    EXPECT_GT(endings[kOutOfCapacity], cases / 10);
    EXPECT_GT(endings[kRaised], 0);
  }
}

// A large canvas that a few small clusters barely cover, some on its edges or corners, merged in
// windows around them, with odd and even kernels on both sides of the run closing's threshold.
Case LargeSparseCase(Rng& rng) {
  Case c;
  c.width = rng.Between(2048, 2600);
  c.height = rng.Between(2048, 2300);
  const int32_t kernels[] = {1, 2, 3, 6, 7, 16, 33, 48, 49, 64};
  c.kernelSize = kernels[rng.Between(0, 9)];
  for (int k = rng.Between(1, 4); k > 0; --k) {
    FlatSet local;
    AddCluster(rng, 80, 80, std::min(c.kernelSize, 12), local);
    const int32_t dx =
        rng.Chance(30) ? (rng.Chance(50) ? -40 : c.width - 40) : rng.Between(0, c.width);
    const int32_t dy =
        rng.Chance(30) ? (rng.Chance(50) ? -40 : c.height - 40) : rng.Between(0, c.height);
    size_t first = 0;
    for (const int32_t count : local.pointCounts) {
      std::vector<int32_t> contour;
      for (size_t p = first; p < first + static_cast<size_t>(count); ++p) {
        contour.push_back(local.points[2 * p] + dx);
        contour.push_back(local.points[2 * p + 1] + dy);
      }
      c.set.Add(contour);
      first += static_cast<size_t>(count);
    }
  }
  c.contourCount = c.set.Count();
  for (int32_t i = 0; i < c.contourCount; ++i) {
    c.labels.push_back(rng.Between(0, 6));
    c.priorities.push_back(rng.Between(-1, 4));
    c.scores.push_back(rng.Unit());
  }
  ChooseCapacity(rng, c);
  return c;
}

TEST(ContourMergeDifferential, LargeSparseCanvasesMatchTheReference) {
  const int cases = CaseCount(40);
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed);
    const Case c = LargeSparseCase(rng);
    ASSERT_TRUE(RunExport(&::PostProcessContourMerge, c) ==
                RunExport(&reference::PostProcessContourMerge, c))
        << "seed " << seed << " (" << c.width << " x " << c.height << ", kernel " << c.kernelSize
        << ", " << c.contourCount << " contours)";
  }
}

}  // namespace
}  // namespace quorbel::differential
