#include "contour_wrap/contour_wrap.hpp"

#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "contour_exchange/contour_mask.hpp"

namespace quorbel::contour_wrap {
namespace {

// The first outer contour of `image` in the order cv::findContours gives, or nothing when the
// image holds no region.
std::optional<Contour> TraceFirstOuterContour(const cv::Mat& image) {
  ContourList outlines;
  cv::findContours(image, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
  if (outlines.empty()) {
    return std::nullopt;
  }
  return std::move(outlines.front());
}

}  // namespace

cv::Mat FillAndCloseContours(cv::Mat canvas, const ContourList& contours) {
  for (const Contour& contour : contours) {
    FillPolygon(canvas, contour, cv::Scalar(255, 0, 0, 0));
  }
  const cv::Mat element = cv::getStructuringElement(
      cv::MORPH_RECT, cv::Size(kClosingSize, kClosingSize), cv::Point(-1, -1));
  cv::Mat closed;
  cv::morphologyEx(canvas, closed, cv::MORPH_CLOSE, element, cv::Point(-1, -1), 1,
                   cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  return closed;
}

std::optional<Contour> TraceClosedUnion(const ContourList& contours, int32_t height,
                                        int32_t width) {
  const cv::Mat closed = FillAndCloseContours(cv::Mat::zeros(height, width, CV_8UC1), contours);
  return TraceFirstOuterContour(closed);
}

std::optional<Contour> TraceClosedOutline(const Contour& contour, int32_t height, int32_t width) {
  return TraceClosedUnion(ContourList{contour}, height, width);
}

bool AllPointsInsideContour(const Contour& polygon, const Contour& points) {
  for (const cv::Point& point : points) {
    const cv::Point2f at(static_cast<float>(point.x), static_cast<float>(point.y));
    // On the edge the test gives 0, and for a one-point polygon -0.0: both count as inside.
    if (cv::pointPolygonTest(polygon, at, true) < 0) {
      return false;
    }
  }
  return true;
}

bool RectStrictlyEncloses(const cv::Rect& outer, const cv::Rect& inner) {
  const int64_t outerRight = int64_t{outer.x} + outer.width;
  const int64_t outerBottom = int64_t{outer.y} + outer.height;
  const int64_t innerRight = int64_t{inner.x} + inner.width;
  const int64_t innerBottom = int64_t{inner.y} + inner.height;
  return outer.x < inner.x && outer.y < inner.y && outerRight > innerRight &&
         outerBottom > innerBottom;
}

void WrapContours(const ContourList& contours, int32_t height, int32_t width,
                  WrapResultSink& sink) {
  std::vector<cv::Rect> bounds;
  bounds.reserve(contours.size());
  for (const Contour& contour : contours) {
    bounds.push_back(cv::boundingRect(contour));
  }

  const auto count = static_cast<int32_t>(contours.size());
  for (int32_t j = 0; j < count; ++j) {
    for (int32_t k = 0; k < count; ++k) {
      if (k == j || !RectStrictlyEncloses(bounds[j], bounds[k])) {
        continue;
      }
      const std::optional<Contour> closedOutline = TraceClosedOutline(contours[j], height, width);
      if (!closedOutline || !AllPointsInsideContour(*closedOutline, contours[k])) {
        continue;
      }
      sink.MarkAbsorbed(k);
      sink.MarkWrapping(j);
      const std::optional<Contour> wrapped =
          TraceClosedUnion(ContourList{contours[j], contours[k]}, height, width);
      if (!wrapped) {
        // The closing only adds pixels, so the union's outline exists whenever contour j's does.
        throw std::logic_error("closed union without an outline");
      }
      sink.ReplacePoints(j, *wrapped);
    }
  }
}

}  // namespace quorbel::contour_wrap
