// The comparison both front ends' composers make on display_thread: which cells of the
// visible text page differ from the reading they kept last, and whether the whole page is to
// be drawn again. The window draws the changed cells into a pixel frame; the terminal hands
// them to its own thread to draw with escape sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/screen/screen_image.h"

namespace display {

class changed_cells {
 public:
  // Reads the page's cells and its first `palette_entries` palette entries (1 to
  // rt::kPaletteEntries; the page must have a palette). The reading is whole (every cell
  // counts as changed) when compare_valid is 0, nothing was kept yet, or the page's size or
  // those palette entries differ from the kept reading.
  void read(const rt::screen_image& page, int palette_entries);

  bool whole() const { return whole_; }
  // Cell `i` (row by row, 0-based) differs from the kept reading, or the reading is whole.
  bool changed(size_t i) const {
    return whole_ || cells_[2 * i] != kept_[2 * i] || cells_[2 * i + 1] != kept_[2 * i + 1];
  }
  bool row_changed(int row) const;
  bool any_changed() const;

  int width() const { return width_; }
  int height() const { return height_; }
  uint8_t code(size_t i) const { return cells_[2 * i]; }
  uint8_t attribute(size_t i) const { return cells_[2 * i + 1]; }
  // Character | attribute << 8, as the page stores it.
  uint16_t value(size_t i) const { return static_cast<uint16_t>(code(i) | attribute(i) << 8); }
  const uint32_t* palette() const { return palette_; }

  // This reading becomes the one the next reading is compared with.
  void keep();
  // Nothing kept: the next reading is whole (start-up, tests).
  void forget();

 private:
  std::vector<uint8_t> cells_;  // character and attribute bytes, cell by cell
  std::vector<uint8_t> kept_;
  uint32_t palette_[rt::kPaletteEntries] = {};
  uint32_t kept_palette_[rt::kPaletteEntries] = {};
  int entries_ = 0;
  int width_ = 0;
  int height_ = 0;
  int kept_width_ = 0;
  int kept_height_ = 0;
  bool kept_any_ = false;
  bool whole_ = true;
};

}  // namespace display
