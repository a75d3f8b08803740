// Filled polygons as row runs without a canvas-sized image: their closing by a centred square,
// computed in a window of bits around their points, and the test whether a fill lies within runs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "morphology/row_run_morphology.hpp"
#include "windows/canvas_window.hpp"

namespace quorbel {

// Closes the pixels that filling polygons on a zero canvas sets, window by window, reusing one
// bit buffer from one closing to the next.
class FillClosing {
 public:
  // Closings on a canvas of `canvasSize` by the square of side 2 * radius + 1 centred on each
  // pixel (radius >= 0). Close needs a canvas of at least one pixel.
  FillClosing(cv::Size canvasSize, int32_t radius);

  // The pixels that filling each of `polygons` on its own (FillPolygon, colour 255) sets on a
  // zero canvas, closed as cv::morphologyEx's MORPH_CLOSE with the square, BORDER_CONSTANT and
  // morphologyDefaultBorderValue() (beyond the canvas edge the dilation sees background and the
  // erosion foreground), as runs of the canvas. `bounds` holds every point of every polygon. The
  // work follows the window of `bounds` grown by the radius, a bit per pixel
  // (docs/internals.md, "Closing fills in bits").
  RowRunImage Close(std::initializer_list<const Contour*> polygons, const PointBounds& bounds);

 private:
  cv::Size canvasSize_;
  int32_t radius_;
  std::vector<uint64_t> bits_;
};

// True when every pixel that FillPolygon sets for `polygon` on a zero canvas of the runs' size is
// set in `runs`.
bool FillLiesWithin(const Contour& polygon, const RowRunImage& runs);

}  // namespace quorbel
