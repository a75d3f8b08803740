#include "image_mask/image_mask.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "contour_exchange/contour_window_fill.hpp"
#include "contour_exchange/guard.hpp"

namespace quorbel::image_mask {

bool IsAcceptedChannelCount(int32_t channels) {
  return channels == 1 || channels == 3 || channels == 4;
}

RowRunImage FillRegionRuns(int32_t width, int32_t height, const FlatContourSetView& contours) {
  const cv::Size size(width, height);
  // First the counts are checked and the bounds of every point found, without copying points.
  PointBounds bounds;
  contours.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    RequireArray(contours.points, count, "points");
    const int32_t* point = contours.points + 2 * int64_t{first};
    for (int32_t k = 0; k < count; ++k, point += 2) {
      bounds.left = std::min<int64_t>(bounds.left, point[0]);
      bounds.right = std::max<int64_t>(bounds.right, point[0]);
      bounds.top = std::min<int64_t>(bounds.top, point[1]);
      bounds.bottom = std::max<int64_t>(bounds.bottom, point[1]);
    }
  });
  const cv::Rect window = CanvasWindow(bounds, 0, size);
  if (window.empty()) {
    return RowRunImage(width, height, 0, 0);
  }
  cv::Mat mask = cv::Mat::zeros(window.size(), CV_8UC1);
  contours.ForEachContour([&](int32_t, int32_t first, int32_t count) {
    FillPolygonInWindow(mask, window.tl(), ReadContour(contours.points, first, count),
                        cv::Scalar(255, 0, 0, 0));
  });
  return RunsOfMask(mask, window.tl(), size);
}

int32_t MorphStepCount(int32_t morphIterations, cv::Size size) {
  const int64_t magnitude = std::llabs(int64_t{morphIterations});
  const int64_t saturation = std::max(size.width, size.height);
  return static_cast<int32_t>(std::min(magnitude, saturation));
}

RowRunImage GrowOrShrinkRegions(const RowRunImage& regions, int32_t morphIterations) {
  if (morphIterations == 0) {
    return regions;
  }
  const int32_t steps =
      MorphStepCount(morphIterations, cv::Size(regions.Width(), regions.Height()));
  return morphIterations > 0 ? DilateRuns(regions, steps) : ErodeRuns(regions, steps);
}

void GrowOrShrinkRegions(cv::Mat& regionMask, int32_t morphIterations) {
  const RowRunImage regions = RunsOfMask(regionMask, cv::Point(0, 0), regionMask.size());
  const RowRunImage changed = GrowOrShrinkRegions(regions, morphIterations);
  regionMask.setTo(0);
  PaintRuns(changed, regionMask, cv::Point(0, 0), 255);
}

void BlankOutsideRegions(cv::Mat& image, const RowRunImage& regions) {
  CV_Assert(image.isContinuous() && image.depth() == CV_8U && image.cols == regions.Width() &&
            image.rows == regions.Height());
  const size_t pixelBytes = image.elemSize();
  const size_t rowBytes = pixelBytes * static_cast<size_t>(image.cols);
  uint8_t* const data = image.data;
  // Rows without runs are blanked together, one stretch of rows at a time.
  int64_t clearFrom = 0;
  const auto blankRows = [&](int64_t end) {
    if (end > clearFrom) {
      std::memset(data + static_cast<size_t>(clearFrom) * rowBytes, 0,
                  static_cast<size_t>(end - clearFrom) * rowBytes);
    }
  };
  const int64_t bandEnd = int64_t{regions.Top()} + regions.BandRows();
  for (int64_t y = regions.Top(); y < bandEnd; ++y) {
    const RowRunImage::RowView row = regions.Row(y);
    if (row.empty()) {
      continue;
    }
    blankRows(y);
    clearFrom = y + 1;
    uint8_t* const pixels = data + static_cast<size_t>(y) * rowBytes;
    size_t gapBegin = 0;
    for (const ColumnRun& run : row) {
      const size_t runBegin = static_cast<size_t>(run.begin) * pixelBytes;
      std::memset(pixels + gapBegin, 0, runBegin - gapBegin);
      gapBegin = static_cast<size_t>(run.end) * pixelBytes;
    }
    std::memset(pixels + gapBegin, 0, rowBytes - gapBegin);
  }
  blankRows(image.rows);
}

}  // namespace quorbel::image_mask
