/*
 * Runs OpenCV's external contour search either through cv::findContours or through the legacy C
 * call, whose result is a linked sequence that must be copied out into a Contour.
 */
#include "contour_search/outer_contours.hpp"

#include <opencv2/imgproc/imgproc_c.h>
#include <opencv2/imgproc.hpp>

namespace quorbel {

void FindOuterContours(const cv::Mat& image, ContourPoints points, cv::Point offset,
                       ContourList& contours, std::vector<cv::Vec4i>* hierarchy) {
  const int method =
      points == ContourPoints::kEvery ? cv::CHAIN_APPROX_NONE : cv::CHAIN_APPROX_SIMPLE;
  if (hierarchy != nullptr) {
    cv::findContours(image, contours, *hierarchy, cv::RETR_EXTERNAL, method, offset);
  } else {
    cv::findContours(image, contours, cv::RETR_EXTERNAL, method, offset);
  }
}

ContourList FindOuterContours(const cv::Mat& image, ContourPoints points, cv::Point offset) {
  ContourList contours;
  FindOuterContours(image, points, offset, contours);
  return contours;
}

// Size 0 selects OpenCV's default block size; the cv::MemStorage handle releases the storage on
// destruction.
FirstOuterContour::FirstOuterContour() : storage_(cvCreateMemStorage(0)) {}

bool FirstOuterContour::Find(cv::Mat& scratch, cv::Point offset, Contour& contour) {
  CV_Assert(scratch.type() == CV_8UC1);
  // Drops the previous call's sequences but keeps their blocks for reuse, so repeated searches
  // don't pile up memory.
  cvClearMemStorage(storage_);
  // Only a header over the same pixels, which is why the search's marks land in `scratch`.
  CvMat image = cvMat(scratch);
  CvSeq* first = nullptr;
  cvFindContours(&image, storage_, &first, sizeof(CvContour), CV_RETR_EXTERNAL,
                 CV_CHAIN_APPROX_NONE, cvPoint(offset.x, offset.y));
  if (first == nullptr) {
    return false;
  }
  // cvCvtSeqToArray copies all `total` points without checking the room, so the resize must come
  // first; when nothing is found, `contour` keeps its old points.
  contour.resize(static_cast<size_t>(first->total));
  cvCvtSeqToArray(first, contour.data());
  return true;
}

}  // namespace quorbel
