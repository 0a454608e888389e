// Sorting a window's widgets into grid cells by their left edges and vertical centres.
#include "e2e/grid.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace e2e {
namespace {

// Centring in a row rounds to whole pixels, so the centres of one row may differ by one.
const int centre_tolerance = 1;

int doubled_centre(const Widget& widget) { return 2 * widget.y + widget.height; }

// Distinct values in ascending order, values within `tolerance` of the previous one merged.
std::vector<int> bands(std::vector<int> values, int tolerance) {
  std::sort(values.begin(), values.end());
  std::vector<int> starts;
  for (int value : values)
    if (starts.empty() || value - starts.back() > tolerance) starts.push_back(value);
  return starts;
}

// The index of the band that holds `value`.
std::size_t band_of(const std::vector<int>& starts, int value) {
  auto after = std::upper_bound(starts.begin(), starts.end(), value);
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

void check_count(const std::vector<int>& starts, const std::vector<int>& names, const char* kind) {
  if (starts.size() != names.size())
    throw std::runtime_error("expected " + std::to_string(names.size()) + " occupied " + kind +
                             "s, the window has " + std::to_string(starts.size()));
}

}  // namespace

Grid::Grid(const std::vector<Widget>& widgets, const std::vector<int>& columns,
           const std::vector<int>& rows) {
  std::vector<int> lefts, centres;
  for (const Widget& widget : widgets) {
    lefts.push_back(widget.x);
    centres.push_back(doubled_centre(widget));
  }
  std::vector<int> column_starts = bands(lefts, 0);
  std::vector<int> row_starts = bands(centres, 2 * centre_tolerance);
  check_count(column_starts, columns, "column");
  check_count(row_starts, rows, "row");
  for (const Widget& widget : widgets)
    placed_.push_back({widget, columns[band_of(column_starts, widget.x)],
                       rows[band_of(row_starts, doubled_centre(widget))]});
}

std::vector<Widget> Grid::stack(int column, int row) const {
  std::vector<Widget> cell;
  for (const Placed& entry : placed_)
    if (entry.column == column && entry.row == row) cell.push_back(entry.widget);
  return cell;
}

Widget Grid::at(int column, int row) const {
  std::vector<Widget> cell = stack(column, row);
  if (cell.empty())
    throw std::runtime_error("no widget at column " + std::to_string(column) + ", row " +
                             std::to_string(row));
  return cell.back();
}

}  // namespace e2e
