// Where a row of a mask holds its set pixels.
#pragma once

namespace quorbel {

// Columns from `first` to `last` of one row hold every set pixel of the row; first > last when
// the row holds none.
struct RowExtent {
  int first = 0;
  int last = -1;

  bool Empty() const { return first > last; }
};

}  // namespace quorbel
