/* Traces a 3 x 3 square of a probability map through the installed library. */
#include <quorbel.h>
#include <stdio.h>

/* Sets nine cells of a 5 x 5 map to 0.75, makes one library call and exits with 1 unless the
   results match. */
int main(void) {
  float map[5 * 5] = {0};
  MaskGeometry geometry = {5, 5, 5, 5, 0, 0, 5, 5, 0, 0, 5, 5};
  ContourAreaFilter filter = {-1, -1, -1, -1, 1};
  int32_t pointCounts[1];
  int32_t points[2 * 32];
  float scores[1];
  int y, x;
  for (y = 1; y <= 3; ++y) {
    for (x = 1; x <= 3; ++x) {
      map[y * 5 + x] = 0.75f;
    }
  }
  /* The nine cells less the centre give 8 points; 0.75 is exact in binary, so != is reliable. */
  if (!PostProcessOneMaskForSemanticSeg(map, &geometry, 0.5f, &filter, pointCounts, points,
                                        scores) ||
      pointCounts[0] != 8 || scores[0] != 0.75f) {
    fprintf(stderr, "unexpected result\n");
    return 1;
  }
  printf("C consumer: %d points, score %.2f\n", (int)pointCounts[0], scores[0]);
  return 0;
}
