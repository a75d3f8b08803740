// Traces a 3 x 3 square of a probability map through the installed library, from C++: once
// through the C interface, once through the C++ wrapper, whose points are sized exactly.
#include <quorbel.hpp>

#include <cstdio>
#include <vector>

int main() {
  std::vector<float> map(5 * 5, 0.0f);
  for (int y = 1; y <= 3; ++y) {
    for (int x = 1; x <= 3; ++x) {
      map[y * 5 + x] = 0.75f;
    }
  }
  const MaskGeometry geometry{5, 5, 5, 5, 0, 0, 5, 5, 0, 0, 5, 5};
  const ContourAreaFilter filter{-1, -1, -1, -1, 1};
  std::vector<int32_t> pointCounts(1), points(2 * 32);
  std::vector<float> scores(1);
  const bool ok = PostProcessOneMaskForSemanticSeg(
      map.data(), &geometry, 0.5f, &filter, pointCounts.data(), points.data(), scores.data());
  if (!ok || pointCounts[0] != 8 || scores[0] != 0.75f) {
    std::fprintf(stderr, "unexpected result\n");
    return 1;
  }
  const quorbel::ScoredContours wrapped =
      quorbel::PostProcessOneMaskForSemanticSeg(map, geometry, 0.5f, filter);
  points.resize(2 * 8);
  if (wrapped.contours.pointCounts != pointCounts || wrapped.contours.points != points ||
      wrapped.scores != scores) {
    std::fprintf(stderr, "the C++ wrapper differs from the C call\n");
    return 1;
  }
  std::printf("C++ consumer: %d points, score %.2f, the same through quorbel.hpp\n", pointCounts[0],
              scores[0]);
  return 0;
}
