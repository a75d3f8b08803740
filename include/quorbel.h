/*
 * quorbel.h - the public C interface of the Quorbel library.
 *
 * Quorbel post-processes the output of an image-segmentation model: it turns a per-class
 * probability map into scored contours in the caller's image geometry, merges labelled contours
 * into regions, measures contours against a target, reconciles contours with an organ contour,
 * folds enclosed contours into the contours around them, and blanks an image outside a contour
 * set.
 *
 * It reads in order: the version, the records that cross the interface, then each function with,
 * right after it, the bound that sizes an output it writes without a capacity; the checks of the
 * records' layout close it.
 *
 * Conventions shared by every function below:
 *  - Every function returns a one-byte boolean: true when the pass ran to its end, false when it
 *    failed. No exception or error of any kind crosses this interface.
 *  - The caller owns every array and record, inputs and outputs alike, and sizes the outputs
 *    before the call. The library keeps no pointer to caller memory after it returns, keeps no
 *    state between calls, creates no threads, logs nothing and reads no files.
 *  - A point is two int32 values, x (the column) then y (the row): 8 bytes, native byte order.
 *  - A contour set crosses the interface as three arguments: a contour count, an int32 array of
 *    per-contour point counts, and one point array holding all contours one after another.
 *    Contour i begins at the point index pointCounts[0] + ... + pointCounts[i - 1]. A contour
 *    is a closed polygon: the last point joins the first implicitly.
 *  - Counts are trusted: every array must hold as many entries as its count says.
 *  - No output may overlap an input or another output. A call that can see an overlap from its
 *    counts refuses it (false, nothing written): it compares the ranges it reads (each input's
 *    entries by its count) with the ranges it is about to write (each output's entries as far as
 *    it writes them). A wrap entry's own points buffer is read and rewritten in place.
 *  - A null pointer for an argument that the call has to read or write (a record, or an array
 *    whose count is positive) makes the call return false before anything is written.
 *  - Input flags are one byte: any non-zero value means true.
 *  - Areas are pixel counts of rasterised masks, not polygon areas.
 *  - Calls may run concurrently on different threads as long as they share no output buffer or
 *    caller record; inputs are only read.
 *  - The ...WithCapacity companions all fail in one way. A null pointsNeeded or capacity array,
 *    a negative capacity, or a need of more points than an int32 holds: false, nothing written.
 *    A need beyond its capacity: false, with pointsNeeded written and nothing else. Every other
 *    failure is that of the original function, with pointsNeeded not written.
 *
 * From C#, declare the result as [return: MarshalAs(UnmanagedType.U1)] bool: the default
 * marshalling of bool is a 4-byte Win32 BOOL.
 */
#ifndef QUORBEL_H
#define QUORBEL_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* QUORBEL_API marks the exported functions: dllexport while the DLL itself is built
 * (QUORBEL_BUILDING is defined by the library's build), dllimport for its users on Windows,
 * default visibility on other platforms. Define QUORBEL_STATIC to use a static build. */
#if defined(QUORBEL_STATIC)
#define QUORBEL_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(QUORBEL_BUILDING)
#define QUORBEL_API __declspec(dllexport)
#else
#define QUORBEL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define QUORBEL_API __attribute__((visibility("default")))
#else
#define QUORBEL_API
#endif

/* QUORBEL_INLINE marks the header's own inline functions (the output bounds below), which a
 * translation unit need not use. */
#if defined(__GNUC__) || defined(__clang__)
#define QUORBEL_INLINE static inline __attribute__((unused))
#else
#define QUORBEL_INLINE static inline
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, MAJOR.MINOR.PATCH. The build (CMakeLists.txt reads these lines), the
 * shared library's file name, the CMake and pkg-config packages and the Python package all carry
 * this version. QUORBEL_VERSION_NUMBER is MAJOR * 10000 + MINOR * 100 + PATCH, the number that
 * QuorbelVersionNumber() returns for the library loaded at run time. */
#define QUORBEL_VERSION_MAJOR 1
#define QUORBEL_VERSION_MINOR 2
#define QUORBEL_VERSION_PATCH 0
#define QUORBEL_VERSION_NUMBER \
  (QUORBEL_VERSION_MAJOR * 10000 + QUORBEL_VERSION_MINOR * 100 + QUORBEL_VERSION_PATCH)

/*
 * QuorbelVersionNumber - the version of the library loaded at run time (since 1.2).
 *
 * Returns MAJOR * 10000 + MINOR * 100 + PATCH of the library itself, which may differ from the
 * QUORBEL_VERSION_NUMBER of the header a program was built with: a program that needs the
 * functions of a version compares the two, as it cannot tell from the header alone which library
 * it runs against. Never fails.
 */
QUORBEL_API unsigned QuorbelVersionNumber(void);

/* Geometry of a probability map and of the image it maps into (48 bytes). Every pair lists
 * height (rows, y) before width (columns, x). The map rectangle at (maskRoiLeft, maskRoiTop) of
 * size maskRoiWidth x maskRoiHeight corresponds to the image rectangle at (roiLeft, roiTop) of
 * size roiWidth x roiHeight; map points outside that rectangle are pulled onto its edge. */
typedef struct MaskGeometry {
  int32_t maskHeight;    /* rows of the probability map */
  int32_t maskWidth;     /* columns of the probability map */
  int32_t imageHeight;   /* rows of the caller's image */
  int32_t imageWidth;    /* columns of the caller's image */
  int32_t roiTop;        /* image row at which the mapped region begins */
  int32_t roiLeft;       /* image column at which the mapped region begins */
  int32_t roiHeight;     /* height of the image region (y scale numerator, y clamp) */
  int32_t roiWidth;      /* width of the image region (x scale numerator, x clamp) */
  int32_t maskRoiTop;    /* map row at which the content begins */
  int32_t maskRoiLeft;   /* map column at which the content begins */
  int32_t maskRoiHeight; /* height of the content in the map (y scale denominator) */
  int32_t maskRoiWidth;  /* width of the content in the map (x scale denominator) */
} MaskGeometry;

/* Inclusive area bounds and output capacity (20 bytes). A negative bound is switched off. */
typedef struct ContourAreaFilter {
  int32_t minMaskArea;  /* least map-space pixel count */
  int32_t maxMaskArea;  /* greatest map-space pixel count */
  int32_t minImageArea; /* least image-space pixel count */
  int32_t maxImageArea; /* greatest image-space pixel count */
  int32_t maxContours;  /* entries of pointCounts and scores; at most this many are written */
} ContourAreaFilter;

/* One measurement of a compared region against a target region (24 bytes). The empty-region
 * record {0, 0, 0, 3.4028235e38f, 2147483647, 2147483647} reports an empty compared region. */
typedef struct ContourPairMeasure {
  float iou;              /* intersection / union (pixel counts) */
  float iosCompared;      /* intersection / compared region's pixel count */
  float iosTarget;        /* intersection / target region's pixel count */
  float shortestDistance; /* 0 when the regions overlap, else the closest boundary distance */
  int32_t deltaX;         /* |dx| of the closest pair; 0 when the regions overlap */
  int32_t deltaY;         /* |dy| of the closest pair; 0 when the regions overlap */
} ContourPairMeasure;

/* One contour of PostProcessContourWrap, read and written in place (16 bytes on 64-bit). */
typedef struct ContourWrapEntry {
  int32_t wrapState;  /* never read; 1 = absorbed, 2 = wraps another contour, else unchanged */
  int32_t pointCount; /* points in `points`; rewritten on absorption or replacement */
  int32_t* points;    /* x, y pairs; the pointer itself is never changed */
} ContourWrapEntry;

/* Size and layout of an interleaved 8-bit image without row padding (16 bytes). */
typedef struct ImageInfo {
  int32_t width;    /* columns */
  int32_t height;   /* rows */
  int32_t reserved; /* never read */
  int32_t channels; /* 1, 3 or 4 */
} ImageInfo;

/*
 * PostProcessOneMaskForSemanticSeg - probability map to scored, filtered, rescaled contours.
 *
 * probabilityMap  in   float32, geometry->maskHeight x geometry->maskWidth, row after row with no
 *                      gap. Read in place, never copied or written.
 * geometry        in   map and image sizes and the map-to-image mapping.
 * threshold       in   a pixel belongs to the class when its probability is strictly greater.
 * filter          in   inclusive area bounds in map and image space, and maxContours.
 * pointCounts     out  filter->maxContours entries: point count of each written contour, largest
 *                      image area first; every entry not written is set to 0. The number of
 *                      contours written is the number of leading non-zero entries.
 * points          out  the points of the written contours, one after another. No argument bounds
 *                      it: give it QuorbelSemanticSegPointsBound(geometry, filter) points, or
 *                      use PostProcessOneMaskForSemanticSegWithCapacity. Every point written lies
 *                      inside the image (0 <= x < imageWidth, 0 <= y < imageHeight).
 * scores          out  filter->maxContours entries: mean probability of each written contour.
 *                      Entries not written keep the caller's values.
 *
 * When maxContours <= 0 nothing is written, and the three output arrays may be null.
 * Returns true when the pass ran to its end (also when it found nothing); false on a null record
 * or map, a refused size, or any internal error. On false, pointCounts holds zeros except for
 * entries already written, and points and scores may hold part of a result. Unlike the other
 * functions, this one takes memory for a whole imageHeight x imageWidth canvas of bytes up front,
 * whatever the regions: an image larger than that memory (2^31 - 1 x 2^31 - 1, say) gives false
 * even when its regions are tiny.
 *
 * Memory: a call takes, besides its outputs, 1 byte per map pixel for the thresholded map, up to
 * 2 more per map pixel of the largest region's bounding rectangle on the map for that region's
 * mask and up to 8 per map pixel of its rows' spans (rounded out to 16 pixels) for its exact sum,
 * about 16 bytes per map row and per outline point found on the map, and on the image side about
 * 64 bytes per image row a region spans and 64 per point written, with at most 2 MiB of byte
 * windows for regions small on the image. Two kinds of region take more: one whose fill on the
 * image has a hole takes a byte window of its bounding rectangle there, and one that the image's
 * edges cut takes an image-sized byte canvas, once per call. Nothing is kept between calls;
 * memory taken from the system is touched as it is first written, and a buffer that is written
 * whole and too large for the allocator to keep between calls (32 MiB) is asked for in huge
 * pages.
 */
QUORBEL_API bool PostProcessOneMaskForSemanticSeg(const float* probabilityMap,
                                                  const MaskGeometry* geometry, float threshold,
                                                  const ContourAreaFilter* filter,
                                                  int32_t* pointCounts, int32_t* points,
                                                  float* scores);

/*
 * Worst-case output sizes, in points (a point is two int32), for the outputs that the original
 * exports write without a capacity; the ...WithCapacity companions report the exact size instead.
 * Each bound holds for every valid input, degenerate geometries included, and saturates at
 * UINT64_MAX rather than wrap. They are inline functions of this header (QUORBEL_INLINE):
 * nothing of the library is called.
 *
 * Every such output is an outer outline that the library traces (cv::findContours,
 * RETR_EXTERNAL) on a canvas it fills itself. QuorbelOutlineBound is the most points one outline
 * can have when every set pixel of the canvas lies in a box of width x height pixels: each point
 * is one step of the border walk and no step repeats, so they number at most 2(|R| - 1) for a
 * region R (the walk goes once round the outer face of a plane graph on R's pixels) and at most
 * 2|O| + 2(width + height) for the background O around it (each step faces O or the box's edge);
 * |R| + |O| <= width * height gives the bound. A one-pixel line comes within 2 of it, a comb
 * within width + height. The full argument is in docs/internals.md.
 */
QUORBEL_INLINE uint64_t QuorbelOutlineBound(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) {
    return 0;
  }
  if (width > (int64_t)INT32_MAX || height > (int64_t)INT32_MAX) {
    return UINT64_MAX; /* no canvas is that large; sound and saturated */
  }
  return (uint64_t)width * (uint64_t)height + (uint64_t)width + (uint64_t)height - 1u;
}

/* a * b, or UINT64_MAX when the product does not fit. */
QUORBEL_INLINE uint64_t QuorbelSaturatingProduct(uint64_t a, uint64_t b) {
  return (a != 0 && b > UINT64_MAX / a) ? UINT64_MAX : a * b;
}

/* The pixels along one axis of a canvas of canvasSize pixels that the mapping of
 * PostProcessOneMaskForSemanticSeg can put a point on: offset + [0, size] (size clamps the
 * scaled coordinate), widened by float32 rounding (the offset, the size and their sum are
 * rounded, each by at most 2^-24 of its magnitude, so by less than (|offset| + |size|) / 2^22
 * together, and truncation moves by less than 1), and joined with 0 when maskSize is 0 (the scale
 * is then infinite or undefined and a coordinate that becomes NaN maps to 0). */
QUORBEL_INLINE int64_t QuorbelMappedSpan(int32_t offset, int32_t size, int32_t maskSize,
                                         int32_t canvasSize) {
  const int64_t magnitude = (offset < 0 ? -(int64_t)offset : (int64_t)offset) +
                            (size < 0 ? -(int64_t)size : (int64_t)size);
  const int64_t slack = (magnitude >> 22) + 2;
  int64_t low = (int64_t)offset + (size < 0 ? (int64_t)size : 0) - slack;
  int64_t high = (int64_t)offset + (size > 0 ? (int64_t)size : 0) + slack;
  if (maskSize == 0) {
    low = low < 0 ? low : 0;
    high = high > 0 ? high : 0;
  }
  low = low > 0 ? low : 0;
  high = high < (int64_t)canvasSize - 1 ? high : (int64_t)canvasSize - 1;
  return high >= low ? high - low + 1 : 0;
}

/*
 * QuorbelSemanticSegPointsBound - room for the points of PostProcessOneMaskForSemanticSeg.
 *
 * Each written contour is the outline of one region filled on the imageHeight x imageWidth
 * canvas from mapped points, so its pixels lie in the box that the mapping can reach
 * (QuorbelMappedSpan along each axis); and it has at most max(1, 2 * (maxImageArea - 1)) points
 * when maxImageArea >= 0, since an accepted region has at most that many pixels. At most
 * maxContours contours are written, and no more than the map has regions (no two in one 2 x 2
 * block of map pixels). Regions may overlap after mapping, so the bound is per contour.
 */
QUORBEL_INLINE uint64_t QuorbelSemanticSegPointsBound(const MaskGeometry* geometry,
                                                      const ContourAreaFilter* filter) {
  const int64_t columns = QuorbelMappedSpan(geometry->roiLeft, geometry->roiWidth,
                                            geometry->maskRoiWidth, geometry->imageWidth);
  const int64_t rows = QuorbelMappedSpan(geometry->roiTop, geometry->roiHeight,
                                         geometry->maskRoiHeight, geometry->imageHeight);
  uint64_t perContour = QuorbelOutlineBound(columns, rows);
  uint64_t contours = filter->maxContours > 0 ? (uint64_t)filter->maxContours : 0u;
  const uint64_t regions =
      geometry->maskHeight > 0 && geometry->maskWidth > 0
          ? ((uint64_t)geometry->maskHeight + 1u) / 2u * (((uint64_t)geometry->maskWidth + 1u) / 2u)
          : 0u;
  if (filter->maxImageArea >= 0) {
    const uint64_t byArea = filter->maxImageArea <= 1 ? (uint64_t)filter->maxImageArea
                                                      : 2u * ((uint64_t)filter->maxImageArea - 1u);
    perContour = perContour < byArea ? perContour : byArea;
  }
  contours = contours < regions ? contours : regions;
  return QuorbelSaturatingProduct(contours, perContour);
}

/*
 * PostProcessOneMaskForSemanticSegWithCapacity - PostProcessOneMaskForSemanticSeg with room for
 * its points stated, and the exact room reported (since 1.1).
 *
 * pointCapacity  in   points that `points` can hold (0 or more); `points` may be null when it
 *                     is 0.
 * pointsNeeded   out  the number of points the call writes: the sum of the written pointCounts.
 *                     Must not be null.
 * Every other argument is that of PostProcessOneMaskForSemanticSeg.
 *
 * When *pointsNeeded <= pointCapacity: true, with exactly the outputs of
 * PostProcessOneMaskForSemanticSeg. Otherwise false with *pointsNeeded written and nothing else
 * (pointCounts, points and scores untouched); a second call with that much room succeeds.
 * A negative pointCapacity, a null pointsNeeded or a need beyond INT32_MAX: false, nothing
 * written (since 1.2: pointCounts used to be zeroed on that last). Every other failure is that of
 * PostProcessOneMaskForSemanticSeg, with *pointsNeeded not written.
 */
QUORBEL_API bool PostProcessOneMaskForSemanticSegWithCapacity(
    const float* probabilityMap, const MaskGeometry* geometry, float threshold,
    const ContourAreaFilter* filter, int32_t* pointCounts, int32_t* points, int32_t pointCapacity,
    float* scores, int32_t* pointsNeeded);

/*
 * PostProcessContourMerge - merge a labelled contour set into regions with a label and score.
 *
 * contourCount         in   number N of input contours.
 * points               in   x, y pairs of the input contours, one contour after another.
 * pointCounts          in   N entries: point count of each input contour.
 * labels, scores,
 * priorities           in   N entries each: label, score and priority of each input contour.
 * width, height        in   canvas size in pixels (width first).
 * kernelSize           in   side of the square element of the closing (1 or more). Gaps of at
 *                           most kernelSize - 1 pixels fuse; an even size shifts regions by
 *                           (1, 1). Any size is cheap: from 2 * max(width, height) - 1 on, the
 *                           closing fills the whole canvas whenever it holds a contour.
 * mergedCount          out  number M of merged contours (see the results below).
 * mergedPoints         out  x, y pairs of the merged contours; room for mergedPointCapacity
 *                           points.
 * mergedPointCounts,
 * mergedLabels,
 * mergedScores         out  N entries each suffice: entry G belongs to merged contour G. Entries
 *                           from M on are not touched.
 * mergedPointCapacity  in   points that mergedPoints can hold. The merged points are written only
 *                           while their total stays at or below mergedPointCapacity - 2.
 *
 * A region takes the label and score of the highest-priority input contour (priority above 1)
 * that lies more than 95% inside it and fills more than 30% of it, else of the largest other
 * input contour more than 95% inside it, else label 0 and score 0.0.
 * Returns true when every merged contour was written, with *mergedCount = M. Returns false with
 * *mergedCount = M when M > N (nothing else written) or when the capacity runs out (contours
 * before the failing one complete). Returns false with *mergedCount unwritten on a negative
 * count, kernelSize < 1, a refused size (a width or height of 0 or less), a null array the call
 * needs, or an internal error. mergedCount must never be null; with contourCount 0 every other
 * array may be null, and mergedPoints may also be null when mergedPointCapacity <= 2.
 */
QUORBEL_API bool PostProcessContourMerge(int32_t contourCount, const int32_t* points,
                                         const int32_t* pointCounts, const int32_t* labels,
                                         const float* scores, const int32_t* priorities,
                                         int32_t width, int32_t height, int32_t kernelSize,
                                         int32_t* mergedCount, int32_t* mergedPoints,
                                         int32_t* mergedPointCounts, int32_t* mergedLabels,
                                         float* mergedScores, int32_t mergedPointCapacity);

/*
 * PostProcessContourShortestDistanceAndIouIos - measure a target contour against a set.
 *
 * setCount          in   number of contours in the compared set.
 * setPoints         in   x, y pairs of the compared set, one contour after another.
 * setPointCounts    in   setCount entries: point count of each compared contour.
 * targetPoints      in   x, y pairs of the target contour.
 * targetPointCount  in   number of points of the target contour.
 * width, height     in   image size in pixels (width first).
 * wholeSet          in   non-zero: one record for the union of the whole set; zero: one record
 *                        per contour of the set.
 * measures          out  room for 1 record (wholeSet) or setCount records (per contour); may be
 *                        null only in per-contour mode with setCount <= 0.
 *
 * Returns true when the call completed. The target is rasterised first: when its filled mask is
 * empty (for example a target wholly outside the image) the call returns true and writes
 * nothing, without reading the set's points. In whole-set mode a set of zero or fewer contours
 * gives the empty-region record. Returns false on a negative point count, a negative setCount in
 * per-contour mode, a refused size, a null array the call needs, or an internal error; measures
 * is then untouched.
 */
QUORBEL_API bool PostProcessContourShortestDistanceAndIouIos(
    int32_t setCount, const int32_t* setPoints, const int32_t* setPointCounts,
    const int32_t* targetPoints, int32_t targetPointCount, int32_t width, int32_t height,
    uint8_t wholeSet, ContourPairMeasure* measures);

/*
 * PostProcessCompleteOrganOrPruneLesionContour - complete an organ contour, or clip lesions to it.
 *
 * organPoints, organPointCount  in  the organ contour.
 * contourPoints                 in  x, y pairs of the set, one contour after another.
 * contourPointCounts            in  contourCount entries: point count of each contour.
 * contourCount                  in  number of contours in the set.
 * width, height                 in  image size in pixels (width first).
 * completeOrgan                 in  non-zero: organ completion; zero: lesion pruning.
 * organOutPoints                out organ completion: points of the completed organ outline.
 * organOutPointCount            out organ completion: their number.
 * lesionOutPoints               out lesion pruning: points of the clipped lesions, packed.
 * lesionOutPointCounts          out lesion pruning: contourCount entries, 0 for a lesion that lies
 *                                   outside the organ.
 *
 * The output pair of the mode not chosen is never touched and may be null; the pair of the
 * chosen mode must not be (the lesion pair may be null when contourCount <= 0). There are no
 * capacities: output points are traced from masks (only the end points of straight runs kept),
 * lie inside the image, and can outnumber the input points they came from. Give organOutPoints
 * QuorbelOrganOutPointsBound(width, height) points and lesionOutPoints
 * QuorbelLesionOutPointsBound(width, height, contourCount), or use
 * PostProcessCompleteOrganOrPruneLesionContourWithCapacity.
 * With contourCount <= 0, organ completion writes the organ's own traced outline and lesion
 * pruning writes nothing.
 * Returns true when the chosen mode completed; false when the organ's filled mask is empty, on a
 * negative point count, a refused size, a null array the call needs, or an internal error. Every
 * result is computed before the first write, so on false nothing is written.
 */
QUORBEL_API bool PostProcessCompleteOrganOrPruneLesionContour(
    const int32_t* organPoints, int32_t organPointCount, const int32_t* contourPoints,
    const int32_t* contourPointCounts, int32_t contourCount, int32_t width, int32_t height,
    uint8_t completeOrgan, int32_t* organOutPoints, int32_t* organOutPointCount,
    int32_t* lesionOutPoints, int32_t* lesionOutPointCounts);

/*
 * QuorbelOrganOutPointsBound - room for organOutPoints of
 * PostProcessCompleteOrganOrPruneLesionContour (organ completion): one outline traced on the
 * width x height image.
 */
QUORBEL_INLINE uint64_t QuorbelOrganOutPointsBound(int32_t width, int32_t height) {
  return QuorbelOutlineBound(width, height);
}

/*
 * QuorbelLesionOutPointsBound - room for lesionOutPoints of
 * PostProcessCompleteOrganOrPruneLesionContour (lesion pruning): one outline per lesion, each
 * traced on the width x height image; lesions may overlap, so the bound is per lesion.
 */
QUORBEL_INLINE uint64_t QuorbelLesionOutPointsBound(int32_t width, int32_t height,
                                                    int32_t contourCount) {
  return QuorbelSaturatingProduct(contourCount > 0 ? (uint64_t)contourCount : 0u,
                                  QuorbelOutlineBound(width, height));
}

/*
 * PostProcessCompleteOrganOrPruneLesionContourWithCapacity -
 * PostProcessCompleteOrganOrPruneLesionContour with room for each output's points stated, and the
 * exact room reported (since 1.1).
 *
 * organOutPointCapacity   in   points that organOutPoints can hold (0 or more).
 * lesionOutPointCapacity  in   points that lesionOutPoints can hold (0 or more).
 * pointsNeeded            out  the number of points the chosen mode writes: the organ outline's
 *                              (completion) or the sum of lesionOutPointCounts (pruning). Must
 *                              not be null.
 * Every other argument is that of PostProcessCompleteOrganOrPruneLesionContour; the point array of
 * the chosen mode may be null when its capacity is 0.
 *
 * Only the capacity of the chosen mode's output is compared, but both must be 0 or more.
 * When *pointsNeeded fits it: true, with exactly the outputs of
 * PostProcessCompleteOrganOrPruneLesionContour. Otherwise false with *pointsNeeded written and
 * nothing else; a second call with that much room succeeds. A negative capacity, a null
 * pointsNeeded or a need beyond INT32_MAX: false, nothing written. Every other failure is that of
 * PostProcessCompleteOrganOrPruneLesionContour, with *pointsNeeded not written.
 */
QUORBEL_API bool PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
    const int32_t* organPoints, int32_t organPointCount, const int32_t* contourPoints,
    const int32_t* contourPointCounts, int32_t contourCount, int32_t width, int32_t height,
    uint8_t completeOrgan, int32_t* organOutPoints, int32_t organOutPointCapacity,
    int32_t* organOutPointCount, int32_t* lesionOutPoints, int32_t lesionOutPointCapacity,
    int32_t* lesionOutPointCounts, int32_t* pointsNeeded);

/*
 * PostProcessContourWrap - fold every contour that lies inside another's closed region into it.
 *
 * contours      in/out  contourCount entries, read and written in place.
 * contourCount  in      number of entries.
 * height, width in      canvas size in pixels (height first).
 *
 * Contour k is folded into contour j when k's bounding rectangle lies strictly inside j's and
 * every point of k lies inside or on the outline of j's region closed with a 15 x 15 square (on
 * the height x width canvas; a region within 7 pixels of the canvas edge is joined to the edge).
 * The rectangles are those of the points' full int32 range: a contour whose points lie 2^31 - 1
 * or more apart folds as a narrower one does.
 * Every pair is judged on the contours as they came in. An absorbed entry gets wrapState 1 and
 * pointCount 0 (its points are not written). A wrapping entry gets wrapState 2 and its points
 * replaced from index 0 by the outline of the closed union of both contours; when it absorbs
 * several contours, the last one in index order sets the outline. For each entry the last of
 * these writes stands. Entries that take part in no wrap keep every field, wrapState included.
 *
 * There is no capacity for points, and the library cannot check one: the caller must give every
 * entry whose bounding rectangle strictly contains another entry's a points buffer with room for
 * its replacing outline, QuorbelContourWrapPointsBound(height, width) points (or use
 * PostProcessContourWrapWithCapacity). That outline is traced on the canvas (only the end points
 * of straight runs kept) and can hold more points than the entry held before; a buffer too small
 * for it is overrun. An entry with pointCount 0 never has its points read, so its pointer may be
 * null.
 *
 * Returns true when the pass ran to its end, whether or not anything was wrapped (contourCount 0:
 * true, nothing read). Returns false with nothing written on a negative contourCount, a negative
 * pointCount, a null contours array or a null points buffer with points to read, when a pair
 * reaches the closing on a canvas of 0 or fewer rows or columns, and when a write would overlap
 * an input or the entries array. On an internal error (a closing whose memory cannot be had, on
 * a huge canvas) false, with what the pass reached before it written: the states, counts and
 * outlines of the pairs before, and for the pair in hand k's wrapState 1 and pointCount 0 and j's
 * wrapState 2; but nothing at all when those writes would overlap an input or the entries array,
 * which the results of a call that succeeds are checked against too.
 */
QUORBEL_API bool PostProcessContourWrap(ContourWrapEntry* contours, int32_t contourCount,
                                        int32_t height, int32_t width);

/*
 * QuorbelContourWrapPointsBound - room for a replacing outline of PostProcessContourWrap: the
 * outline of a closed region traced on the height x width canvas. Give it to the buffer of every
 * entry that may wrap another, or max(pointCount, bound) where the entry holds more points.
 */
QUORBEL_INLINE uint64_t QuorbelContourWrapPointsBound(int32_t height, int32_t width) {
  return QuorbelOutlineBound(width, height);
}

/*
 * PostProcessContourWrapWithCapacity - PostProcessContourWrap with room for each entry's points
 * stated, and the exact room reported (since 1.1).
 *
 * pointCapacities  in   contourCount entries: points that contours[i].points can hold (0 or
 *                       more).
 * pointsNeeded     out  contourCount entries: the number of points the call writes into entry
 *                       i's buffer, that is the length of its replacing outline (the longest one
 *                       when it is replaced more than once), 0 for an entry it does not replace.
 * Both arrays may be null only when contourCount <= 0. The other arguments are those of
 * PostProcessContourWrap.
 *
 * When pointsNeeded[i] <= pointCapacities[i] for every i: true, with exactly the results of
 * PostProcessContourWrap. Otherwise false with pointsNeeded written and nothing else (no entry
 * and no buffer touched). An entry's own points stay where they are, so a caller that grows a
 * buffer gives it room for max(pointCount, pointsNeeded[i]) and keeps the points in it; a second
 * call then succeeds. A negative capacity, a null array or a need beyond INT32_MAX: false, nothing
 * written. Every other failure is that of PostProcessContourWrap, with pointsNeeded not written
 * (on an internal error the results reached are written only when they also fit their
 * capacities).
 */
QUORBEL_API bool PostProcessContourWrapWithCapacity(ContourWrapEntry* contours,
                                                    int32_t contourCount, int32_t height,
                                                    int32_t width, const int32_t* pointCapacities,
                                                    int32_t* pointsNeeded);

/*
 * GenMaskOnImageAccordingToContours - blank an image outside a contour set, in place.
 *
 * image            in/out  imageInfo->width x imageInfo->height pixels of imageInfo->channels
 *                          interleaved bytes, rows without padding. Pixels inside the regions
 *                          keep their values; every other pixel is set to 0.
 * imageInfo        in      size and channel count (1, 3 or 4) of image; reserved is not read.
 * contourCount     in      number of contours; 0 or less keeps no pixel.
 * pointCounts      in      contourCount entries: point count of each contour.
 * points           in      x, y pairs of the contours, one contour after another.
 * morphIterations  in      > 0: grow the regions by this many 3 x 3 steps; < 0: shrink them by
 *                          its magnitude; 0: use them as filled. The image edge never wears a
 *                          region away. Every value is exact, INT32_MIN included: once the steps
 *                          reach the image's larger side, more change nothing.
 *
 * Each contour is filled on its own, edge pixels included: overlapping contours join and an inner
 * contour cuts no hole. Parts outside the image are clipped; a contour of 0 points keeps nothing.
 * Returns true when the image was written; false when channels is not 1, 3 or 4, when width or
 * height is 0 or less, on a negative point count, a null record or array the call needs, or an
 * internal error. On false the image is untouched.
 */
QUORBEL_API bool GenMaskOnImageAccordingToContours(void* image, const ImageInfo* imageInfo,
                                                   int32_t contourCount, const int32_t* pointCounts,
                                                   const int32_t* points, int32_t morphIterations);

#ifdef __cplusplus
}
#endif

/* Layout checks: these records are part of the binary interface. */
#if defined(__cplusplus)
#define QUORBEL_LAYOUT_CHECK(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QUORBEL_LAYOUT_CHECK(cond, name) _Static_assert(cond, #name)
#else
#define QUORBEL_LAYOUT_CHECK(cond, name) typedef char quorbel_layout_##name[(cond) ? 1 : -1]
#endif

QUORBEL_LAYOUT_CHECK(sizeof(bool) == 1, bool_is_one_byte);
QUORBEL_LAYOUT_CHECK(sizeof(float) == 4, float_is_four_bytes);
QUORBEL_LAYOUT_CHECK(sizeof(MaskGeometry) == 48, MaskGeometry_size);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, maskHeight) == 0, MaskGeometry_maskHeight);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, maskWidth) == 4, MaskGeometry_maskWidth);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, imageHeight) == 8, MaskGeometry_imageHeight);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, imageWidth) == 12, MaskGeometry_imageWidth);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, roiTop) == 16, MaskGeometry_roiTop);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, roiLeft) == 20, MaskGeometry_roiLeft);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, roiHeight) == 24, MaskGeometry_roiHeight);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, roiWidth) == 28, MaskGeometry_roiWidth);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, maskRoiTop) == 32, MaskGeometry_maskRoiTop);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, maskRoiLeft) == 36, MaskGeometry_maskRoiLeft);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, maskRoiHeight) == 40, MaskGeometry_maskRoiHeight);
QUORBEL_LAYOUT_CHECK(offsetof(MaskGeometry, maskRoiWidth) == 44, MaskGeometry_maskRoiWidth);
QUORBEL_LAYOUT_CHECK(sizeof(ContourAreaFilter) == 20, ContourAreaFilter_size);
QUORBEL_LAYOUT_CHECK(offsetof(ContourAreaFilter, minMaskArea) == 0, ContourAreaFilter_minMask);
QUORBEL_LAYOUT_CHECK(offsetof(ContourAreaFilter, maxMaskArea) == 4, ContourAreaFilter_maxMask);
QUORBEL_LAYOUT_CHECK(offsetof(ContourAreaFilter, minImageArea) == 8, ContourAreaFilter_minImage);
QUORBEL_LAYOUT_CHECK(offsetof(ContourAreaFilter, maxImageArea) == 12, ContourAreaFilter_maxImage);
QUORBEL_LAYOUT_CHECK(offsetof(ContourAreaFilter, maxContours) == 16, ContourAreaFilter_maxCount);
QUORBEL_LAYOUT_CHECK(sizeof(ContourPairMeasure) == 24, ContourPairMeasure_size);
QUORBEL_LAYOUT_CHECK(offsetof(ContourPairMeasure, iou) == 0, ContourPairMeasure_iou);
QUORBEL_LAYOUT_CHECK(offsetof(ContourPairMeasure, iosCompared) == 4, ContourPairMeasure_iosC);
QUORBEL_LAYOUT_CHECK(offsetof(ContourPairMeasure, iosTarget) == 8, ContourPairMeasure_iosT);
QUORBEL_LAYOUT_CHECK(offsetof(ContourPairMeasure, shortestDistance) == 12, ContourPairMeasure_d);
QUORBEL_LAYOUT_CHECK(offsetof(ContourPairMeasure, deltaX) == 16, ContourPairMeasure_deltaX);
QUORBEL_LAYOUT_CHECK(offsetof(ContourPairMeasure, deltaY) == 20, ContourPairMeasure_deltaY);
QUORBEL_LAYOUT_CHECK(offsetof(ContourWrapEntry, wrapState) == 0, ContourWrapEntry_wrapState);
QUORBEL_LAYOUT_CHECK(offsetof(ContourWrapEntry, pointCount) == 4, ContourWrapEntry_pointCount);
QUORBEL_LAYOUT_CHECK(offsetof(ContourWrapEntry, points) == 8, ContourWrapEntry_points);
QUORBEL_LAYOUT_CHECK(sizeof(ContourWrapEntry) == 8 + sizeof(int32_t*), ContourWrapEntry_size);
QUORBEL_LAYOUT_CHECK(sizeof(ImageInfo) == 16, ImageInfo_size);
QUORBEL_LAYOUT_CHECK(offsetof(ImageInfo, width) == 0, ImageInfo_width);
QUORBEL_LAYOUT_CHECK(offsetof(ImageInfo, height) == 4, ImageInfo_height);
QUORBEL_LAYOUT_CHECK(offsetof(ImageInfo, reserved) == 8, ImageInfo_reserved);
QUORBEL_LAYOUT_CHECK(offsetof(ImageInfo, channels) == 12, ImageInfo_channels);

#endif /* QUORBEL_H */
