// The cursor's cell, and the shape rule: start and end scan lines to the rows drawn.
#include "display/cursor_shape.h"

#include <algorithm>

namespace display {

namespace {
constexpr int kWrapShowsNextRow = 2;  // wrap_pending: the cursor shows at the next row's start
constexpr int kTallCell = 16;
constexpr int kTallCellBottom = 14;  // the bottom line of a 16-row cell sits one row up
constexpr cursor_band kNone{1, 0};
}  // namespace

cell_place cursor_cell(const rt::cursor_state& cursor, int rows) {
  cell_place at{cursor.col - 1, cursor.row - 1};
  if (cursor.wrap_pending == kWrapShowsNextRow && at.y < rows - 1) at = {0, at.y + 1};
  return at;
}

cursor_band cursor_lines(int start, int end, int height) {
  const int h = height;
  const int b = h == kTallCell ? kTallCellBottom : h - 1;
  const int s = start;
  const int e = end;
  cursor_band band = kNone;
  if (e == 0) {
    band = s == 0 ? cursor_band{0, 0} : kNone;
  } else if (e < s) {
    band = {e, h - 1};
  } else if (s == e) {
    band = s <= 3 ? cursor_band{s, s} : cursor_band{b, b};
  } else if (s >= 3) {
    if (e == s + 1) {
      band = {b - 1, b};
    } else if (e == s + 2) {
      band = {b - 2, b};
    } else {
      band = {h - h / 2, h - 1};
    }
  } else if (s <= 1) {
    band = e <= 3 ? cursor_band{s, e} : cursor_band{s, h - 1};
  } else if (e == 3) {  // s == 2
    band = {2, 3};
  } else if (e == 4) {
    band = {b - 2, b};
  } else {
    band = {2, h - 1};
  }
  if (band.first >= h) return kNone;
  band.first = std::max(band.first, 0);
  band.last = std::min(band.last, h - 1);
  return band;
}

}  // namespace display
