#include "fills/polygon_fill.hpp"

#include <cstdlib>

namespace quorbel {

namespace {

// A step along a row, a column or a diagonal; zero steps are not straight.
bool IsStraightStep(cv::Point step) {
  return (step.x != 0 || step.y != 0) &&
         (step.x == 0 || step.y == 0 || std::abs(step.x) == std::abs(step.y));
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

bool SameDirection(cv::Point a, cv::Point b) {
  return Sign(a.x) == Sign(b.x) && Sign(a.y) == Sign(b.y);
}

}  // namespace

void MergeStraightRuns(const Contour& contour, cv::Size canvasSize, Contour& merged,
                       cv::Point shift) {
  const auto onCanvas = [&](cv::Point point) {
    return static_cast<unsigned>(point.x) < static_cast<unsigned>(canvasSize.width) &&
           static_cast<unsigned>(point.y) < static_cast<unsigned>(canvasSize.height);
  };
  merged.resize(contour.size());
  if (contour.empty()) {
    return;
  }
  // kept points are merged[0, count); runOpen says whether the last one may still give way to a
  // longer run in the direction of runStep, the step that led to it.
  size_t count = 1;
  merged[0] = contour[0] + shift;
  bool previousOnCanvas = onCanvas(merged[0]);
  bool runOpen = false;
  cv::Point runStep;
  for (size_t i = 1; i < contour.size(); ++i) {
    const cv::Point point = contour[i] + shift;
    const bool pointOnCanvas = onCanvas(point);
    if (pointOnCanvas && previousOnCanvas) {
      // Differences of points on one canvas cannot overflow.
      const cv::Point step = point - merged[count - 1];
      const bool straight = IsStraightStep(step);
      if (runOpen && straight && SameDirection(step, runStep)) {
        merged[count - 1] = point;  // the run goes on: the dropped point lies on the new edge
        continue;
      }
      runOpen = straight;
      runStep = step;
    } else {
      runOpen = false;
    }
    merged[count++] = point;
    previousOnCanvas = pointOnCanvas;
  }
  merged.resize(count);
}

void StraightRunFill::Fill(cv::Mat& canvas, const Contour& contour, double colour,
                           cv::Point shift) {
  if (contour.empty()) {
    return;
  }
  MergeStraightRuns(contour, canvas.size(), polygon_, shift);
  FillPolygon(canvas, polygon_, cv::Scalar(colour));
}

}  // namespace quorbel
