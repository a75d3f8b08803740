// The outer borders of the foreground of an 8-bit window, exactly as OpenCV 4.6 lists them for
// cv::findContours(image, contours, cv::RETR_EXTERNAL, method, offset) with method
// cv::CHAIN_APPROX_NONE or cv::CHAIN_APPROX_SIMPLE, and as cvFindContours does for
// CV_RETR_EXTERNAL on an image whose one-pixel frame is background; without the padded,
// thresholded copy of the image that OpenCV searches and marks.
//
// The behaviour replicated is that of OpenCV 4.6.0 (modules/imgproc/src/contours.cpp: the
// raster scan of cvFindNextContour in mode 0 and the border following of icvFetchContour). The
// core tests compare every result with the linked OpenCV, so a different OpenCV whose contours
// differ is caught there.
//
// How OpenCV's search behaves, and how it is reproduced (docs/internals.md has the long form):
// - Foreground is any non-zero byte; everything beyond the window is background.
// - Rows are scanned top to bottom, each left to right. A border is followed from a foreground
//   pixel whose left neighbour is background, unless the pixel is already marked by a border
//   followed earlier, or the last marked pixel met before it on its row carries OpenCV's plain
//   mark (the search then takes the pixel to lie inside an outer border); a marked pixel met
//   on the row whose right neighbour was found to be background while its border was followed
//   carries the other mark, and does not stop the next border.
// - The border is followed with OpenCV's 8-neighbour rule (clockwise to find the second pixel,
//   counter-clockwise from the previous pixel after that), every pixel listed (kEvery) or only
//   the pixels where the direction changes (kStraightRunEnds).
// - The borders are listed in the reverse of the order in which they were followed.
// OpenCV writes its marks into its copy of the image; here only the marks that the scan has yet
// to pass are kept, one entry per step of a followed border (steps along a row through a run
// leave none), linked per row, with a ring of row heads spanning the rows between the scan and
// the lowest pending mark.
//
// Memory: the contours written; the marks of the call (8 bytes per border step, in one pool);
// the ring of row heads (4 bytes per row spanned by a border); the scanned row's marks, and for a
// row with many marks close together one byte per column of their span. Nothing grows with the
// window's area, width or height where its borders are short; the working memory is kept for the
// next call. More than 2^32 - 1 border steps in one call raise std::length_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "raster/row_extent.hpp"

namespace quorbel {

// Which points of each border a contour lists: every border pixel (cv::CHAIN_APPROX_NONE), or
// only the end points of its straight runs, where the direction changes (cv::CHAIN_APPROX_SIMPLE).
enum class ContourPoints { kEvery, kStraightRunEnds };

}  // namespace quorbel

namespace quorbel::tracing {

// A read-only 8-bit window: pixel (x, y) is data[y * stride + x] for 0 <= x < width and
// 0 <= y < height. Zero is background, anything else foreground.
struct ByteWindow {
  const uint8_t* data = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
};

// The window of a CV_8UC1 image (any other type raises cv::Exception).
ByteWindow WindowOf(const cv::Mat& image);

class OuterBorderTracer {
 public:
  // Every outer border of `image`, each point moved by `offset`, in cv::findContours's order:
  // `borders` gets exactly the contours cv::findContours(image, borders, cv::RETR_EXTERNAL,
  // method, offset) gives. Its RETR_EXTERNAL hierarchy links contour i to i + 1 and i - 1 only.
  // The offset must keep every point within the int range.
  void FindAll(const ByteWindow& image, cv::Point offset, ContourPoints points,
               ContourList& borders);

  // The first contour FindAll would list (the border followed last), or false when there is
  // none; `border` is then left empty.
  bool FindFirst(const ByteWindow& image, cv::Point offset, ContourPoints points, Contour& border);

  // FindFirst for a window whose row y holds its foreground within extents[y] (one extent per
  // row): the same result, from a scan that reads each row's extent only and skips the rows
  // without one (docs/internals.md, "Filling into a clear scratch"), so that the background
  // around a thin region costs nothing.
  bool FindFirstInExtents(const ByteWindow& image, const std::vector<RowExtent>& extents,
                          cv::Point offset, ContourPoints points, Contour& border);

 private:
  // 4 bytes, since the marks of a long border are written and read once each.
  struct Mark {
    uint32_t x : 31;
    uint32_t rightIsBackground : 1;
  };

  struct Start {
    int x;
    int y;
  };

  void ResetMarks();
  template <typename ForEachStart, typename OnBorder>
  void ScanRow(int y, int width, ForEachStart&& forEachStart, OnBorder& onBorder);
  template <typename OnBorder>
  void Search(const ByteWindow& image, OnBorder&& onBorder);
  template <typename OnBorder>
  void SearchExtents(const ByteWindow& image, const std::vector<RowExtent>& extents,
                     OnBorder&& onBorder);
  template <typename SearchBorders>
  bool FollowLast(const ByteWindow& image, cv::Point offset, ContourPoints points, Contour& border,
                  SearchBorders&& search);

  template <bool kMarks>
  bool Follow(const ByteWindow& image, Start start, cv::Point offset, ContourPoints points,
              Contour* border);

  void AddMark(Start start, int x, int y, bool rightIsBackground, bool& startMark);
  // A pending mark, linked to the one pushed before it on its row.
  struct Link {
    Mark mark;
    uint32_t next;
  };
  static constexpr uint32_t kNoLink = UINT32_MAX;

  void PushMark(int y, Mark mark);
  void GrowRows(size_t distance);
  void TakeRow(int y, std::vector<Mark>& marks);
  void SortByX(std::vector<Mark>& marks);

  // Pending marks of rows rowBase_ and below: the row y's last in links_[rowHeads_[y & (size -
  // 1)]], each linking to the one before it. One pool of links, so that a call allocates rarely.
  std::vector<uint32_t> rowHeads_;
  std::vector<Link> links_;
  // The marks of the row being scanned, in order.
  std::vector<Mark> row_;
  int rowBase_ = 0;
  // Marks on the scanned row to the right of a border's start pixel, as a min-heap on x.
  std::vector<Mark> rowAhead_;
  // One byte per column for sorting a row with many marks close together.
  std::vector<uint8_t> rowSpan_;
};

}  // namespace quorbel::tracing
