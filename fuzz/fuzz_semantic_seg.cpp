// Fuzzes PostProcessOneMaskForSemanticSeg and its sizing companion with hostile geometries, filters
// and probability maps, among them combs and thin diagonals, whose outlines come closest to the
// header's bound.
#include <algorithm>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

using namespace quorbel::fuzz;

// One decoded input for the segmentation call: a row-major probability map of maskHeight rows, the
// geometry that places it in the image, the threshold and the area filter. ReadCase paints the
// map, RunExport runs it through the export and its companion, and Collect checks and gathers what
// they wrote.
struct Case {
  std::vector<float> map;
  MaskGeometry geometry{};
  float threshold = 0.5f;
  ContourAreaFilter filter{};
};

Case ReadCase(FuzzInput& in) {
  Case c;
  MaskGeometry& g = c.geometry;
  g.maskHeight = in.Dimension(40);
  g.maskWidth = in.Dimension(40);
  g.imageHeight = in.Dimension(64);
  g.imageWidth = in.Dimension(64);
  g.roiTop = in.Hostile(-8, 64);
  g.roiLeft = in.Hostile(-8, 64);
  g.roiHeight = in.Hostile(0, 80);
  g.roiWidth = in.Hostile(0, 80);
  g.maskRoiTop = in.Hostile(-4, 40);
  g.maskRoiLeft = in.Hostile(-4, 40);
  g.maskRoiHeight = in.Hostile(0, 48);
  g.maskRoiWidth = in.Hostile(0, 48);
  c.threshold = in.Probability();
  c.filter = {in.Hostile(-1, 200), in.Hostile(-1, 2000), in.Hostile(-1, 400), in.Hostile(-1, 4000),
              0};
  const int capacityKind = in.Byte() % 8;
  // Kind 0 gives the smallest 32-bit value, kind 1 gives -2 to 0, and the other six give 1 to 12.
  // Most cases thus have room for contours, while the rest exercise a limit that allows none.
  c.filter.maxContours = capacityKind == 0   ? std::numeric_limits<int32_t>::min()
                         : capacityKind == 1 ? in.Between(-2, 0)
                                             : in.Between(1, 12);

  // Stays 0 unless both sides are positive, and is multiplied in 64 bits so that two large sides
  // cannot overflow. The map is then empty and RunWithRoom passes null for it.
  const int64_t pixels =
      g.maskHeight > 0 && g.maskWidth > 0 ? int64_t{g.maskHeight} * g.maskWidth : 0;
  c.map.assign(static_cast<size_t>(pixels), 0.0f);
  // Noise, then blobs: rectangles of one probability each.
  if (in.Flag()) {
    // Draws a value for each pixel, so noise uses up input in proportion to the size of the map.
    for (float& p : c.map) {
      p = in.Probability();
    }
  }
  // Combs (one-pixel teeth every other column or row, from a spine) and one-pixel diagonals.
  const int shapes = pixels > 0 ? in.Between(0, 3) : 0;
  // shapes is 0 for an empty map, so the ranges ending at maskHeight - 1 and maskWidth - 1 below
  // are never asked for with an end under their start.
  for (int k = 0; k < shapes; ++k) {
    const float p = in.Probability();
    // The row is widened before multiplying, so the index is computed in size_t and not in 32
    // bits.
    auto at = [&](int32_t x, int32_t y) -> float& {
      return c.map[static_cast<size_t>(y) * g.maskWidth + x];
    };
    const int kind = in.Byte() % 4;
    // The spine is a row and the teeth hang from it. On a mask 5 wide with spine 2, row 2 is
    // filled, and below it columns 0, 2 and 4; rows 0 and 1 keep what they had.
    if (kind == 0) {
      const int32_t spine = in.Between(0, g.maskHeight - 1);
      for (int32_t x = 0; x < g.maskWidth; ++x) {
        for (int32_t y = 0; y < g.maskHeight; ++y) {
          if (y == spine || (x % 2 == 0 && y > spine)) {
            at(x, y) = p;
          }
        }
      }
    } else if (kind == 1) {
      // The same comb turned on its side: the spine is a column and the teeth run right along the
      // even rows.
      const int32_t spine = in.Between(0, g.maskWidth - 1);
      for (int32_t y = 0; y < g.maskHeight; ++y) {
        for (int32_t x = 0; x < g.maskWidth; ++x) {
          if (x == spine || (y % 2 == 0 && x > spine)) {
            at(x, y) = p;
          }
        }
      }
    } else {
      // A diagonal, down to the right or to the left, from a random start.
      const int32_t dx = kind == 2 ? 1 : -1;
      // y starts inside and only grows, so just its lower limit is tested, while x can leave on
      // either side. On a mask 5 wide and 4 high, a start at (3, 1) going right paints (3, 1) and
      // (4, 2), then stops at x = 5.
      int32_t x = in.Between(0, g.maskWidth - 1), y = in.Between(0, g.maskHeight - 1);
      for (; x >= 0 && x < g.maskWidth && y < g.maskHeight; x += dx, ++y) {
        at(x, y) = p;
      }
    }
  }
  // Blobs are painted last and overwrite noise and shapes alike. The pixels test in the loop
  // condition comes before any range is drawn from the mask's sides.
  const int blobs = in.Between(0, 8);
  for (int b = 0; b < blobs && pixels > 0; ++b) {
    const int32_t left = in.Between(0, g.maskWidth - 1), top = in.Between(0, g.maskHeight - 1);
    // left is at most maskWidth - 1 and the width drawn is at least 1, so after clipping a blob
    // still covers one column or more; the same holds for its rows.
    const int32_t right = std::min(g.maskWidth, left + in.Between(1, 16));
    const int32_t bottom = std::min(g.maskHeight, top + in.Between(1, 16));
    const float p = in.Probability();
    for (int32_t y = top; y < bottom; ++y) {
      std::fill(&c.map[static_cast<size_t>(y) * g.maskWidth + left],
                &c.map[static_cast<size_t>(y) * g.maskWidth + right], p);
    }
  }
  return c;
}

struct Outcome {
  bool ok = false;
  std::vector<uint8_t> pointCounts, points, scores;  // every byte, guard zones included
  bool operator==(const Outcome& o) const {
    return ok == o.ok && pointCounts == o.pointCounts && points == o.points && scores == o.scores;
  }
};

using Export = bool (*)(const float*, const MaskGeometry*, float, const ContourAreaFilter*,
                        int32_t*, int32_t*, float*);

// Checks what any call may write, and collects the outputs.
Outcome Collect(bool ok, size_t capacity, const GuardedArray<int32_t>& pointCounts,
                const GuardedArray<int32_t>& points, const GuardedArray<float>& scores,
                const Case& c) {
  // With no capacity a call may write to none of the three arrays, whether or not it succeeds.
  if (capacity == 0) {
    Check(pointCounts.Untouched() && points.Untouched() && scores.Untouched(),
          "maxContours <= 0 writes nothing");
  }
  Check(pointCounts.UntouchedFrom(capacity) && scores.UntouchedFrom(capacity),
        "writes stay inside pointCounts and scores");
  Check(points.UntouchedFrom(points.Count()), "writes stay inside points");
  if (ok) {
    size_t written = 0;
    int64_t total = 0;
    // The contour count is not returned, so it is found by scanning to the first count that is not
    // positive. With capacity 4 and counts {5, 3, 0, 0}, written is 2 and total is 8: integers
    // from 16 on in points and scores from index 2 on must be untouched. The capacity test comes
    // first to keep the index in range.
    while (written < capacity && pointCounts.Data()[written] > 0) {
      total += pointCounts.Data()[written++];
    }
    // Requires exactly 0, so a negative count that ended the scan, or a positive one after a gap,
    // is caught here.
    for (size_t k = written; k < capacity; ++k) {
      Check(pointCounts.Data()[k] == 0, "entries after the last contour are 0");
    }
    Check(scores.UntouchedFrom(written), "unwritten scores keep their values");
    Check(points.UntouchedFrom(static_cast<size_t>(2 * total)), "no point beyond the counts");
    Check(InsideCanvas(points.Data(), total, c.geometry.imageWidth, c.geometry.imageHeight),
          "every point lies inside the image");
  }
  return {ok, pointCounts.AllBytes(), points.AllBytes(), scores.AllBytes()};
}

// The export with room for `pointRoom` points.
Outcome RunWithRoom(Export fn, const Case& c, size_t pointRoom) {
  // maxContours sets the length of pointCounts and scores, and is clamped because it can be as low
  // as the smallest 32-bit value.
  const size_t capacity = static_cast<size_t>(std::max(c.filter.maxContours, 0));
  GuardedArray<int32_t> pointCounts(capacity), points(2 * pointRoom);
  GuardedArray<float> scores(capacity);
  const bool ok = fn(c.map.empty() ? nullptr : c.map.data(), &c.geometry, c.threshold, &c.filter,
                     pointCounts.Data(), points.Data(), scores.Data());
  return Collect(ok, capacity, pointCounts, points, scores, c);
}

// The companion with a capacity of `pointRoom` points, and the room it reported (-1 for none).
Outcome RunCompanion(const Case& c, int32_t pointRoom, int32_t& needed) {
  // Builds the same arrays as RunWithRoom for an equal pointRoom, which is what lets the outcomes
  // of the two be compared byte for byte. pointRoom must not be negative.
  const size_t capacity = static_cast<size_t>(std::max(c.filter.maxContours, 0));
  GuardedArray<int32_t> pointCounts(capacity), points(2 * static_cast<size_t>(pointRoom));
  GuardedArray<float> scores(capacity);
  GuardedArray<int32_t> neededOut(1);
  const bool ok = PostProcessOneMaskForSemanticSegWithCapacity(
      c.map.empty() ? nullptr : c.map.data(), &c.geometry, c.threshold, &c.filter,
      pointCounts.Data(), points.Data(), pointRoom, scores.Data(), neededOut.Data());
  Check(neededOut.UntouchedFrom(1), "one pointsNeeded");
  // A report of 0 points is a real answer, so silence is given as -1 instead.
  needed = neededOut.Untouched() ? -1 : neededOut.Data()[0];
  return Collect(ok, capacity, pointCounts, points, scores, c);
}

// Stands in for a call that fails without writing. Through RunWithRoom it produces untouched
// arrays of any wanted room to compare a refusal with.
bool NoCall(const float*, const MaskGeometry*, float, const ContourAreaFilter*, int32_t*, int32_t*,
            float*) {
  return false;
}

// The original with its points sized by the header's bound; then the companion, which must
// report the room the original used, write nothing else when one point short, and write the
// original's bytes with exactly that room.
Outcome RunExport(Export fn, const Case& c) {
  // This run serves the comparison with the reference and is the value returned on every path. The
  // companion runs after it only add checks.
  const Outcome bounded =
      RunWithRoom(fn, c, Room(QuorbelSemanticSegPointsBound(&c.geometry, &c.filter)));
  if (fn != &PostProcessOneMaskForSemanticSeg) {
    return bounded;
  }
  int32_t needed = -1;
  // A capacity of 0 asks for the need without offering any room.
  const Outcome probe = RunCompanion(c, 0, needed);
  if (!bounded.ok) {
    Check(!probe.ok && needed == -1, "a failure of the original is the companion's too");
    // bounded cannot be used for this comparison, as its points array has the bound's length and
    // not 0.
    Check(probe == RunWithRoom(fn, c, 0), "and writes what the original writes");
    return bounded;
  }
  Check(needed >= 0, "the companion reports its room");
  // Skipped for a need of 0: a call with zero room may then succeed, and one point short would be
  // a negative room.
  if (needed > 0) {
    Check(!probe.ok && probe == RunWithRoom(&NoCall, c, 0),
          "zero room writes nothing but the room");
    int32_t shortNeeded = -1;
    const Outcome refused = RunCompanion(c, needed - 1, shortNeeded);
    Check(!refused.ok && shortNeeded == needed, "one point short reports the same room");
    // Uses the same shortened room for the untouched arrays, so any difference is a write by the
    // companion and not a difference in length.
    Check(refused == RunWithRoom(&NoCall, c, needed - 1),
          "one point short writes nothing but the room");
  }
  int32_t exactNeeded = -1;
  // The need must come out the same on success as on refusal, so a caller can rely on the figure
  // from the first call.
  const Outcome exact = RunCompanion(c, needed, exactNeeded);
  Check(exact.ok && exactNeeded == needed, "exactly the room succeeds");
  // The original runs once more with this exact room, which also checks that it stays within the
  // need the companion reported.
  Check(exact == RunWithRoom(fn, c, static_cast<size_t>(needed)),
        "exactly the room gives the original's bytes");
  return bounded;
}

// The reference fills every mapped contour on the image canvas: its mapped rows must be few.
bool ReferenceCanRun(const Case& c) {
  const MaskGeometry& g = c.geometry;
  // Widened before taking the absolute value, since the magnitude of the smallest 32-bit integer
  // does not fit in 32 bits.
  const int64_t magnitude = std::llabs(int64_t{g.roiTop}) + std::llabs(int64_t{g.roiHeight});
  // The margin is 2 rows, plus 1 for each full 4194304 of magnitude, so it widens as the
  // coordinates grow.
  const int64_t slack = (magnitude >> 22) + 2;
  // A negative height extends the range upwards and a positive one downwards. roiTop 10 with
  // height 80 gives 8 to 92, a span of 84; with height -5 it gives 3 to 12.
  int64_t low = int64_t{g.roiTop} + std::min(g.roiHeight, 0) - slack;
  int64_t high = int64_t{g.roiTop} + std::max(g.roiHeight, 0) + slack;
  // For a mask region of zero height the range is stretched to take in row 0, so a region far from
  // the top of the image then counts as tall.
  if (g.maskRoiHeight == 0) {
    low = std::min<int64_t>(low, 0);
    high = std::max<int64_t>(high, 0);
  }
  return high - low <= kReferenceRowSpan;
}

}  // namespace

// libFuzzer calls this once per input; the bytes belong to it and are only read here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAgainstReference(data, size, &PostProcessOneMaskForSemanticSeg,
                              &quorbel::reference::PostProcessOneMaskForSemanticSeg, ReadCase,
                              RunExport, ReferenceCanRun);
}
