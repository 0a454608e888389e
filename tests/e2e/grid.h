// The widgets of a window sorted into the cells of its grid, from their geometry alone. Every
// widget is placed sticky west with the same padding, so the widgets of one column share their left
// edge and those of one row their vertical centre. A column or row that holds no widget takes no
// room and cannot be seen, so the caller names the grid columns and rows that it expects to be
// occupied, in order; that the window has exactly those is itself checked.
#pragma once

#include <vector>

#include "e2e/screen.h"

namespace e2e {

class Grid {
 public:
  // Sorts `widgets` (bottom to top) into cells; throws std::runtime_error when they do not fall
  // into exactly as many columns and rows as named.
  Grid(const std::vector<Widget>& widgets, const std::vector<int>& columns, const std::vector<int>& rows);

  // The widgets of a cell from bottom to top; empty for an empty cell.
  std::vector<Widget> stack(int column, int row) const;
  // The newest, topmost widget of a cell; throws std::runtime_error when the cell is empty.
  Widget at(int column, int row) const;

 private:
  struct Placed {
    Widget widget;
    int column;
    int row;
  };
  std::vector<Placed> placed_;
};

}  // namespace e2e
