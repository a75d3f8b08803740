// A faster polygon fill for traced outlines: straight runs of steps merged into single edges
// before the fill, with the pixels of the plain fill (FillPolygon).
#pragma once

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"

namespace quorbel {

// Fills one contour into a canvas of any depth, covering exactly the pixels that cv::drawContours
// (FILLED, LINE_8, maximum level 0, no offset) covers when it draws that contour of a list, which
// are FillPolygon's. A straight run of steps in one direction along a row, a column or a diagonal
// (a traced outline is mostly made of them) is filled as one edge, merged only while its points
// lie on the canvas. With a `shift`, the contour moved by it is filled, which must put every point
// on the canvas; a contour filled so into a scratch image that holds just its bounding rectangle
// gets the pixels it gets in that rectangle of a whole canvas. Why both hold: docs/internals.md,
// "Straight runs".
class PolygonFill {
 public:
  void Fill(cv::Mat& canvas, const Contour& contour, double colour,
            cv::Point shift = cv::Point(0, 0));

 private:
  Contour polygon_;  // reused for every contour filled
};

// The contour moved by `shift`, with its straight runs on a canvas of `canvasSize` merged, as
// PolygonFill fills it. The shift must not take a coordinate out of the int32 range.
void MergeStraightRuns(const Contour& contour, cv::Size canvasSize, Contour& merged,
                       cv::Point shift = cv::Point(0, 0));

}  // namespace quorbel
