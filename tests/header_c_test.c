/* Compiles the public header as strict C99 and calls through it. */
#include "quorbel.h"

#include <stdio.h>

int main(void) {
  MaskGeometry geometry = {2, 2, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2};
  ContourAreaFilter filter = {-1, -1, -1, -1, 0};
  const float map[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool ok = PostProcessOneMaskForSemanticSeg(map, &geometry, 0.5f, &filter, NULL, NULL, NULL);
  if (!ok || sizeof(bool) != 1) {
    fprintf(stderr, "call through the C header failed\n");
    return 1;
  }
  return 0;
}
