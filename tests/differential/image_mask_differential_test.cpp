// GenMaskOnImageAccordingToContours against the reference on generated images, contour sets and
// step counts: every byte of the image buffer and of the guard zones around it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "differential/differential_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace quorbel::differential {
namespace {

struct MaskCase {
  ImageInfo info{};
  FlatSet contours;
  int32_t declaredCount = 0;  // usually contours.Count()
  bool nullPointCounts = false;
  int32_t morphIterations = 0;
  std::vector<uint8_t> pixels;
};

int32_t RandomChannels(Rng& rng) {
  if (rng.Chance(5)) {
    const int32_t refused[] = {0, 2, 5, -1, INT32_MIN, 255};
    return refused[rng.Between(0, 5)];
  }
  const int32_t accepted[] = {1, 3, 4};
  return accepted[rng.Between(0, 2)];
}

int32_t RandomSteps(Rng& rng, int32_t width, int32_t height) {
  const int32_t side = std::max({width, height, 1});
  const int kind = rng.Between(0, 19);
  int32_t steps = 0;
  if (kind <= 4) {
    return 0;
  }
  if (kind <= 12) {
    steps = rng.Between(1, 4);
  } else if (kind <= 16) {
    steps = rng.Between(5, std::max(5, side + 3));
  } else if (kind == 17) {
    steps = side - 2 + rng.Between(0, 3);  // around the cap, where the result saturates
  } else if (kind == 18) {
    steps = rng.Between(1000000, INT32_MAX);
  } else {
    return rng.Chance(50) ? INT32_MIN : INT32_MAX;
  }
  steps = std::max(steps, 1);
  return rng.Chance(50) ? steps : -steps;
}

// Contours that reach the image edge, cover the image, sit inside one another or lie far off.
void AddEdgeCaseContours(Rng& rng, int32_t width, int32_t height, FlatSet& set) {
  const int kind = rng.Between(0, 9);
  if (kind == 0) {
    set.Add(Rectangle(0, 0, width - 1, height - 1));
  } else if (kind == 1) {
    set.Add(Rectangle(-rng.Between(0, 5), -rng.Between(0, 5), width + rng.Between(-2, 5),
                      height + rng.Between(-2, 5)));
  } else if (kind == 2) {
    // Nested rectangles, the inner one cutting no hole.
    const int32_t left = rng.Between(-2, width / 2), top = rng.Between(-2, height / 2);
    const int32_t size = rng.Between(2, std::max(3, width / 2));
    set.Add(Rectangle(left, top, left + size, top + size));
    set.Add(Rectangle(left + 1, top + 1, left + size / 2, top + size / 2));
  } else if (kind == 3) {
    // A thin band along one edge: shrinking does not wear it from that edge.
    const int32_t thickness = rng.Between(0, 4);
    if (rng.Chance(50)) {
      set.Add(Rectangle(0, rng.Between(0, height), thickness, rng.Between(0, height)));
    } else {
      set.Add(Rectangle(rng.Between(0, width), height - 1 - thickness, rng.Between(0, width),
                        height - 1));
    }
  } else if (kind == 4) {
    set.Add({rng.Between(INT32_MIN, INT32_MIN + 100), rng.Between(0, height), width / 2,
             rng.Between(-20000, 20000), rng.Between(INT32_MAX - 100, INT32_MAX), height / 2});
  } else if (kind == 6) {
    // More contours than the fill works out a cover for: small squares all over the image.
    const int count = rng.Between(250, 320);
    for (int i = 0; i < count; ++i) {
      const int32_t left = rng.Between(-2, width), top = rng.Between(-2, height);
      set.Add(Rectangle(left, top, left + rng.Between(0, 3), top + rng.Between(0, 3)));
    }
  } else if (kind == 7) {
    // Many vertices: a star around a point of the image, its spikes reaching past the edges.
    const int32_t cx = rng.Between(0, width - 1), cy = rng.Between(0, height - 1);
    const int corners = rng.Between(50, 400);
    std::vector<int32_t> star;
    for (int k = 0; k < corners; ++k) {
      const double angle = 6.283185307179586 * k / corners;
      const double r = rng.Between(1, std::max(width, height));
      star.push_back(cx + static_cast<int32_t>(r * std::cos(angle)));
      star.push_back(cy + static_cast<int32_t>(r * std::sin(angle)));
    }
    set.Add(star);
  } else if (kind == 8) {
    // Self-intersecting, some vertices far above, below, left or right of the image.
    std::vector<int32_t> polygon;
    for (int k = rng.Between(3, 7); k > 0; --k) {
      int32_t x = rng.Between(-3, width + 3), y = rng.Between(-3, height + 3);
      const int side = rng.Between(0, 5);
      if (side == 0) {
        y -= rng.Between(1 << 16, 1 << 18);
      } else if (side == 1) {
        y = rng.Between(INT32_MAX - 1000, INT32_MAX);
      } else if (side == 2) {
        x = rng.Between(INT32_MIN, INT32_MIN + 1000);
      } else if (side == 3) {
        x = rng.Between(INT32_MAX - 1000, INT32_MAX);
      }
      polygon.push_back(x);
      polygon.push_back(y);
    }
    set.Add(polygon);
  } else if (kind == 5) {
    // A row of small squares a few pixels apart, which growing joins and shrinking removes.
    const int32_t gap = rng.Between(0, 4), size = rng.Between(0, 3), top = rng.Between(0, height);
    for (int32_t x = rng.Between(0, 3); x < width; x += size + gap + 1) {
      set.Add(Rectangle(x, top, x + size, top + size));
    }
  }
}

MaskCase RandomCase(Rng& rng) {
  MaskCase c;
  c.info.width = RandomSide(rng);
  c.info.height = RandomSide(rng);
  if (rng.Chance(3)) {
    (rng.Chance(50) ? c.info.width : c.info.height) = rng.Chance(50) ? 0 : rng.Between(-5, -1);
  }
  c.info.reserved = rng.Between(INT32_MIN, INT32_MAX);
  c.info.channels = RandomChannels(rng);
  const int32_t width = c.info.width, height = c.info.height;
  c.contours = RandomContourSet(rng, width, height, 8);
  if (width > 0 && height > 0 && rng.Chance(40)) {
    AddEdgeCaseContours(rng, width, height, c.contours);
  }
  c.declaredCount = c.contours.Count();
  if (rng.Chance(3)) {
    c.declaredCount = rng.Chance(50) ? -1 : INT32_MIN;
  }
  if (c.contours.Count() > 0 && rng.Chance(3)) {
    c.contours.pointCounts[rng.Between(0, c.contours.Count() - 1)] = -rng.Between(1, 4);
  }
  c.nullPointCounts = c.contours.Count() > 0 && rng.Chance(1);
  c.morphIterations = RandomSteps(rng, width, height);

  const bool valid = width > 0 && height > 0 && c.info.channels > 0 && c.info.channels <= 4;
  const size_t bytes =
      valid ? static_cast<size_t>(width) * height * static_cast<size_t>(c.info.channels) : 16;
  c.pixels.resize(bytes);
  const bool sparseZeros = rng.Chance(50);
  for (uint8_t& byte : c.pixels) {
    byte = static_cast<uint8_t>(rng.Between(sparseZeros ? 0 : 1, 255));
  }
  return c;
}

template <typename Export>
std::vector<uint8_t> RunExport(Export fn, const MaskCase& c, bool& ok) {
  GuardedArray<uint8_t> image(c.pixels.size());
  std::copy(c.pixels.begin(), c.pixels.end(), image.Data());
  ok = fn(image.Data(), &c.info, c.declaredCount, c.nullPointCounts ? nullptr : c.contours.Counts(),
          c.contours.Points(), c.morphIterations);
  return image.AllBytes();
}

TEST(ImageMaskDifferential, MatchesTheReferenceByteForByte) {
  const int cases = CaseCount(4000);
  int blanked = 0;
  for (int i = 0; i < cases; ++i) {
    const uint32_t seed = FirstSeed() + static_cast<uint32_t>(i);
    Rng rng(seed);
    const MaskCase c = RandomCase(rng);
    bool libraryOk = false, referenceOk = false;
    const std::vector<uint8_t> library =
        RunExport(&::GenMaskOnImageAccordingToContours, c, libraryOk);
    const std::vector<uint8_t> reference =
        RunExport(&reference::GenMaskOnImageAccordingToContours, c, referenceOk);
    ASSERT_EQ(libraryOk, referenceOk) << "seed " << seed;
    ASSERT_TRUE(library == reference) << "seed " << seed;
    blanked += referenceOk;
  }
  EXPECT_GT(blanked, cases / 2);
}

}  // namespace
}  // namespace quorbel::differential
