// The floor of a semantic-segmentation pass: the work no exact implementation avoids. That is one
// read of the map (a threshold pass of the whole map into bytes) and one fill of each accepted
// region at image scale (a memset of each of its row spans into an image-sized canvas). The
// accepted regions are those of the library's own result, found once on construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "quorbel.h"

namespace quorbel::bench {

class SemanticSegFloor {
 public:
  // `probabilityMap` must outlive the floor.
  SemanticSegFloor(const float* probabilityMap, const MaskGeometry& geometry, float threshold,
                   const ContourAreaFilter& filter);

  // One threshold pass of the map and one fill of every accepted region's spans.
  void Run();

  // The number of contours the library accepted and the pixels of their fills.
  int32_t AcceptedContours() const { return accepted_; }
  int64_t FilledPixels() const { return filledPixels_; }

 private:
  struct Span {
    size_t offset;  // of the span's first pixel in the canvas
    size_t length;
  };

  cv::Mat map_, binary_, canvas_;
  float threshold_;
  std::vector<Span> spans_;
  int32_t accepted_ = 0;
  int64_t filledPixels_ = 0;
};

// Times the floor of the pass over `probabilityMap` in `state`, with the accepted contours and
// their pixels as counters.
void RunSemanticSegFloor(benchmark::State& state, const float* probabilityMap,
                         const MaskGeometry& geometry, float threshold,
                         const ContourAreaFilter& filter);

}  // namespace quorbel::bench
