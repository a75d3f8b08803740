/*
 * Times a lower bound for the semantic-segmentation pass: one threshold comparison over the map
 * and one memset for each horizontal run of pixels in the accepted regions. The constructor does
 * the costly part once, running the library to get its contours, filling them and recording the
 * runs as byte spans of the canvas. Run() then only replays those spans, so the timed loop holds
 * no tracing, filtering or scoring.
 */
#include "semantic_seg_floor.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace quorbel::bench {
namespace {

// The library's result on the map: its contours, as many points per contour as pointCounts says.
struct LibraryResult {
  std::vector<int32_t> pointCounts, points;
};

// The first call has no room for points and serves to learn how many are needed; the second gets
// exactly that room, and its result decides success. Ten points need 20 integers, and the minimum
// of one keeps both buffers non-empty.
LibraryResult RunLibrary(const float* probabilityMap, const MaskGeometry& geometry, float threshold,
                         const ContourAreaFilter& filter) {
  LibraryResult result;
  result.pointCounts.resize(static_cast<size_t>(std::max(filter.maxContours, 1)));
  std::vector<float> scores(result.pointCounts.size());
  int32_t needed = 0;
  PostProcessOneMaskForSemanticSegWithCapacity(probabilityMap, &geometry, threshold, &filter,
                                               result.pointCounts.data(), nullptr, 0, scores.data(),
                                               &needed);
  result.points.resize(2 * static_cast<size_t>(std::max(needed, 1)));
  if (!PostProcessOneMaskForSemanticSegWithCapacity(probabilityMap, &geometry, threshold, &filter,
                                                    result.pointCounts.data(), result.points.data(),
                                                    needed, scores.data(), &needed)) {
    throw std::runtime_error("the semantic-segmentation pass failed");
  }
  return result;
}

}  // namespace

// map_ wraps the caller's floats without copying, so the map must outlive this object; the cast is
// there because cv::Mat takes a non-const pointer, and Run() only reads through it.
SemanticSegFloor::SemanticSegFloor(const float* probabilityMap, const MaskGeometry& geometry,
                                   float threshold, const ContourAreaFilter& filter)
    : map_(geometry.maskHeight, geometry.maskWidth, CV_32FC1, const_cast<float*>(probabilityMap)),
      binary_(map_.size(), CV_8UC1),
      canvas_(cv::Mat::zeros(geometry.imageHeight, geometry.imageWidth, CV_8UC1)),
      threshold_(threshold) {
  const LibraryResult accepted = RunLibrary(probabilityMap, geometry, threshold, filter);
  // Each contour filled alone into the cleared canvas, its rows read back as spans.
  const cv::Point* first = reinterpret_cast<const cv::Point*>(accepted.points.data());
  for (const int32_t count : accepted.pointCounts) {
    // The counts have a slot for each contour the filter allows, so a zero marks the end of the
    // accepted ones.
    if (count == 0) {
      break;
    }
    ++accepted_;
    const std::vector<cv::Point> contour(first, first + count);
    first += count;
    cv::fillPoly(canvas_, std::vector<std::vector<cv::Point>>{contour}, cv::Scalar(255));
    const cv::Rect bounds = cv::boundingRect(contour);
    for (int y = bounds.y; y < bounds.y + bounds.height; ++y) {
      const uint8_t* row = canvas_.ptr<uint8_t>(y);
      for (int x = bounds.x; x < bounds.x + bounds.width;) {
        if (row[x] == 0) {
          ++x;
          continue;
        }
        // A row filled from x = 5 to 8 gives start 5 and stops at x = 9: a span of length 4 at
        // offset y * step + 5.
        const int start = x;
        while (x < bounds.x + bounds.width && row[x] != 0) {
          ++x;
        }
        spans_.push_back({static_cast<size_t>(y) * canvas_.step + static_cast<size_t>(start),
                          static_cast<size_t>(x - start)});
        filledPixels_ += x - start;
      }
    }
    // Without this, a later contour with overlapping bounds would read back these pixels as its
    // own.
    canvas_(bounds).setTo(0);
  }
}

// The canvas is not cleared between runs; each call writes the same bytes again.
void SemanticSegFloor::Run() {
  cv::compare(map_, threshold_, binary_, cv::CMP_GT);
  uint8_t* canvas = canvas_.data;
  for (const Span& span : spans_) {
    std::memset(canvas + span.offset, 255, span.length);
  }
}

void RunSemanticSegFloor(benchmark::State& state, const float* probabilityMap,
                         const MaskGeometry& geometry, float threshold,
                         const ContourAreaFilter& filter) {
  // Built outside the loop, so the library's own pass is not timed.
  SemanticSegFloor floor(probabilityMap, geometry, threshold, filter);
  for (auto _ : state) {
    floor.Run();
    benchmark::ClobberMemory();
  }
  state.counters["contours"] = floor.AcceptedContours();
  state.counters["pixels"] = static_cast<double>(floor.FilledPixels());
}

}  // namespace quorbel::bench
