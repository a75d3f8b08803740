// Row extents of 8-bit masks for the tests: the tight ones, and wider ones as a caller may give.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include <opencv2/core.hpp>

#include "geometry/row_extent.hpp"

namespace quorbel {

inline bool operator==(const RowExtent& a, const RowExtent& b) {
  return a.first == b.first && a.last == b.last;
}

inline void PrintTo(const RowExtent& extent, std::ostream* out) {
  *out << "[" << extent.first << ", " << extent.last << "]";
}

}  // namespace quorbel

namespace quorbel::test_support {

// Each row's first and last non-zero byte; {cols, -1} for a row without one.
inline std::vector<RowExtent> TightExtents(const cv::Mat& mask) {
  std::vector<RowExtent> extents;
  for (int y = 0; y < mask.rows; ++y) {
    RowExtent extent{mask.cols, -1};
    for (int x = 0; x < mask.cols; ++x) {
      if (mask.at<uint8_t>(y, x) != 0) {
        extent.first = std::min(extent.first, x);
        extent.last = x;
      }
    }
    extents.push_back(extent);
  }
  return extents;
}

// The tight extents widened to random columns of their rows, and now and then a range given to
// a row without set pixels; between(low, high) draws a number in [low, high].
template <typename Between>
std::vector<RowExtent> LooseExtents(const cv::Mat& mask, Between&& between) {
  std::vector<RowExtent> extents = TightExtents(mask);
  for (RowExtent& extent : extents) {
    if (extent.Empty() && between(0, 3) != 0) {
      continue;
    }
    const int first = std::min(extent.first, mask.cols - 1);
    const int last = std::max(extent.last, first);
    extent.first = between(0, first);
    extent.last = between(last, mask.cols - 1);
  }
  return extents;
}

}  // namespace quorbel::test_support
