// compose_frame for text pages: the comparison with the last frame, the cell drawing with
// glyph spans, blinking and the cursor, and the hand-over through frame_table.
#include "display/compose.h"

#include <cstring>

#include "display/changed_cells.h"
#include "display/cursor_shape.h"
#include "display/frame_table.h"
#include "display/glyphs.h"
#include "runtime/base/errors.h"
#include "runtime/frame/display_slot.h"

namespace display {

std::atomic<int32_t> blink_enabled{1};
std::atomic<int32_t> software_layer{1};

namespace {

constexpr char kNoFrameText[] = "Software frame buffer: Failed to find available frame";
constexpr char kNoPreviousText[] =
    "Text Screen Update: Failed to locate previous frame's data for comparison";

constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kForegroundBits = 0x0F;
constexpr uint8_t kBlinkBackgroundBits = 0x07;
constexpr int kBackgroundShift = 4;
constexpr int kRows8 = 8;
constexpr int kRows16 = 16;

// The glyph rows as bits (bit 7 leftmost), packed once from the one-byte-per-pixel tables,
// and for every row byte the eight pixel masks that select foreground over background.
struct glyph_spans {
  uint8_t rows16[kGlyphCount][kRows16];
  uint8_t rows8[kGlyphCount][kRows8];
  uint32_t masks[256][kGlyphWidth];
};

// Packs a one-byte-per-pixel glyph table into rows of bits.
template <size_t Rows>
void pack_rows(const uint8_t* pixels, uint8_t (&out)[kGlyphCount][Rows]) {
  for (int g = 0; g < kGlyphCount; ++g) {
    for (size_t r = 0; r < Rows; ++r) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        if (pixels[(g * Rows + r) * kGlyphWidth + x]) out[g][r] |= 0x80 >> x;
      }
    }
  }
}

const glyph_spans& spans() {
  static const glyph_spans built = [] {
    glyph_spans s{};
    pack_rows(font_8x16.data(), s.rows16);
    pack_rows(font_8x8.data(), s.rows8);
    for (int bits = 0; bits < 256; ++bits) {
      for (int x = 0; x < kGlyphWidth; ++x) s.masks[bits][x] = (bits & (0x80 >> x)) ? ~0u : 0u;
    }
    return s;
  }();
  return built;
}

// Where a font's glyph rows come from: `rows` rows of `stride` bytes a glyph, starting
// `skip` rows in, each pixel drawn twice side by side when `doubled`.
struct glyph_source {
  const uint8_t* base;
  int stride;
  int skip;
  int rows;
  bool doubled;
};

// The built-in fonts 8, 9, 14, 15, 16 and 17; false for any other (loaded fonts).
bool glyph_source_of(uint32_t font, glyph_source* out) {
  const glyph_spans& s = spans();
  const uint8_t* rows8 = &s.rows8[0][0];
  const uint8_t* rows16 = &s.rows16[0][0];
  switch (font) {
    case 8: *out = {rows8, kRows8, 0, 8, false}; return true;
    case 9: *out = {rows8, kRows8, 0, 8, true}; return true;
    case 14: *out = {rows16, kRows16, 1, 14, false}; return true;
    case 15: *out = {rows16, kRows16, 1, 14, true}; return true;
    case 16: *out = {rows16, kRows16, 0, 16, false}; return true;
    case 17: *out = {rows16, kRows16, 0, 16, true}; return true;
    default: return false;
  }
}

// What the last drawn frame was made with, beside the two snapshots.
struct last_used {
  int blink_phase = 0;
  int cursor_phase = 0;
  int cursor_x = -1;  // 0-based cursor cell; -1: none yet
  int cursor_y = -1;
  bool cursor_drawn = false;  // the newest composed frame shows the cursor
};
last_used g_last;
changed_cells g_page;  // the page's cells and palette, beside the last drawn frame's

// Rows of one glyph: each pixel is the background, or the foreground where the row's mask
// selects it (bg ^ ((fg ^ bg) & mask)), eight pixels a row, or sixteen when doubled.
template <bool Doubled>
void draw_rows(uint32_t* __restrict at, int stride, const uint8_t* rows, int count, uint32_t fg,
               uint32_t bg) {
  const uint32_t(*masks)[kGlyphWidth] = spans().masks;
  const uint32_t diff = fg ^ bg;
  for (int r = 0; r < count; ++r, at += stride) {
    const uint32_t* __restrict m = masks[rows[r]];
    for (int x = 0; x < kGlyphWidth; ++x) {
      const uint32_t pixel = bg ^ (diff & m[x]);
      if constexpr (Doubled) {
        at[2 * x] = pixel;
        at[2 * x + 1] = pixel;
      } else {
        at[x] = pixel;
      }
    }
  }
}

void draw_glyph(uint32_t* at, int stride, const glyph_source& src, uint8_t code, uint32_t fg,
                uint32_t bg) {
  const uint8_t* rows = src.base + code * src.stride + src.skip;
  if (src.doubled) {
    draw_rows<true>(at, stride, rows, src.rows, fg, bg);
  } else {
    draw_rows<false>(at, stride, rows, src.rows, fg, bg);
  }
}

// True when any cell of the reading has the blink bit.
bool any_blink_bit(const changed_cells& page) {
  const size_t count = static_cast<size_t>(page.width()) * page.height();
  for (size_t i = 0; i < count; ++i) {
    if ((page.attribute(i) & kBlinkBit) != 0) return true;
  }
  return false;
}

void fill_rows(uint32_t* at, int stride, cursor_band band, int width, uint32_t colour) {
  for (int r = band.first; r <= band.last; ++r) {
    uint32_t* row = at + static_cast<ptrdiff_t>(r) * stride;
    for (int x = 0; x < width; ++x) row[x] = colour;
  }
}

// Draws the visible text page into `frame` when anything visible changed. True when the
// frame was drawn (then it holds a whole picture), false when it is to be given back.
bool compose_text_page(pixel_frame* frame) {
  rt::screen_image* page = rt::visible_page_record();
  if (page == nullptr || page->text == 0) return false;  // graphics pages: not available
  glyph_source src{};
  if (!glyph_source_of(page->font, &src)) return false;
  const int cols = page->width;
  const int rows = page->height;
  const int cell_w = rt::font_width[page->font];
  const int cell_h = rt::font_height[page->font];
  const int frame_w = cols * cell_w;
  const int frame_h = rows * cell_h;

  g_page.read(*page, rt::kPaletteEntries);
  if (software_layer.load() == 0 && !g_page.whole()) return false;
  bool all = g_page.whole();  // every cell is drawn, none kept from the previous frame

  const int phase = (rt::composition_count.load() & rt::kPhaseBit) != 0 ? 1 : 0;
  const rt::cursor_state cursor = rt::cursor_read(*page);
  const cell_place shown_at = cursor_cell(cursor, rows);
  const int cursor_x = shown_at.x;
  const int cursor_y = shown_at.y;
  const bool blink_flipped = phase != g_last.blink_phase;
  const bool cursor_flipped = phase != g_last.cursor_phase;
  const bool cursor_moved = cursor_x != g_last.cursor_x || cursor_y != g_last.cursor_y;
  const cursor_band band = cursor_lines(cursor.start, cursor.end, cell_h);
  const bool cursor_drawn = cursor.visible != 0 && phase == 1 && !band.empty();
  // A phase change alters pixels only where a cell has the blink bit or where the cursor is
  // drawn now or was in the newest frame; otherwise the frame would repeat the previous
  // picture, and it is given back like any unchanged one.
  const bool phase_shows = (blink_flipped && any_blink_bit(g_page)) ||
                           (cursor_flipped && (cursor_drawn || g_last.cursor_drawn));
  if (!all && !g_page.any_changed() && !phase_shows && !cursor_moved) {
    g_last.blink_phase = phase;
    g_last.cursor_phase = phase;
    return false;
  }

  frame_reserve(frame, frame_w, frame_h);
  const size_t frame_bytes = static_cast<size_t>(frame_w) * frame_h * 4;
  if (!all) {
    const pixel_frame* previous = frame_newest_drawn();
    if (previous == nullptr) {
      rt::alert_text(kNoPreviousText);
      all = true;
    } else if (previous->frame_width != frame_w || previous->frame_height != frame_h) {
      all = true;  // a picture of another size cannot stand under the changed cells
    } else {
      std::memcpy(frame->pixels, previous->pixels, frame_bytes);
    }
  }

  const uint32_t* palette = g_page.palette();
  const bool blinking = blink_enabled.load() != 0;
  for (int y = 0; y < rows; ++y) {
    // A row without changed cells, blinking or the cursor keeps the copied pixels.
    if (!all && !blink_flipped && y != cursor_y && y != g_last.cursor_y &&
        !g_page.row_changed(y)) {
      continue;
    }
    uint32_t* row_at = frame->pixels + static_cast<ptrdiff_t>(y) * cell_h * frame_w;
    for (int x = 0; x < cols; ++x) {
      const size_t i = static_cast<size_t>(y) * cols + x;
      const uint8_t code = g_page.code(i);
      const uint8_t attr = g_page.attribute(i);
      const bool is_cursor = x == cursor_x && y == cursor_y;
      const bool was_cursor = x == g_last.cursor_x && y == g_last.cursor_y;
      // The cell the cursor moved to is redrawn at once, not only at the next phase change.
      if (!all && !g_page.changed(i) && ((attr & kBlinkBit) == 0 || !blink_flipped) &&
          (!is_cursor || (!cursor_flipped && !cursor_moved)) && (!was_cursor || !cursor_moved)) {
        continue;
      }
      int fg = attr & kForegroundBits;
      const int bg = blinking ? (attr >> kBackgroundShift) & kBlinkBackgroundBits
                              : attr >> kBackgroundShift;
      if (blinking && (attr & kBlinkBit) != 0 && phase == 1) fg = bg;
      uint32_t* cell_at = row_at + x * cell_w;
      draw_glyph(cell_at, frame_w, src, code, palette[fg], palette[bg]);
      if (cursor_drawn && is_cursor) {
        fill_rows(cell_at, frame_w, band, cell_w, palette[attr & kForegroundBits]);
      }
    }
  }
  g_page.keep();
  g_last.blink_phase = phase;
  g_last.cursor_phase = phase;
  g_last.cursor_x = cursor_x;
  g_last.cursor_y = cursor_y;
  g_last.cursor_drawn = cursor_drawn && cursor_x >= 0 && cursor_x < cols && cursor_y >= 0 &&
                        cursor_y < rows;
  return true;
}

}  // namespace

void compose_frame() {
  pixel_frame* frame = frame_take();
  if (frame == nullptr) {
    rt::alert_text(kNoFrameText);
    return;
  }
  const bool drawn = compose_text_page(frame);
  if (drawn) rt::compare_valid.store(1);
  frame_finish(frame, drawn);
}

void composition_reset() {
  g_page.forget();
  g_last = last_used{};
  blink_enabled.store(1);
  software_layer.store(1);
}

}  // namespace display
