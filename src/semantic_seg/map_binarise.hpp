// Binarising the probability map in one pass, which also tells whether the map is finite.
#pragma once

#include <memory>

#include <opencv2/core.hpp>

#include "semantic_seg/zeroed_bytes.hpp"

namespace quorbel::semantic_seg {

struct BinarisedMap {
  cv::Mat binary;      // CV_8UC1: 255 where the probability is strictly above the threshold
  bool finite = true;  // no value of the map is an infinity or a NaN
  // The bytes of a binary image too large for the allocator to reuse; none for a smaller one.
  std::unique_ptr<ZeroedBytes> largeBinary;
};

// The 8-bit image that cv::threshold (THRESH_BINARY, maximum 255) followed by convertTo(CV_8U)
// makes of a CV_32FC1 map, byte for byte: for a float map both compare each value with the
// threshold in single precision, so a pixel is 255 exactly when value > threshold (never for a
// NaN) and 0 otherwise. Done here in one pass that needs no intermediate float image, involves no
// thread pool, and reads each value once more to see whether it is finite. A binary image too
// large for the allocator to keep between calls (ZeroedBytes::IsNeverReused) is one of huge pages
// where the system has them, since the pass writes every byte.
BinarisedMap BinariseProbabilityMap(const cv::Mat& probabilityMap, float threshold);

}  // namespace quorbel::semantic_seg
