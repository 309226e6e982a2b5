// Printing on text pages: the control bytes, wrapping, scrolling and clearing.
#include "runtime/screen/print.h"

#include "platform/platform.h"
#include "runtime/base/errors.h"
#include "runtime/front_end.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/pages.h"

namespace rt {


namespace {

// Only these bytes act as controls in print(); every other byte, including the other values below
// 32, is stored as a character cell.
enum : uint8_t {
  kBell = 7,
  kTab = 9,
  kLineFeed = 10,
  kHome = 11,
  kFormFeed = 12,
  kReturn = 13,
  kCursorRight = 28,
  kCursorLeft = 29,
  kCursorUp = 30,
  kCursorDown = 31,
  kSpace = 32,
};
// A tab prints spaces until the column it started from is a multiple of 8. For example, from
// column 3 it ends at column 9, from column 8 at column 9, and from column 9 at column 17.
constexpr int16_t kTabStop = 8;

// Character in the low byte and attribute in the high byte: 'A' (65) with attribute 0x17 gives
// 0x1741.
uint16_t cell_value(uint8_t code, uint8_t attribute) {
  return static_cast<uint16_t>(code | attribute << 8);
}

// Maps a 1-based column and row to a 0-based cell index. On an 80-column page, (1, 2) is cell 80.
// Row height + 1 gives the index one past the last cell.
size_t cell_number(const screen_image& page, int32_t col, int32_t row) {
  return static_cast<size_t>(row - 1) * page.width + static_cast<size_t>(col - 1);
}

// A print works on a copy of the cursor, written back once at the end (or before a pause),
// so display_thread sees whole cursor moves.
struct printer {
  screen_image& page;
  cursor_state cursor;

  // Rows first..last inclusive; the start of row last + 1 is the exclusive end, so a first past
  // last fills nothing.
  void fill_rows(int32_t first, int32_t last, uint16_t blank) {
    const size_t from = cell_number(page, 1, first);
    const size_t to = cell_number(page, 1, last + 1);
    if (to > from) cells_fill(page, from, to - from, blank);
  }

  // When the row passes view_bottom (including from a row below the region), rows view_top +
  // 1..view_bottom move up one row. The freed bottom row is blanked, and the cursor stays on
  // view_bottom.
  void line_end() {
    ++cursor.row;
    cursor.col = 1;
    if (cursor.row <= page.view_bottom) return;
    // The hook is optional. It gets the row before cells_move overwrites it.
    if (const auto discarded = current_front_end().row_discarded) discarded(page, page.view_top);
    const size_t to = cell_number(page, 1, page.view_top);
    const size_t from = cell_number(page, 1, page.view_top + 1);
    // For a region of rows 1..25 this is 24 rows of cells.
    const size_t count = static_cast<size_t>(page.view_bottom - page.view_top) * page.width;
    cells_move(page, to, from, count);
    fill_rows(page.view_bottom, page.view_bottom, blank_cell());
    cursor.row = page.view_bottom;
  }

  // Stores one cell with the page's current colours and never moves the cursor.
  void put(uint8_t code) {
    // The cursor operations keep the cursor on the page; a cursor placed outside it by any
    // other means writes nothing.
    if (cursor.col < 1 || cursor.col > page.width || cursor.row < 1 ||
        cursor.row > page.height) {
      return;
    }
    cell_store(page, cell_number(page, cursor.col, cursor.row),
               cell_value(code, text_attribute(page.fg_colour, page.bg_colour)));
  }

  // Prints one byte that takes a cell; true when it ended the line by wrapping.
  bool print_cell(uint8_t code, bool last_byte, bool line_end_follows) {
    put(code);
    ++cursor.col;
    if (cursor.col <= page.width) return false;
    if (line_end_follows || !last_byte) {
      line_end();
      return true;
    }
    cursor.col = static_cast<int16_t>(page.width);
    cursor.wrap_pending = 1;
    return false;
  }

  // Both checks run before anything changes, so a rejected call leaves page and cursor untouched.
  // Kind 1 clears no cells but still homes the cursor and resets the drawing state.
  void clear(int32_t kind, int32_t colour, uint32_t given) {
    const bool kind_given = given & kClearKindGiven;
    const bool colour_given = given & kClearColourGiven;
    if ((colour_given && static_cast<uint32_t>(colour) > page.colour_mask) ||
        (kind_given && (kind < 0 || kind > 2))) {
      raise_error(kErrIllegalCall);
      return;
    }
    const uint32_t fill = colour_given ? static_cast<uint32_t>(colour) : page.bg_colour;
    cursor.col = 1;
    cursor.row = page.view_top;
    // The owed line end belongs to the text that was cleared away.
    cursor.wrap_pending = 0;
    drawing_state_reset(page);
    // Only the low three bits of the fill colour reach the attribute's background.
    const uint16_t blank = cell_value(kSpace, text_attribute(page.fg_colour, fill & 7));
    if (!kind_given) {
      fill_rows(page.view_top, page.view_bottom, blank);
      // With no kind given, the page's last row is cleared too, even when it lies outside the
      // print region.
      fill_rows(page.height, page.height, blank);
    } else if (kind == 0) {
      fill_rows(1, page.height, blank);
    } else if (kind == 2) {
      fill_rows(page.view_top, page.view_bottom, blank);
    }
    // The function-key label line is never switched on, so there is none to refresh.
  }

  // Any byte settles the owed line end first. An empty print with a line end only drops the flag,
  // so the owed line end and the requested one make a single line end. An empty print without one
  // keeps the flag.
  void print(const uint8_t* bytes, int32_t length, bool line_end_follows) {
    if (cursor.wrap_pending) {
      if (length > 0) {
        cursor.wrap_pending = 0;
        line_end();
      } else if (line_end_follows) {
        cursor.wrap_pending = 0;
      }
    }
    bool wrapped = false;
    for (int32_t i = 0; i < length; ++i) {
      const uint8_t b = bytes[i];
      const bool last = i == length - 1;
      // Reset for each byte, so only a wrap made by the final byte suppresses the closing line
      // end.
      wrapped = false;
      switch (b) {
        case kCursorRight:
          // Moves right, from the last column onto column 1 of the next row. It stays put at the
          // last column of view_bottom or of any row below it.
          if (cursor.row < page.view_bottom || cursor.col < page.width) {
            if (++cursor.col > page.width) {
              ++cursor.row;
              cursor.col = 1;
            }
          }
          break;
        case kCursorLeft:
          // Moves left, from column 1 onto the last column of the previous row. It stays at column
          // 1 of view_top and of rows below the region.
          if (!(cursor.col == 1 &&
                (cursor.row == page.view_top || cursor.row > page.view_bottom))) {
            if (--cursor.col < 1) {
              --cursor.row;
              cursor.col = static_cast<int16_t>(page.width);
            }
          }
          break;
        case kCursorUp:
          // Up and down move only inside the print region and stop at its edges; a cursor outside
          // the region stays.
          if (page.view_top < cursor.row && cursor.row <= page.view_bottom) --cursor.row;
          break;
        case kCursorDown:
          if (page.view_top <= cursor.row && cursor.row < page.view_bottom) ++cursor.row;
          break;
        case kFormFeed:
          // Same as a clear with nothing given: the region and the last row, in the background
          // colour.
          clear(0, 0, 0);
          break;
        case kHome:
          cursor.col = 1;
          cursor.row = page.view_top;
          break;
        case kTab: {
          int16_t before;
          do {
            before = cursor.col;
            // The spaces go through print_cell, so a tab can wrap, and its last space's wrap
            // counts as the byte's wrap.
            wrapped = print_cell(kSpace, last, line_end_follows);
          } while (before % kTabStop != 0);
          break;
        }
        case kBell:
          cursor_write(page, cursor);
          // Blocks program_thread for kBellMs.
          platform::os().sleep_ms(kBellMs);
          break;
        case kLineFeed:
        case kReturn:
          // Neither byte sets `wrapped`, so a requested line end still follows one of them.
          line_end();
          break;
        default:
          wrapped = print_cell(b, last, line_end_follows);
          break;
      }
    }
    // On an 80-column page, 80 characters from column 1 with a line end wrap on the last one and
    // give one line end, not an extra blank row.
    if (line_end_follows && !wrapped) line_end();
  }
};

// Runs `work` on a printer over the output page when it is a text page; pixel pages print
// nothing.
template <typename Work>
void with_printer(Work work) {
  screen_image* page = output_page_ref;
  if (page == nullptr || !page->text) return;
  // The cursor copy is written back even when `work` raises an error, which leaves it as read.
  printer p{*page, cursor_read(*page)};
  work(p);
  cursor_write(*page, p.cursor);
}

}  // namespace

uint8_t text_attribute(int32_t fg, uint32_t bg) {
  // Bit 4 of fg moves to bit 7. fg 20 on bg 1 gives 128 + 16 + 4 = 148 (0x94).
  return static_cast<uint8_t>(((fg & 16) << 3) + (bg & 7) * 16 + (fg & 15));
}

uint16_t blank_cell() {
  const screen_image& page = *output_page_ref;
  return cell_value(kSpace, text_attribute(page.fg_colour, page.bg_colour & 7));
}

void print_bytes(const rt_string* s, bool line_end) {
  if (error_pending()) return;
  with_printer([&](printer& p) { p.print(s->data, s->len, line_end); });
}

// Only exactly 1 asks for the line end.
void print_text(const rt_string* s, int32_t line_end) { print_bytes(s, line_end == 1); }

void print_make_fit(const rt_string* s) {
  if (error_pending()) return;
  with_printer([&](printer& p) {
    if (p.cursor.wrap_pending || p.cursor.col == 1) return;
    // 64-bit sum so a huge length cannot overflow. On width 80 at column 75, length 6 ends at 80
    // and fits; length 7 reaches 81 and starts a new line.
    if (p.cursor.col + static_cast<int64_t>(s->len) - 1 > p.page.width) p.line_end();
  });
}

void new_line() {
  with_printer([](printer& p) { p.line_end(); });
}

void put_cell(uint8_t code) {
  with_printer([code](printer& p) { p.put(code); });
}

void screen_clear(int32_t kind, int32_t colour, uint32_t given) {
  if (error_pending()) return;
  with_printer([&](printer& p) { p.clear(kind, colour, given); });
}

void set_scroll_region(int32_t top, int32_t bottom, int32_t given) {
  if (error_pending()) return;
  with_printer([&](printer& p) {
    const int32_t rows = p.page.height;
    if (given != 0) {
      // A rejected region returns before any field changes.
      if (top < 1 || top > bottom || bottom > rows) {
        raise_error(kErrIllegalCall);
        return;
      }
      p.page.view_top = static_cast<int16_t>(top);
      p.page.view_bottom = static_cast<int16_t>(bottom);
    } else {
      p.page.view_top = 1;
      p.page.view_bottom = static_cast<int16_t>(rows);
    }
    p.cursor.row = p.page.view_top;
    p.cursor.col = 1;
    p.cursor.wrap_pending = 0;
  });
}

}  // namespace rt
