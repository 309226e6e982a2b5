/*
 * Compares a text page's cells and palette with the reading kept last: read takes a new reading
 * and decides whether it is whole, the changed queries compare it, keep makes it the baseline and
 * forget drops it.
 */
#include "display/changed_cells.h"

#include <cstring>


namespace display {

void changed_cells::read(const rt::screen_image& page, int palette_entries) {
  width_ = page.width;
  height_ = page.height;
  entries_ = palette_entries;
  // Two bytes a cell, character then attribute: 80 x 25 cells take 4000 bytes.
  cells_.resize(static_cast<size_t>(width_) * height_ * 2);
  rt::cells_read(page, cells_.data());
  rt::palette_read(page, palette_);
  whole_ = !kept_any_ || rt::compare_valid.load() == 0 || width_ != kept_width_ ||
           height_ != kept_height_ ||
           std::memcmp(palette_, kept_palette_, sizeof(uint32_t) * entries_) != 0;
}

bool changed_cells::row_changed(int row) const {
  if (whole_) return true;
  const size_t row_bytes = static_cast<size_t>(width_) * 2;
  // A reading that is not whole has the kept size, so kept_ is as long as cells_.
  const size_t at = row * row_bytes;
  return std::memcmp(&cells_[at], &kept_[at], row_bytes) != 0;
}

bool changed_cells::any_changed() const {
  return whole_ || std::memcmp(cells_.data(), kept_.data(), cells_.size()) != 0;
}

void changed_cells::keep() {
  kept_ = cells_;
  std::memcpy(kept_palette_, palette_, sizeof palette_);
  kept_width_ = width_;
  kept_height_ = height_;
  kept_any_ = true;
  whole_ = false;
}

void changed_cells::forget() {
  cells_.clear();
  kept_.clear();
  kept_width_ = kept_height_ = 0;
  kept_any_ = false;
  whole_ = true;
}

}  // namespace display
