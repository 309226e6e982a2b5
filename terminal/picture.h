// The terminal's picture of the page: display_thread's composition compares the visible page
// with what it handed over last and passes on only what changed; the terminal's thread takes
// those changes and draws them.
#pragma once

#include <cstdint>
#include <vector>

namespace terminal {

constexpr int kTextColours = 16;  // the palette entries a text attribute can name

// One cell to draw: its number (row by row, 0-based) and character | attribute << 8.
struct cell_change {
  uint32_t index;
  uint16_t value;
};

// What changed since the last take. When `whole` is set, every cell of the page is listed
// and the terminal's picture is to be drawn again from scratch (a new page, page size,
// palette or blink setting, or the first picture).
struct picture_changes {
  int width = 0;   // the page's columns and rows
  int height = 0;
  bool whole = false;
  std::vector<cell_change> cells;  // in cell order
  uint32_t palette[kTextColours] = {};  // 0xAARRGGBB
  bool blink = true;  // attribute bit 7 blinks and backgrounds are 0-7; else bright backgrounds
  int cursor_col = -1;  // 0-based cell of the text cursor
  int cursor_row = -1;
  bool cursor_visible = false;
};

// The terminal's composer (front_end::compose; display_thread, in the composition slot):
// reads the visible text page and adds every cell that differs from the last composition
// (all of them when compare_valid is 0, or the size, the first 16 palette entries or
// blink_enabled changed) to the changes waiting for the terminal's thread, together with the
// cursor; sets compare_valid. Changes not yet taken merge: a cell changed twice is handed
// over once, so a busy run never queues more than one page. Holds the hand-over lock only to
// merge.
void picture_compose();

// The terminal's thread: moves the waiting changes into `out` (its cells replaced) and
// starts a new set. False, with `out` untouched, when nothing changed since the last take.
bool picture_take(picture_changes* out);

// Forgets the composition's comparison state and any waiting changes (start-up, tests).
void picture_reset();

}  // namespace terminal
