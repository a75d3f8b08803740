// Binarising the probability map in one pass, which also tells whether the map is finite.
#pragma once

#include <opencv2/core.hpp>

namespace quorbel::semantic_seg {

struct BinarisedMap {
  cv::Mat binary;      // CV_8UC1: 255 where the probability is strictly above the threshold
  bool finite = true;  // no value of the map is an infinity or a NaN
};

// The 8-bit image that cv::threshold (THRESH_BINARY, maximum 255) followed by convertTo(CV_8U)
// makes of a CV_32FC1 map, byte for byte: for a float map both compare each value with the
// threshold in single precision, so a pixel is 255 exactly when value > threshold (never for a
// NaN) and 0 otherwise. Done here in one pass that needs no intermediate float image, involves no
// thread pool, and reads each value once more to see whether it is finite.
BinarisedMap BinariseProbabilityMap(const cv::Mat& probabilityMap, float threshold);

}  // namespace quorbel::semantic_seg
