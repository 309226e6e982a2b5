// The hand-over of changed cells from display_thread's composition to the terminal's thread.
#include "terminal/picture.h"

#include <cstring>
#include <mutex>

#include "display/compose.h"
#include "display/cursor_shape.h"
#include "runtime/screen/screen_image.h"

namespace terminal {

namespace {

// Composition state, display_thread only: what the last composition read.
struct compared {
  std::vector<uint16_t> cells;
  uint32_t palette[kTextColours] = {};
  int width = 0;
  int height = 0;
  bool blink = true;
};
compared g_last;
std::vector<uint16_t> g_read;  // the page's cells as this composition reads them

// The changes waiting for the terminal's thread, under g_hand_over. A cell waits in
// `waiting` once however often it changes; `values` holds its newest value.
struct waiting_changes {
  bool any = false;
  bool whole = false;
  int width = 0;
  int height = 0;
  std::vector<uint16_t> values;
  std::vector<uint8_t> waiting;
  uint32_t palette[kTextColours] = {};
  bool blink = true;
  int cursor_col = -1;
  int cursor_row = -1;
  bool cursor_visible = false;
};
std::mutex g_hand_over;  // display_thread merges, the terminal's thread takes
waiting_changes g_waiting;

}  // namespace

void picture_compose() {
  rt::screen_image* page = rt::visible_page_record();
  if (page == nullptr || page->text == 0 || page->palette == nullptr) return;
  const int width = page->width;
  const int height = page->height;
  const size_t count = static_cast<size_t>(width) * height;

  bool whole = rt::compare_valid.load() == 0 || width != g_last.width ||
               height != g_last.height;
  uint32_t palette[rt::kPaletteEntries];
  rt::palette_read(*page, palette);
  if (std::memcmp(palette, g_last.palette, sizeof g_last.palette) != 0) whole = true;
  const bool blink = display::blink_enabled.load() != 0;
  if (blink != g_last.blink) whole = true;

  g_read.resize(count);
  for (size_t i = 0; i < count; ++i) g_read[i] = rt::cell_load(*page, i);

  const rt::cursor_state cursor = rt::cursor_read(*page);
  const display::cell_place shown_at = display::cursor_cell(cursor, height);
  const int cursor_col = shown_at.x;
  const int cursor_row = shown_at.y;

  {
    std::lock_guard<std::mutex> hold(g_hand_over);
    waiting_changes& w = g_waiting;
    if (whole || w.values.size() != count) {
      w.values.assign(count, 0);
      w.waiting.assign(count, 0);
    }
    for (size_t i = 0; i < count; ++i) {
      if (whole || g_read[i] != g_last.cells[i]) {
        w.values[i] = g_read[i];
        w.waiting[i] = 1;
        w.any = true;
      }
    }
    if (whole) {
      w.whole = true;
      w.any = true;
      std::memcpy(w.palette, palette, sizeof w.palette);
      w.blink = blink;
    }
    w.width = width;
    w.height = height;
    if (cursor_col != w.cursor_col || cursor_row != w.cursor_row ||
        (cursor.visible != 0) != w.cursor_visible) {
      w.cursor_col = cursor_col;
      w.cursor_row = cursor_row;
      w.cursor_visible = cursor.visible != 0;
      w.any = true;
    }
  }

  g_last.cells = g_read;
  std::memcpy(g_last.palette, palette, sizeof g_last.palette);
  g_last.width = width;
  g_last.height = height;
  g_last.blink = blink;
  rt::compare_valid.store(1);
}

bool picture_take(picture_changes* out) {
  std::lock_guard<std::mutex> hold(g_hand_over);
  waiting_changes& w = g_waiting;
  if (!w.any) return false;
  out->width = w.width;
  out->height = w.height;
  out->whole = w.whole;
  out->cells.clear();
  for (size_t i = 0; i < w.waiting.size(); ++i) {
    if (w.waiting[i] == 0) continue;
    out->cells.push_back({static_cast<uint32_t>(i), w.values[i]});
    w.waiting[i] = 0;
  }
  std::memcpy(out->palette, w.palette, sizeof out->palette);
  out->blink = w.blink;
  out->cursor_col = w.cursor_col;
  out->cursor_row = w.cursor_row;
  out->cursor_visible = w.cursor_visible;
  w.any = false;
  w.whole = false;
  return true;
}

void picture_reset() {
  std::lock_guard<std::mutex> hold(g_hand_over);
  g_last = compared{};
  g_read.clear();
  g_waiting = waiting_changes{};
}

}  // namespace terminal
