/*
 * Adapts cv::Mat images to the border tracer, viewing each as a byte window: the free functions
 * use a tracer for one call, while the class keeps its own, so its working memory carries over
 * between calls.
 */
#include "tracing/outer_contours.hpp"

namespace quorbel {

void FindOuterContours(const cv::Mat& image, ContourPoints points, cv::Point offset,
                       ContourList& contours, std::vector<cv::Vec4i>* hierarchy) {
  tracing::OuterBorderTracer().FindAll(tracing::WindowOf(image), offset, points, contours);
  if (hierarchy != nullptr) {
    // RETR_EXTERNAL links the contours as one list: next, previous, no child, no parent.
    const int count = static_cast<int>(contours.size());
    hierarchy->resize(contours.size());
    // Three contours give next and previous links (1, -1), (2, 0), (-1, 1); i - 1 is already -1
    // for the first, so only the last needs a test.
    for (int i = 0; i < count; ++i) {
      (*hierarchy)[static_cast<size_t>(i)] = cv::Vec4i(i + 1 < count ? i + 1 : -1, i - 1, -1, -1);
    }
  }
}

ContourList FindOuterContours(const cv::Mat& image, ContourPoints points, cv::Point offset) {
  ContourList contours;
  FindOuterContours(image, points, offset, contours);
  return contours;
}

bool FirstOuterContour::Find(const cv::Mat& image, cv::Point offset, Contour& contour) {
  return tracer_.FindFirst(tracing::WindowOf(image), offset, ContourPoints::kEvery, contour);
}

// `extents` must have exactly image.rows entries, or the CV_Assert in SearchExtents raises.
bool FirstOuterContour::FindInExtents(const cv::Mat& image, const std::vector<RowExtent>& extents,
                                      cv::Point offset, Contour& contour) {
  return tracer_.FindFirstInExtents(tracing::WindowOf(image), extents, offset,
                                    ContourPoints::kEvery, contour);
}

}  // namespace quorbel
