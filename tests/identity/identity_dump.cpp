// Runs a fixed, seeded set of generated cases through the six exports and writes every output
// byte (results, counts, points, scores, records, entries, image bytes) to a file, so that the
// builds for two platforms can be compared byte for byte:
//
//   quorbel_identity OUTPUT [--reference REFERENCE]
//
// With --reference the dump is also compared with REFERENCE, written by the other platform's
// build, and the cases that differ are listed. Exit code: 0 when every export ran (and the dumps
// match), 1 when the dumps differ, 2 when an export is missing, 3 on a usage or file error.
//
// The inputs depend on nothing but the seed: a generator of its own (no std distributions) and
// integer and single float operations only (no <cmath>), so both platforms feed the library the
// same bytes. Output buffers are prefilled with fixed patterns, so that what a call leaves
// untouched is compared too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared_library.hpp"

namespace {

using namespace quorbel_test;

// Each drawing method takes exactly one value from Next, so an added, removed or moved draw shifts
// the inputs that follow it and makes earlier dumps useless as a reference.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  // splitmix64.
  uint64_t Next() {
    // Unsigned 64-bit arithmetic wraps by definition, so the sequence is the same on each
    // platform.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform enough in [low, high].
  int32_t Between(int32_t low, int32_t high) {
    // Widened to 64 bits so that the full int32 range does not overflow. `high` must not be below
    // `low`: at low - 1 the span is 0 and the modulo is undefined, which is why callers guard
    // narrow ranges with std::max.
    const uint64_t span = static_cast<uint64_t>(int64_t{high} - low + 1);
    return static_cast<int32_t>(low + static_cast<int64_t>(Next() % span));
  }
  // In [0, 1), a multiple of 2^-24.
  float Unit() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
  // The draw is 0 to 99, so 0 is never true and 100 is always true.
  bool Percent(int32_t percent) { return Between(0, 99) < percent; }
  // Each position is equally likely, so a value listed twice in the array is picked twice as
  // often.
  template <typename T, size_t N>
  T Pick(const T (&values)[N]) {
    return values[Between(0, static_cast<int32_t>(N) - 1)];
  }

 private:
  uint64_t state_;
};

// The result bytes of one generated call, and the unit in which two dumps are compared.
struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Begin opens a case and the other writers append to the last one, so Begin has to come first:
// without an open case, back() on the empty vector is undefined.
class Dump {
 public:
  void Begin(const std::string& name) { cases_.push_back({name, {}}); }
  void Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    cases_.back().bytes.insert(cases_.back().bytes.end(), bytes, bytes + size);
  }
  // Stores the object's memory as it is, so T must be a plain type, and two dumps match only if
  // both platforms use the same size, layout and byte order for it.
  template <typename T>
  void Value(const T& value) {
    Bytes(&value, sizeof value);
  }
  // The first `count` entries of `values` (all of them when it holds fewer).
  template <typename T>
  void Prefix(const std::vector<T>& values, int64_t count) {
    // Counts may come from the call under test, so a negative one becomes 0 and one that is too
    // large stops at the end of the buffer.
    const size_t n =
        static_cast<size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(values.size())));
    Bytes(values.data(), n * sizeof(T));
  }
  template <typename T>
  void All(const std::vector<T>& values) {
    Bytes(values.data(), values.size() * sizeof(T));
  }
  // A marker in place of results keeps the case in the list, so the cases after it still line up
  // with the reference.
  void Missing() { Bytes("missing", 7); }

  const std::vector<Case>& cases() const { return cases_; }

 private:
  std::vector<Case> cases_;
};

// A null member means that the export was not found. The runners still draw the inputs and open
// the case before they test for it.
struct Exports {
  SemanticSegFn semanticSeg = nullptr;
  MergeFn merge = nullptr;
  MeasureFn measure = nullptr;
  OrganFn organ = nullptr;
  WrapFn wrap = nullptr;
  MaskFn mask = nullptr;
};

// Points of written contours plus this many, to see stray writes just past them.
constexpr int64_t kMarginPoints = 16;

// Sixteen directions around a circle, in sixteenths.
constexpr int32_t kDirections[16][2] = {
    {16, 0},  {15, 6},   {11, 11},   {6, 15},   {0, 16},  {-6, 15}, {-11, 11}, {-15, 6},
    {-16, 0}, {-15, -6}, {-11, -11}, {-6, -15}, {0, -16}, {6, -15}, {11, -11}, {15, -6}};

// A random polygon near the canvas, sometimes partly or wholly outside it: a rectangle, a
// triangle, a star-like polygon, or a few scattered points (self-intersecting, or only one or
// two points).
std::vector<int32_t> RandomPolygon(Random& random, int32_t width, int32_t height) {
  // The centre may lie a quarter of the canvas outside it; on a width of 64 it runs from -16 to
  // 80.
  const int32_t cx = random.Between(-width / 4, width + width / 4);
  const int32_t cy = random.Between(-height / 4, height + height / 4);
  const int32_t radius = random.Between(1, std::max(2, std::min(width, height) / 3));
  switch (random.Between(0, 4)) {
    case 0:
    // Two of the five draws lead here. Width or height may be 0, which gives a line or a single
    // point written as four points.
    case 1: {
      const int32_t w = random.Between(0, 2 * radius);
      const int32_t h = random.Between(0, 2 * radius);
      return {cx, cy, cx + w, cy, cx + w, cy + h, cx, cy + h};
    }
    case 2: {
      std::vector<int32_t> points;
      for (int k = 0; k < 3; ++k) {
        points.push_back(cx + random.Between(-radius, radius));
        points.push_back(cy + random.Between(-radius, radius));
      }
      return points;
    }
    case 3: {
      const int32_t step = random.Between(1, 3);
      std::vector<int32_t> points;
      // Step 1 gives 16 corners, 2 gives 8, and 3 gives 5 or 6 depending on the start.
      for (int d = random.Between(0, step - 1); d < 16; d += step) {
        const int32_t r = random.Between(radius / 2, radius);
        // Integer division truncates toward zero on each platform, so no float rounding enters:
        // direction 11 with radius 10 gives 110 / 16 = 6.
        points.push_back(cx + kDirections[d][0] * r / 16);
        points.push_back(cy + kDirections[d][1] * r / 16);
      }
      return points;
    }
    default: {
      std::vector<int32_t> points;
      // The start value is drawn once, for 1 to 6 points in no order, so edges may cross.
      for (int k = random.Between(1, 6); k > 0; --k) {
        points.push_back(cx + random.Between(-radius, radius));
        points.push_back(cy + random.Between(-radius, radius));
      }
      return points;
    }
  }
}

// A flat contour set of `count` random polygons.
struct FlatSet {
  // Polygons lie back to back as x, y pairs, and pointCounts alone tells where one ends. A
  // triangle and a rectangle make 14 values with counts 3 and 4.
  std::vector<int32_t> points;
  std::vector<int32_t> pointCounts;
  int32_t count() const { return static_cast<int32_t>(pointCounts.size()); }
  void Add(const std::vector<int32_t>& polygon) {
    points.insert(points.end(), polygon.begin(), polygon.end());
    pointCounts.push_back(static_cast<int32_t>(polygon.size() / 2));
  }
};

FlatSet RandomSet(Random& random, int32_t count, int32_t width, int32_t height) {
  FlatSet set;
  for (int32_t i = 0; i < count; ++i) {
    set.Add(RandomPolygon(random, width, height));
  }
  return set;
}

// Adds the first `count` entries and takes negative ones as 0, so slots that still hold a -1
// prefill add nothing. The 64-bit sum leaves room for large prefills.
int64_t Sum(const std::vector<int32_t>& values, size_t count) {
  int64_t sum = 0;
  for (size_t i = 0; i < std::min(count, values.size()); ++i) {
    sum += std::max(values[i], 0);
  }
  return sum;
}

// A probability map of soft round blobs, 1 - d^2 / r^2 scaled by each blob's peak, sometimes
// with noise and a plateau at exactly `threshold`.
std::vector<float> RandomMap(Random& random, int32_t width, int32_t height, float threshold) {
  std::vector<float> map(static_cast<size_t>(width) * height, 0.0f);
  // One map in ten has no blob, which covers calls that find nothing unless noise or the plateau
  // adds something.
  for (int blobs = random.Percent(10) ? 0 : random.Between(1, 7); blobs > 0; --blobs) {
    const int32_t cx = random.Between(-3, width + 2);
    const int32_t cy = random.Between(-3, height + 2);
    // At least 2, so the division by r2 below cannot be by zero.
    const int32_t radius = random.Between(2, std::max(3, width / 3));
    const float peak = 0.35f + 0.65f * random.Unit();
    const float r2 = static_cast<float>(radius * radius);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const float d2 = static_cast<float>((x - cx) * (x - cx) + (y - cy) * (y - cy));
        // With peak 0.8 and radius 4, a pixel 2 away gets 0.8 * (1 - 4 / 16) = 0.6. Beyond the
        // radius the value is negative, and the max below keeps the old pixel.
        const float p = peak * (1.0f - d2 / r2);
        float& pixel = map[static_cast<size_t>(y) * width + x];
        // Overlapping blobs take the larger value instead of the sum, so the map stays within 0 to
        // 1.
        pixel = std::max(pixel, p);
      }
    }
  }
  if (random.Percent(30)) {
    for (float& pixel : map) {
      pixel = std::min(1.0f, pixel + 0.25f * random.Unit());
    }
  }
  if (random.Percent(25)) {
    const int32_t x0 = random.Between(0, width - 1), y0 = random.Between(0, height - 1);
    const int32_t x1 = std::min(width, x0 + random.Between(1, 6));
    const int32_t y1 = std::min(height, y0 + random.Between(1, 6));
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t x = x0; x < x1; ++x) {
        // Values exactly at the threshold show whether a build counts equality as foreground. This
        // comes after the noise, which would lift them off it.
        map[static_cast<size_t>(y) * width + x] = threshold;
      }
    }
  }
  return map;
}

MaskGeometry GeometryFor(int preset, int32_t width, int32_t height) {
  MaskGeometry g{};
  g.maskHeight = height;
  g.maskWidth = width;
  switch (preset) {
    case 0:  // the image is the map
      // Both regions cover everything, so nothing is scaled or shifted.
      g = {height, width, height, width, 0, 0, height, width, 0, 0, height, width};
      break;
    case 1: {  // letterboxed content scaled up three times into a larger canvas
      // A 16-row map has a pad of 2, so its 12 content rows become 36 rows in an image of 58,
      // starting at row 5.
      const int32_t pad = height / 8;
      g.imageHeight = 3 * height + 10;
      g.imageWidth = 3 * width + 20;
      g.roiTop = 5;
      g.roiLeft = 10;
      g.roiHeight = 3 * (height - 2 * pad);
      g.roiWidth = 3 * width;
      g.maskRoiTop = pad;
      g.maskRoiLeft = 0;
      g.maskRoiHeight = height - 2 * pad;
      g.maskRoiWidth = width;
      break;
    }
    case 2:  // scaled down to half
      // A 16 x 16 map shrinks to 8 x 8 inside an 11 x 11 image, with 1 pixel free at the top and
      // left and 2 at the bottom and right.
      g.imageHeight = height / 2 + 3;
      g.imageWidth = width / 2 + 3;
      g.roiTop = 1;
      g.roiLeft = 1;
      g.roiHeight = height / 2;
      g.roiWidth = width / 2;
      g.maskRoiTop = 0;
      g.maskRoiLeft = 0;
      g.maskRoiHeight = height;
      g.maskRoiWidth = width;
      break;
    default:  // a part of the map, stretched past the image's left and bottom edges
      // For a 16 x 16 map the image is 21 rows by 24 columns, while the region covers rows 3 to 34
      // and columns -4 to 27, so the result must be clipped. Its source is half the map each way,
      // enlarged four times.
      g.imageHeight = height + height / 3;
      g.imageWidth = width + width / 2;
      g.roiTop = 3;
      g.roiLeft = -4;
      g.roiHeight = 2 * height;
      g.roiWidth = 2 * width;
      g.maskRoiTop = height / 6;
      g.maskRoiLeft = width / 5;
      g.maskRoiHeight = height / 2;
      g.maskRoiWidth = width / 2;
      break;
  }
  return g;
}

// The sequence shared by the runners: open the case, draw its inputs, then note a missing export
// or call it on prefilled buffers and record the outputs. All draws precede the null check, so a
// missing export does not shift later inputs.
void RunSemanticSeg(const Exports& exports, Random& random, Dump& dump) {
  const int32_t sizes[][2] = {{16, 16}, {40, 24}, {64, 48}, {96, 72}};
  const float thresholds[] = {0.5f, 0.3f, 0.7f};
  const ContourAreaFilter filters[] = {
      {-1, -1, -1, -1, 8},  {-1, -1, -1, -1, 8}, {6, -1, -1, -1, 3}, {-1, 200, 30, 5000, 5},
      {-1, -1, 50, -1, 16}, {-1, -1, -1, -1, 1}, {-1, -1, -1, -1, 0}};
  int n = 0;
  for (const auto& size : sizes) {
    for (int variant = 0; variant < 6; ++variant) {
      dump.Begin("PostProcessOneMaskForSemanticSeg/" + std::to_string(n++));
      const float threshold = random.Pick(thresholds);
      const std::vector<float> map = RandomMap(random, size[0], size[1], threshold);
      // Six variants over four presets, so presets 0 and 1 occur twice per size, with new maps.
      const MaskGeometry geometry = GeometryFor(variant % 4, size[0], size[1]);
      const ContourAreaFilter filter = random.Pick(filters);
      if (exports.semanticSeg == nullptr) {
        dump.Missing();
        continue;
      }
      // At least one slot, so that data() gives a real buffer even when maxContours is 0.
      const size_t slots = static_cast<size_t>(std::max(filter.maxContours, 1));
      // A large positive prefill: a slot left unwritten would make the sum below huge, and Prefix
      // would then record the whole point buffer.
      std::vector<int32_t> pointCounts(slots, 0x11111111);
      std::vector<float> scores(slots, -3.5f);
      // This export takes no point capacity, so the buffer is sized generously: two points per
      // image pixel and 64 more.
      std::vector<int32_t> points(
          2 * (2 * static_cast<size_t>(geometry.imageWidth) * geometry.imageHeight + 64), -7);
      dump.Value(exports.semanticSeg(map.data(), &geometry, threshold, &filter, pointCounts.data(),
                                     points.data(), scores.data()));
      dump.All(pointCounts);
      dump.All(scores);
      // With maxContours 0 the one slot is there just to be watched, so its prefill is kept out of
      // the sum and the 16 margin points alone are recorded.
      dump.Prefix(points,
                  2 * (Sum(pointCounts, filter.maxContours > 0 ? slots : 0) + kMarginPoints));
    }
  }
}

void RunMerge(const Exports& exports, Random& random, Dump& dump) {
  const int32_t sizes[][2] = {{24, 24}, {48, 32}, {64, 64}};
  const int32_t kernels[] = {1, 2, 3, 5, 6, 9};
  int n = 0;
  for (const auto& size : sizes) {
    for (const int32_t kernel : kernels) {
      dump.Begin("PostProcessContourMerge/" + std::to_string(n++));
      const int32_t width = size[0], height = size[1];
      // A set of 0 polygons is drawn too; its vectors are empty, so data() may be null in the
      // call.
      const FlatSet set = RandomSet(random, random.Between(0, 7), width, height);
      std::vector<int32_t> labels, priorities;
      std::vector<float> scores;
      for (int32_t i = 0; i < set.count(); ++i) {
        labels.push_back(random.Between(-1, 9));
        scores.push_back(random.Unit());
        priorities.push_back(random.Between(0, 3));
      }
      // A quarter of the cases get room for 0 to 60 points, to reach the path where the result may
      // not fit; the others get more than one point per pixel.
      const int32_t capacity = random.Percent(25) ? random.Between(0, 60) : width * height + 64;
      if (exports.merge == nullptr) {
        dump.Missing();
        continue;
      }
      const size_t slots = static_cast<size_t>(std::max(set.count(), 1));
      int32_t mergedCount = -99;
      // Capacity 0 still gets a buffer of one point, so the pointer is valid and a stray write to
      // it would be recorded.
      std::vector<int32_t> mergedPoints(2 * static_cast<size_t>(std::max(capacity, 1)), -7);
      std::vector<int32_t> mergedPointCounts(slots, -1);
      std::vector<int32_t> mergedLabels(slots, -2);
      std::vector<float> mergedScores(slots, -2.5f);
      dump.Value(exports.merge(set.count(), set.points.data(), set.pointCounts.data(),
                               labels.data(), scores.data(), priorities.data(), width, height,
                               kernel, &mergedCount, mergedPoints.data(), mergedPointCounts.data(),
                               mergedLabels.data(), mergedScores.data(), capacity));
      dump.Value(mergedCount);
      dump.All(mergedPointCounts);
      dump.All(mergedLabels);
      dump.All(mergedScores);
      // If the call leaves the counts at -1 the sum is 0, and the first 16 points are recorded to
      // show whether they were touched.
      dump.Prefix(mergedPoints, 2 * (Sum(mergedPointCounts, slots) + kMarginPoints));
    }
  }
}

void RunMeasure(const Exports& exports, Random& random, Dump& dump) {
  const int32_t sizes[][2] = {{32, 32}, {64, 48}};
  const uint8_t flags[] = {0, 1, 2, 0x80};
  int n = 0;
  for (const auto& size : sizes) {
    for (int variant = 0; variant < 8; ++variant) {
      dump.Begin("PostProcessContourShortestDistanceAndIouIos/" + std::to_string(n++));
      const int32_t width = size[0], height = size[1];
      const std::vector<int32_t> target = RandomPolygon(random, width, height);
      FlatSet set = RandomSet(random, random.Between(0, 5), width, height);
      // Three sets in ten also hold the target itself, which gives the exact match that random
      // polygons hardly ever produce.
      if (random.Percent(30)) {
        set.Add(target);
      }
      // One value for false and three for true, as hosts may pass a byte other than 1.
      const uint8_t wholeSet = flags[variant % 4];
      if (exports.measure == nullptr) {
        dump.Missing();
        continue;
      }
      // Two records more than contours, so writes after the last one show up against the 0xCD
      // fill, as do records that a whole-set call leaves alone.
      std::vector<ContourPairMeasure> measures(static_cast<size_t>(set.count()) + 2);
      std::memset(measures.data(), 0xCD, measures.size() * sizeof(ContourPairMeasure));
      dump.Value(exports.measure(set.count(), set.points.data(), set.pointCounts.data(),
                                 target.data(), static_cast<int32_t>(target.size() / 2), width,
                                 height, wholeSet, measures.data()));
      dump.All(measures);
    }
  }
}

void RunOrgan(const Exports& exports, Random& random, Dump& dump) {
  const int32_t sizes[][2] = {{32, 32}, {64, 64}};
  const uint8_t flags[] = {0, 1, 0, 3};
  int n = 0;
  for (const auto& size : sizes) {
    for (int variant = 0; variant < 8; ++variant) {
      dump.Begin("PostProcessCompleteOrganOrPruneLesionContour/" + std::to_string(n++));
      const int32_t width = size[0], height = size[1];
      std::vector<int32_t> organ;
      if (random.Percent(10)) {
        organ = {-20, -20, -5, -20, -5, -5};  // wholly outside: an empty organ mask
      } else {
        const int32_t cx = width / 2 + random.Between(-4, 4);
        const int32_t cy = height / 2 + random.Between(-4, 4);
        // The step is drawn anew after each corner, so the organ has 8 to 16 corners at uneven
        // angles. The radius is at least a fifth of the width, 6 pixels at 32.
        for (int d = 0; d < 16; d += random.Between(1, 2)) {
          const int32_t r = random.Between(width / 5, width / 3);
          organ.push_back(cx + kDirections[d][0] * r / 16);
          organ.push_back(cy + kDirections[d][1] * r / 16);
        }
      }
      const FlatSet set = RandomSet(random, random.Between(0, 5), width, height);
      // Half of the variants prune and half complete, with 1 and 3 both standing for true.
      const uint8_t completeOrgan = flags[variant % 4];
      if (exports.organ == nullptr) {
        dump.Missing();
        continue;
      }
      const size_t pixels = static_cast<size_t>(width) * height;
      int32_t organOutCount = -99;
      std::vector<int32_t> organOut(2 * (pixels + 16), -7);
      std::vector<int32_t> lesionOutCounts(static_cast<size_t>(std::max(set.count(), 1)), -1);
      // The call takes no capacity, so each lesion gets room for one point per pixel: five lesions
      // on 64 x 64 need 2 * 4096 * 5 = 40960 values.
      std::vector<int32_t> lesionOut(2 * pixels * lesionOutCounts.size(), -7);
      dump.Value(exports.organ(organ.data(), static_cast<int32_t>(organ.size() / 2),
                               set.points.data(), set.pointCounts.data(), set.count(), width,
                               height, completeOrgan, organOut.data(), &organOutCount,
                               lesionOut.data(), lesionOutCounts.data()));
      dump.Value(organOutCount);
      dump.Prefix(organOut, 2 * (std::max(organOutCount, 0) + kMarginPoints));
      dump.All(lesionOutCounts);
      dump.Prefix(lesionOut, 2 * (Sum(lesionOutCounts, lesionOutCounts.size()) + kMarginPoints));
    }
  }
}

void RunWrap(const Exports& exports, Random& random, Dump& dump) {
  const int32_t sizes[][2] = {{100, 100}, {64, 48}};
  int n = 0;
  for (const auto& size : sizes) {
    for (int variant = 0; variant < 6; ++variant) {
      dump.Begin("PostProcessContourWrap/" + std::to_string(n++));
      const int32_t width = size[0], height = size[1];
      std::vector<std::vector<int32_t>> contours;
      for (int count = random.Between(1, 6); count > 0; --count) {
        // From the second contour on, half are placed within an earlier one, since independent
        // shapes would rarely nest.
        if (!contours.empty() && random.Percent(50)) {
          // A rectangle inside the bounding box of an earlier contour, sometimes touching it.
          const std::vector<int32_t>& host =
              contours[random.Between(0, static_cast<int32_t>(contours.size() - 1))];
          int32_t left = host[0], right = host[0], top = host[1], bottom = host[1];
          for (size_t k = 0; k < host.size(); k += 2) {
            left = std::min(left, host[k]);
            right = std::max(right, host[k]);
            top = std::min(top, host[k + 1]);
            bottom = std::max(bottom, host[k + 1]);
          }
          // The first corner falls in the upper left half of the box and the second anywhere from
          // there to its far edges, so the rectangle may touch the host's box or shrink to a line
          // or point.
          const int32_t x0 = random.Between(left, std::max(left, (left + right) / 2));
          const int32_t y0 = random.Between(top, std::max(top, (top + bottom) / 2));
          const int32_t x1 = random.Between(x0, std::max(x0, right));
          const int32_t y1 = random.Between(y0, std::max(y0, bottom));
          contours.push_back({x0, y0, x1, y0, x1, y1, x0, y1});
        } else if (random.Percent(30)) {
          // A U whose opening may or may not close under the 15 x 15 closing.
          const int32_t x0 = random.Between(0, width / 4), y0 = random.Between(0, height / 4);
          const int32_t x1 = random.Between(3 * width / 4, width - 1);
          const int32_t y1 = random.Between(3 * height / 4, height - 1);
          const int32_t gap = random.Between(1, 20);
          // The slot is centred on the middle column and runs down to half the height. With x0 10,
          // x1 80 and gap 6 the middle is 45 and the slot's sides are at 42 and 48.
          const int32_t mid = (x0 + x1) / 2;
          const int32_t depth = (y0 + y1) / 2;
          contours.push_back({x0, y0, mid - gap / 2, y0, mid - gap / 2, depth, mid + gap / 2, depth,
                              mid + gap / 2, y0, x1, y0, x1, y1, x0, y1});
        } else {
          contours.push_back(RandomPolygon(random, width, height));
        }
      }
      if (exports.wrap == nullptr) {
        dump.Missing();
        continue;
      }
      const size_t capacity = static_cast<size_t>(width) * height;
      std::vector<std::vector<int32_t>> buffers;
      std::vector<ContourWrapEntry> entries;
      for (const auto& contour : contours) {
        buffers.push_back(contour);
        // The points are rewritten in place and no capacity is passed, so each buffer holds the
        // input and room for one more point per pixel.
        buffers.back().resize(2 * (contour.size() / 2 + capacity), -7);
      }
      for (size_t i = 0; i < contours.size(); ++i) {
        // The entries point into `buffers`, which must not be resized until the results are
        // recorded. 7 is a prefilled state that shows whether the call wrote one.
        entries.push_back({7, static_cast<int32_t>(contours[i].size() / 2), buffers[i].data()});
      }
      // Height comes before width here, unlike in the merge, measure and organ calls; both are
      // int32_t, so the compiler would not notice a swap.
      dump.Value(exports.wrap(entries.data(), static_cast<int32_t>(entries.size()), height, width));
      for (size_t i = 0; i < entries.size(); ++i) {
        dump.Value(entries[i].wrapState);
        dump.Value(entries[i].pointCount);
        // Addresses differ from run to run, so what is recorded is whether the pointer stayed the
        // same.
        dump.Value(static_cast<uint8_t>(entries[i].points == buffers[i].data()));
        // The larger of the old and new counts, so that input points left behind by a smaller
        // result are compared as well.
        const int64_t used =
            std::max<int64_t>(static_cast<int64_t>(contours[i].size() / 2), entries[i].pointCount);
        dump.Prefix(buffers[i], 2 * (used + kMarginPoints));
      }
    }
  }
}

void RunMask(const Exports& exports, Random& random, Dump& dump) {
  const int32_t sizes[][2] = {{7, 5}, {16, 16}, {33, 17}, {64, 40}};
  // Two channels come up once in seven draws, to record how an unsupported image is handled.
  const int32_t channelChoices[] = {1, 3, 4, 1, 3, 4, 2};
  int n = 0;
  for (const auto& size : sizes) {
    for (int variant = 0; variant < 5; ++variant) {
      dump.Begin("GenMaskOnImageAccordingToContours/" + std::to_string(n++));
      const int32_t width = size[0], height = size[1];
      // Braces evaluate their members from left to right, so both compilers make these two draws
      // in the same order; function arguments would not guarantee that.
      const ImageInfo info{width, height, random.Between(-1000, 1000), random.Pick(channelChoices)};
      std::vector<uint8_t> image(static_cast<size_t>(width) * height * info.channels);
      for (uint8_t& byte : image) {
        // No byte starts at 0, so blanked pixels stand out from kept ones.
        byte = static_cast<uint8_t>(random.Between(1, 255));
      }
      const FlatSet set = RandomSet(random, random.Between(0, 4), width, height);
      const int32_t morphIterations = random.Between(-3, 3);
      if (exports.mask == nullptr) {
        dump.Missing();
        continue;
      }
      dump.Value(exports.mask(image.data(), &info, set.count(), set.pointCounts.data(),
                              set.points.data(), morphIterations));
      dump.All(image);
    }
  }
}

// Writes per case a 4-byte name length, the name, an 8-byte byte count and the bytes, in the
// machine's byte order. ReadDump has to follow the same layout; the fixed-width types keep it
// independent of size_t.
bool WriteDump(const std::vector<Case>& cases, const char* path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Case& c : cases) {
    const auto nameSize = static_cast<uint32_t>(c.name.size());
    const auto byteCount = static_cast<uint64_t>(c.bytes.size());
    out.write(reinterpret_cast<const char*>(&nameSize), sizeof nameSize);
    out.write(c.name.data(), nameSize);
    out.write(reinterpret_cast<const char*>(&byteCount), sizeof byteCount);
    out.write(reinterpret_cast<const char*>(c.bytes.data()),
              static_cast<std::streamsize>(byteCount));
  }
  // Stream errors persist, so this one test after the flush also covers a failed open and any
  // earlier write.
  return static_cast<bool>(out.flush());
}

// Returns false when the file cannot be opened or ends within a record; cases read up to then stay
// in `cases`. An empty file is valid and gives no cases.
bool ReadDump(const char* path, std::vector<Case>& cases) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<char> data((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  size_t at = 0;
  auto take = [&](void* target, size_t size) {
    // `at` never exceeds the size, so the subtraction cannot wrap, whereas at + size could. On
    // failure nothing is copied and the position stays.
    if (data.size() - at < size) {
      return false;
    }
    std::memcpy(target, data.data() + at, size);
    at += size;
    return true;
  };
  while (at < data.size()) {
    uint32_t nameSize = 0;
    uint64_t byteCount = 0;
    Case c;
    if (!take(&nameSize, sizeof nameSize) || data.size() - at < nameSize) {
      return false;
    }
    c.name.assign(data.data() + at, nameSize);
    at += nameSize;
    // The length is checked in 64 bits before it is narrowed or used, so a damaged count cannot
    // reach past the data.
    if (!take(&byteCount, sizeof byteCount) || data.size() - at < byteCount) {
      return false;
    }
    c.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + byteCount));
    at += static_cast<size_t>(byteCount);
    cases.push_back(std::move(c));
  }
  return true;
}

// Lists the cases whose bytes differ; returns the number of them.
int CompareDumps(const std::vector<Case>& ours, const std::vector<Case>& reference) {
  int differing = 0;
  if (ours.size() != reference.size()) {
    std::printf("case counts differ: %zu here, %zu in the reference\n", ours.size(),
                reference.size());
    // A different number of cases counts as one difference; the cases both dumps have are still
    // compared below.
    ++differing;
  }
  for (size_t i = 0; i < std::min(ours.size(), reference.size()); ++i) {
    const Case& a = ours[i];
    const Case& b = reference[i];
    // Cases are matched by position. If the names differ the bytes belong to different inputs, so
    // comparing them would say nothing.
    if (a.name != b.name) {
      std::printf("case %zu: named %s here, %s in the reference\n", i, a.name.c_str(),
                  b.name.c_str());
      ++differing;
      continue;
    }
    if (a.bytes == b.bytes) {
      continue;
    }
    // The search stops at the end of the shorter result. If 10 bytes are the start of 12, the
    // first difference is reported at byte 10.
    const auto mismatch =
        std::mismatch(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end());
    std::printf("%s: %zu bytes here, %zu in the reference, first difference at byte %zu\n",
                a.name.c_str(), a.bytes.size(), b.bytes.size(),
                static_cast<size_t>(mismatch.first - a.bytes.begin()));
    ++differing;
  }
  return differing;
}

}  // namespace

int main(int argc, char** argv) {
  if (!(argc == 2 || (argc == 4 && std::strcmp(argv[2], "--reference") == 0))) {
    std::fprintf(stderr, "usage: %s OUTPUT [--reference REFERENCE]\n", argv[0]);
    return 3;
  }
  SharedLibrary library(kLibraryName);
  if (!library.loaded()) {
    std::fprintf(stderr, "%s: %s\n", kLibraryName, library.error().c_str());
    return 3;
  }
  Exports exports;
  exports.semanticSeg = library.Find<SemanticSegFn>("PostProcessOneMaskForSemanticSeg");
  exports.merge = library.Find<MergeFn>("PostProcessContourMerge");
  exports.measure = library.Find<MeasureFn>("PostProcessContourShortestDistanceAndIouIos");
  exports.organ = library.Find<OrganFn>("PostProcessCompleteOrganOrPruneLesionContour");
  exports.wrap = library.Find<WrapFn>("PostProcessContourWrap");
  exports.mask = library.Find<MaskFn>("GenMaskOnImageAccordingToContours");

  // One generator per export, so that adding cases to one leaves the others' inputs alone.
  Dump dump;
  // The fixed seeds are part of the comparison: both builds must use the same ones, or each
  // platform would be given different inputs.
  Random semanticSeg(1), merge(2), measure(3), organ(4), wrap(5), mask(6);
  RunSemanticSeg(exports, semanticSeg, dump);
  RunMerge(exports, merge, dump);
  RunMeasure(exports, measure, dump);
  RunOrgan(exports, organ, dump);
  RunWrap(exports, wrap, dump);
  RunMask(exports, mask, dump);

  // The dump is written before the comparison, so it is there to examine even when the cases
  // differ or the reference cannot be read.
  if (!WriteDump(dump.cases(), argv[1])) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 3;
  }
  size_t bytes = 0;
  for (const Case& c : dump.cases()) {
    bytes += c.bytes.size();
  }
  std::printf("%zu cases, %zu bytes of results written to %s\n", dump.cases().size(), bytes,
              argv[1]);

  int status = 0;
  if (argc == 4) {
    std::vector<Case> reference;
    if (!ReadDump(argv[3], reference)) {
      std::fprintf(stderr, "cannot read %s\n", argv[3]);
      return 3;
    }
    const int differing = CompareDumps(dump.cases(), reference);
    if (differing > 0) {
      std::printf("%d cases differ from %s\n", differing, argv[3]);
      status = 1;
    } else {
      std::printf("identical to %s\n", argv[3]);
    }
  }
  const char* names[] = {"PostProcessOneMaskForSemanticSeg",
                         "PostProcessContourMerge",
                         "PostProcessContourShortestDistanceAndIouIos",
                         "PostProcessCompleteOrganOrPruneLesionContour",
                         "PostProcessContourWrap",
                         "GenMaskOnImageAccordingToContours"};
  // Must keep the order of `names`, since the loop below pairs the two by index.
  const bool found[] = {exports.semanticSeg != nullptr, exports.merge != nullptr,
                        exports.measure != nullptr,     exports.organ != nullptr,
                        exports.wrap != nullptr,        exports.mask != nullptr};
  for (int i = 0; i < 6; ++i) {
    if (!found[i]) {
      std::printf("missing export: %s\n", names[i]);
      // A difference found earlier keeps its exit code 1. An export missing here but present in
      // the reference thus ends with 1, and without a reference with 2.
      if (status == 0) {
        status = 2;
      }
    }
  }
  return status;
}
