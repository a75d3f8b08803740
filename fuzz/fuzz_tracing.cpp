// Fuzzes the outer-border tracer against cv::findContours (RETR_EXTERNAL, both point methods),
// and its scan within row extents against its plain scan, on masks up to 64 x 64 read from the
// input, in a window whose row padding is foreground and whose allocation ends at the window's
// last pixel, so that any read beyond the window shows.
#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "fuzz_support.hpp"
#include "tracing/outer_borders.hpp"

namespace {

using namespace quorbel::fuzz;
using quorbel::Contour;
using quorbel::ContourList;
using quorbel::ContourPoints;
using quorbel::tracing::ByteWindow;
using quorbel::tracing::OuterBorderTracer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int rows = in.Between(1, 64);
  const int cols = in.Between(1, 64);
  const int padding = in.Between(0, 3);
  const cv::Point offset(in.Between(-1000, 1000), in.Between(-1000, 1000));
  const uint8_t foreground = static_cast<uint8_t>(in.Between(1, 255));
  const bool bytewise = in.Flag();  // one byte a pixel, or one bit a pixel for dense shapes

  cv::Mat mask(rows, cols, CV_8UC1);
  uint8_t bits = 0;
  for (int i = 0; i < rows * cols; ++i) {
    if (bytewise || i % 8 == 0) {
      bits = in.Byte();
    }
    const bool set = bytewise ? bits != 0 : ((bits >> (i % 8)) & 1) != 0;
    mask.at<uint8_t>(i / cols, i % cols) = set ? 1 : 0;
  }

  const ptrdiff_t stride = cols + padding;
  std::vector<uint8_t> buffer(static_cast<size_t>(stride * (rows - 1) + cols), 1);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      buffer[static_cast<size_t>(y * stride + x)] = mask.at<uint8_t>(y, x) != 0 ? foreground : 0;
    }
  }
  const ByteWindow window{buffer.data(), stride, cols, rows};

  OuterBorderTracer tracer;
  for (const ContourPoints points : {ContourPoints::kEvery, ContourPoints::kStraightRunEnds}) {
    const int method =
        points == ContourPoints::kEvery ? cv::CHAIN_APPROX_NONE : cv::CHAIN_APPROX_SIMPLE;
    ContourList expected;
    cv::findContours(mask, expected, cv::RETR_EXTERNAL, method, offset);
    ContourList traced;
    tracer.FindAll(window, offset, points, traced);
    Check(traced == expected, "FindAll differs from cv::findContours");
    Contour first;
    Check(tracer.FindFirst(window, offset, points, first) == !expected.empty(),
          "FindFirst finds a contour where cv::findContours finds none, or the reverse");
    Check(first == (expected.empty() ? Contour{} : expected.front()),
          "FindFirst differs from the first contour of cv::findContours");
    // The scan within each row's extent: its first and last foreground pixel, or from the input
    // a wider range of the row that holds them.
    std::vector<quorbel::RowExtent> extents(static_cast<size_t>(rows));
    for (int y = 0; y < rows; ++y) {
      quorbel::RowExtent& extent = extents[static_cast<size_t>(y)];
      extent = {cols, -1};
      for (int x = 0; x < cols; ++x) {
        if (mask.at<uint8_t>(y, x) != 0) {
          extent.first = std::min(extent.first, x);
          extent.last = x;
        }
      }
      if (in.Flag()) {
        extent.first = in.Between(0, std::min(extent.first, cols - 1));
        extent.last = in.Between(std::max(extent.last, extent.first), cols - 1);
      }
    }
    Contour inExtents;
    Check(
        tracer.FindFirstInExtents(window, extents, offset, points, inExtents) == !expected.empty(),
        "FindFirstInExtents finds a contour where cv::findContours finds none, or the reverse");
    Check(inExtents == first, "FindFirstInExtents differs from FindFirst");
  }
  return 0;
}
