/*
 * Closes an image by a square, either through OpenCV for any input or through two shortcuts that
 * overwrite the canvas. Each shortcut tests its precondition before its first write, so after a
 * false return the untouched canvas can still go to the general closing.
 */
#include "morphology/square_closing.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "morphology/row_run_morphology.hpp"

namespace quorbel {

void CloseWithSquare(const cv::Mat& image, cv::Mat& closed, int32_t side) {
  const cv::Mat element =
      cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side), cv::Point(-1, -1));
  cv::morphologyEx(image, closed, cv::MORPH_CLOSE, element, cv::Point(-1, -1), 1,
                   cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
}

bool CloseWithSpanningSquare(cv::Mat& canvas, int32_t side) {
  const int64_t longerSide = std::max(canvas.cols, canvas.rows);
  // For a 5 x 3 canvas the side must be at least 9, which reaches 4 columns either way, just
  // enough from column 0 to column 4.
  if (canvas.empty() || longerSide <= 0 || int64_t{side} < 2 * longerSide - 1) {
    return false;
  }
  double largest = 0.0;
  cv::minMaxLoc(canvas, nullptr, &largest);
  canvas.setTo(largest);
  return true;
}

bool CloseTwoLevelWithSquareAsRuns(cv::Mat& canvas, int32_t side) {
  if (canvas.type() != CV_8UC1 || side < 1) {
    return false;
  }
  // The smallest and largest non-zero values: the canvas itself masks out its zeros.
  double lowest = 0.0, largest = 0.0;
  cv::minMaxLoc(canvas, &lowest, &largest, nullptr, nullptr, canvas);
  if (largest == 0.0) {
    return true;  // nothing set: the closing is clear too
  }
  if (lowest != largest) {
    return false;
  }
  const RowRunImage closed =
      CloseRunsWithSquareOfSide(RunsOfMask(canvas, cv::Point(0, 0), canvas.size()), side);
  // PaintRuns leaves pixels outside the runs alone, so old ones must go first: with side 2, a lone
  // pixel at column 3 closes to column 4.
  canvas.setTo(0);
  PaintRuns(closed, canvas, cv::Point(0, 0), static_cast<uint8_t>(largest));
  return true;
}

}  // namespace quorbel
