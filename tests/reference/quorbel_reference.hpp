// The reference: the straightforward implementation of every export, full-canvas passes and
// exhaustive searches exactly as the algorithms are written. It is never shipped; the library's
// fast paths are checked against it byte for byte. Same signatures as the exports in quorbel.h.
#pragma once

#include "quorbel.h"

namespace quorbel::reference {

bool PostProcessOneMaskForSemanticSeg(const float* probabilityMap, const MaskGeometry* geometry,
                                      float threshold, const ContourAreaFilter* filter,
                                      int32_t* pointCounts, int32_t* points, float* scores);

// When there are more regions than contourCount, returns false with the region count in
// mergedCount and no other output written. The running point total must stay below
// mergedPointCapacity - 1, so a capacity of 10 takes 8 points but not 9; on that failure, regions
// already written remain in the outputs.
bool PostProcessContourMerge(int32_t contourCount, const int32_t* points,
                             const int32_t* pointCounts, const int32_t* labels, const float* scores,
                             const int32_t* priorities, int32_t width, int32_t height,
                             int32_t kernelSize, int32_t* mergedCount, int32_t* mergedPoints,
                             int32_t* mergedPointCounts, int32_t* mergedLabels, float* mergedScores,
                             int32_t mergedPointCapacity);

// Writes one record when wholeSet is non-zero, otherwise setCount records, all computed before the
// first is stored. A target that covers no pixel returns true and leaves measures untouched.
bool PostProcessContourShortestDistanceAndIouIos(int32_t setCount, const int32_t* setPoints,
                                                 const int32_t* setPointCounts,
                                                 const int32_t* targetPoints,
                                                 int32_t targetPointCount, int32_t width,
                                                 int32_t height, uint8_t wholeSet,
                                                 ContourPairMeasure* measures);

// The completeOrgan flag selects which pair of outputs is checked and written; the other pair is
// ignored. An organ that covers no pixel returns false. Lesion points are packed back to back, and
// a count of 0 marks a lesion with no part inside the organ.
bool PostProcessCompleteOrganOrPruneLesionContour(
    const int32_t* organPoints, int32_t organPointCount, const int32_t* contourPoints,
    const int32_t* contourPointCounts, int32_t contourCount, int32_t width, int32_t height,
    uint8_t completeOrgan, int32_t* organOutPoints, int32_t* organOutPointCount,
    int32_t* lesionOutPoints, int32_t* lesionOutPointCounts);

bool PostProcessContourWrap(ContourWrapEntry* contours, int32_t contourCount, int32_t height,
                            int32_t width);

bool GenMaskOnImageAccordingToContours(void* image, const ImageInfo* imageInfo,
                                       int32_t contourCount, const int32_t* pointCounts,
                                       const int32_t* points, int32_t morphIterations);

}  // namespace quorbel::reference
