// The text cursor's shape: which rows of a cell the cursor lines cover.
#pragma once

namespace display {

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
