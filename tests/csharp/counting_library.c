/* A stand-in for libQuorbel.so that counts the passes of the two companions the C# binding sizes
 * through its per-thread room and hands each on to the real library, QUORBEL_REAL_LIBRARY. The
 * C# test loads it in place of the library, for those two calls and the count alone
 * (QuorbelTestPasses). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>

#include "quorbel.h"

static atomic_int passes;

/* The real library's definition of `name` (the library stays loaded to the end of the process). */
static void* Real(const char* name) {
  void* library = dlopen(QUORBEL_REAL_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  return library ? dlsym(library, name) : NULL;
}

int QuorbelTestPasses(void);
int QuorbelTestPasses(void) {
  return atomic_load(&passes);
}

bool PostProcessOneMaskForSemanticSegWithCapacity(const float* probabilityMap,
                                                  const MaskGeometry* geometry, float threshold,
                                                  const ContourAreaFilter* filter,
                                                  int32_t* pointCounts, int32_t* points,
                                                  int32_t pointCapacity, float* scores,
                                                  int32_t* pointsNeeded) {
  typedef bool Call(const float*, const MaskGeometry*, float, const ContourAreaFilter*, int32_t*,
                    int32_t*, int32_t, float*, int32_t*);
  Call* real = (Call*)Real("PostProcessOneMaskForSemanticSegWithCapacity");
  atomic_fetch_add(&passes, 1);
  return real(probabilityMap, geometry, threshold, filter, pointCounts, points, pointCapacity,
              scores, pointsNeeded);
}

bool PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
    const int32_t* organPoints, int32_t organPointCount, const int32_t* contourPoints,
    const int32_t* contourPointCounts, int32_t contourCount, int32_t width, int32_t height,
    uint8_t completeOrgan, int32_t* organOutPoints, int32_t organOutPointCapacity,
    int32_t* organOutPointCount, int32_t* lesionOutPoints, int32_t lesionOutPointCapacity,
    int32_t* lesionOutPointCounts, int32_t* pointsNeeded) {
  typedef bool Call(const int32_t*, int32_t, const int32_t*, const int32_t*, int32_t, int32_t,
                    int32_t, uint8_t, int32_t*, int32_t, int32_t*, int32_t*, int32_t, int32_t*,
                    int32_t*);
  Call* real = (Call*)Real("PostProcessCompleteOrganOrPruneLesionContourWithCapacity");
  atomic_fetch_add(&passes, 1);
  return real(organPoints, organPointCount, contourPoints, contourPointCounts, contourCount, width,
              height, completeOrgan, organOutPoints, organOutPointCapacity, organOutPointCount,
              lesionOutPoints, lesionOutPointCapacity, lesionOutPointCounts, pointsNeeded);
}
