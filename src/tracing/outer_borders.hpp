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
// leave none), a few per row beside the row and the rest filled per row into chunks of one pool,
// with a ring of rows spanning the rows between the scan and the lowest pending mark. The scan goes
// along a row from mark to mark, and reads the pixels only where the last mark it passed leaves it
// looking for a border; a row with many marks close together is read 64 columns at a time.
//
// Memory: the contours written; the pending marks (4 bytes per border step: a row's first three
// in its ring entry, and those of a row that holds more in chunks of 16, so at most one
// part-filled chunk of 64 bytes per row that holds more than three, in one pool that reuses the
// chunks of the rows scanned and grows by doubling); the ring of rows (16 bytes per row from the
// scan to the lowest pending mark, rounded up to a power of two; FindFirstInExtents takes it at
// once for the rows from the first with an extent to the last); the scanned row's marks (in a
// list only when there are more than three), and for a row with many marks
// close together one byte per column of their span (at most 64 per mark) and 64 more. Nothing
// grows with the window's area, width or height where its borders are short; the working memory
// is kept for the next call. More than 2^32 - 2 chunks of pending marks at once, or 2^32 - 16
// marks on one row, raise std::length_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "geometry/contour_points.hpp"
#include "geometry/row_extent.hpp"
#include "tracing/border_marks.hpp"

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
  // without one, so that the background around a thin region costs nothing. The bytes outside
  // the extents are background, where no border starts and no border step leaves a mark, so the
  // scan meets the same pixels and marks in the same order.
  bool FindFirstInExtents(const ByteWindow& image, const std::vector<RowExtent>& extents,
                          cv::Point offset, ContourPoints points, Contour& border);

 private:
  using Mark = BorderMark;

  struct Start {
    int x;
    int y;
  };

  // Where the raster scan of one row stands: the row, whose foreground lies in columns
  // [foregroundFirst, foregroundEnd), the next column to look at, and whether a run start there
  // would start a border (no mark passed yet, or the last one passed carries the
  // right-is-background mark).
  struct RowScan {
    const uint8_t* pixels;
    int width;
    int foregroundFirst;
    int foregroundEnd;
    int y;
    int x;
    bool looking;
  };

  template <typename OnBorder>
  void Search(const ByteWindow& image, OnBorder&& onBorder);
  // Rows [first, end).
  struct RowRange {
    int first;
    int end;
  };

  template <typename OnBorder>
  void SearchExtents(const ByteWindow& image, const std::vector<RowExtent>& extents, RowRange rows,
                     OnBorder&& onBorder);
  template <typename SearchBorders>
  bool FollowLast(const ByteWindow& image, cv::Point offset, ContourPoints points, Contour& border,
                  SearchBorders&& search);
  template <typename OnBorder>
  void ScanRow(const ByteWindow& image, int y, RowExtent extent, OnBorder& onBorder);
  template <typename OnBorder>
  void ScanSortedMarks(RowScan& scan, const Mark* marks, const Mark* marksEnd, int until,
                       OnBorder&& onBorder);
  template <typename OnBorder>
  void ScanMarkBytes(RowScan& scan, int first, int end, OnBorder&& onBorder);
  void WriteMarkBytes(int first, int end);
  void MoveMarksAheadToBytes(int first, int end);

  bool Follow(const ByteWindow& image, Start start, cv::Point offset, ContourPoints points,
              Contour& border);

  void ClearMarks(size_t distance);
  void PushMarkAhead(Mark mark);
  static bool MarkEveryColumn(const Mark* marks, uint32_t count, RowExtent extent);
  static void SortByX(std::vector<Mark>& marks);

  // The marks the followed borders left on the rows below the scan.
  BorderMarks marks_;
  // The marks of the row being scanned.
  std::vector<Mark> row_;
  // Marks on the scanned row to the right of a border's start pixel, as a min-heap on x.
  std::vector<Mark> rowAhead_;
  // For a row with many marks close together, one byte per column of their span and 64 more:
  // non-zero where marked, with the sign bit set where a mark there is right-is-background.
  std::vector<uint8_t> rowSpan_;
};

}  // namespace quorbel::tracing
