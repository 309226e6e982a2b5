// The hand-over of changed cells from display_thread's composition to the terminal's thread.
#include "terminal/picture.h"

#include <cstring>
#include <mutex>

#include "display/changed_cells.h"
#include "display/compose.h"
#include "display/cursor_shape.h"
#include "runtime/screen/screen_image.h"

namespace terminal {

namespace {

// Composition state, display_thread only: the page as read now and as handed over last,
// and the blink setting handed over last.
display::changed_cells g_page;
bool g_last_blink = true;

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
  g_page.read(*page, kTextColours);
  const int width = g_page.width();
  const int height = g_page.height();
  const size_t count = static_cast<size_t>(width) * height;
  const bool blink = display::blink_enabled.load() != 0;
  const bool whole = g_page.whole() || blink != g_last_blink;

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
      if (whole || g_page.changed(i)) {
        w.values[i] = g_page.value(i);
        w.waiting[i] = 1;
        w.any = true;
      }
    }
    if (whole) {
      w.whole = true;
      w.any = true;
      std::memcpy(w.palette, g_page.palette(), sizeof w.palette);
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

  g_page.keep();
  g_last_blink = blink;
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
  g_page.forget();
  g_last_blink = true;
  g_waiting = waiting_changes{};
}

}  // namespace terminal
