// The text cursor's place and shape: the cell it shows in, and which rows of a cell the
// cursor lines cover.
#pragma once

#include "runtime/screen/screen_image.h"

namespace display {

// A cell of the page, 0-based.
struct cell_place {
  int x;
  int y;
};

// The cell the cursor shows in on a page `rows` rows high: its own, or the start of the next
// row while a line end is owed there (wrap_pending 2) and the page has one.
cell_place cursor_cell(const rt::cursor_state& cursor, int rows);

// Rows first..last (0 at the top of the cell) of a contiguous band; empty when first > last.
struct cursor_band {
  int first;
  int last;
  bool empty() const { return first > last; }
};

// The cursor rows for shape start `start`, end `end` (each 0-31) in a cell `height` rows
// high. Row 14 stands for the bottom line of a 16-row cell, the last row otherwise; a band
// that would start at or below the cell's last row draws nothing.
cursor_band cursor_lines(int start, int end, int height);

}  // namespace display
