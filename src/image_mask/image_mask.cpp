#include "image_mask/image_mask.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "contour_exchange/guard.hpp"
#include "morphology/row_run_morphology.hpp"
#include "raster/polygon_fill.hpp"
#include "raster/polygon_window_fill.hpp"

namespace quorbel::image_mask {

bool IsAcceptedChannelCount(int32_t channels) {
  return channels == 1 || channels == 3 || channels == 4;
}

namespace {

// Rows [top, bottom) over which the same column spans are covered.
struct CoverBand {
  int64_t top, bottom;
  std::vector<ColumnRun> spans;
};

// Beyond this many contours the cover is not worth working out: the whole window is used.
constexpr size_t kCoverBoxLimit = 256;

// The union of the boxes as bands of rows with the same column spans.
std::vector<CoverBand> CoverOfBoxes(const std::vector<cv::Rect>& boxes) {
  std::vector<int64_t> cuts;
  for (const cv::Rect& box : boxes) {
    cuts.push_back(box.y);
    cuts.push_back(int64_t{box.y} + box.height);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<CoverBand> bands;
  std::vector<ColumnRun> spans;
  for (size_t c = 0; c + 1 < cuts.size(); ++c) {
    // Every box either covers the whole band between two cuts or none of it.
    spans.clear();
    for (const cv::Rect& box : boxes) {
      if (box.y <= cuts[c] && int64_t{box.y} + box.height >= cuts[c + 1]) {
        spans.push_back({box.x, box.x + box.width});
      }
    }
    if (spans.empty()) {
      continue;
    }
    std::sort(spans.begin(), spans.end(),
              [](const ColumnRun& a, const ColumnRun& b) { return a.begin < b.begin; });
    CoverBand band{cuts[c], cuts[c + 1], {spans.front()}};
    for (const ColumnRun& span : spans) {
      if (span.begin <= band.spans.back().end) {
        band.spans.back().end = std::max(band.spans.back().end, span.end);
      } else {
        band.spans.push_back(span);
      }
    }
    bands.push_back(std::move(band));
  }
  return bands;
}

}  // namespace

RegionBits FillRegionBits(int32_t width, int32_t height, const FlatContourSetView& contours) {
  const cv::Size size(width, height);
  // First the counts are checked and the bounds of every contour found, without copying points.
  PointBounds bounds;
  std::vector<PointBounds> contourBounds;
  contours.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    RequireArray(contours.points, count, "points");
    PointBounds own;
    const int32_t* point = contours.points + 2 * int64_t{first};
    for (int32_t k = 0; k < count; ++k, point += 2) {
      own.Add(cv::Point(point[0], point[1]));
    }
    bounds.Add(own);
    if (contourBounds.size() <= kCoverBoxLimit) {
      contourBounds.push_back(own);
    }
  });
  RegionBits regions(width, height);
  cv::Rect window = CanvasWindow(bounds, 0, size);
  if (window.empty()) {
    return regions;
  }
  // Whole words of bits on the left; the side moves further from every point, still inside.
  const int aligned = window.x / 64 * 64;
  window.width += window.x - aligned;
  window.x = aligned;

  // Each contour fills pixels within its own bounds only, so only the mask bytes under those
  // bounds (widened to whole words on the left) need zeroing before the fill and reading after
  // it. With many contours the whole window is used.
  std::vector<CoverBand> cover;
  if (contourBounds.size() <= kCoverBoxLimit) {
    std::vector<cv::Rect> boxes;
    for (const PointBounds& own : contourBounds) {
      cv::Rect box = CanvasWindow(own, 0, size);
      if (!box.empty()) {
        const int aligned = box.x / 64 * 64;
        box.width += box.x - aligned;
        box.x = aligned;
        boxes.push_back(box);
      }
    }
    cover = CoverOfBoxes(boxes);
  } else {
    cover.push_back(
        {window.y, int64_t{window.y} + window.height, {{window.x, window.x + window.width}}});
  }
  cv::Mat mask(window.size(), CV_8UC1);
  for (const CoverBand& band : cover) {
    for (int64_t y = band.top; y < band.bottom; ++y) {
      uint8_t* row = mask.ptr<uint8_t>(static_cast<int>(y - window.y));
      for (const ColumnRun& span : band.spans) {
        std::memset(row + (span.begin - window.x), 0, static_cast<size_t>(span.end - span.begin));
      }
    }
  }
  contours.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    FillPolygon(mask, ReadContour(contours.points, first, count), cv::Scalar(255, 0, 0, 0),
                -window.tl());
  });
  for (const CoverBand& band : cover) {
    for (int64_t y = band.top; y < band.bottom; ++y) {
      const uint8_t* row = mask.ptr<uint8_t>(static_cast<int>(y - window.y));
      for (const ColumnRun& span : band.spans) {
        SetBitsOfBytes(row + (span.begin - window.x), span.begin, span.end - span.begin,
                       regions.Row(y));
      }
    }
  }
  return regions;
}

}  // namespace quorbel::image_mask
