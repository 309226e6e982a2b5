// Text output to the output page: printing with control characters, wrapping and the owed
// line end, line ends that scroll the print region, clearing, and the print region itself.
// Runs on program_thread; cells and cursor are written through the shared accessors, since
// display_thread may be showing the page.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/screen/screen_image.h"
#include "runtime/strings/strings.h"

namespace rt {

// screen_clear's which-given bits.
constexpr uint32_t kClearKindGiven = 1;
constexpr uint32_t kClearColourGiven = 2;

constexpr uint32_t kBellMs = 250;  // the bell byte's pause of the printing thread

// Prints the bytes of `s` at the cursor of the output page, interpreting control bytes
// (7 bell, 9 tab, 10 and 13 line end, 11 home, 12 clear, 28-31 cursor moves), wrapping at
// the last column and ending the line afterwards when `line_end` is 1. A print that fills
// the last column without a line end leaves wrap_pending 1 and the cursor on that column.
// Never consumes `s`: a temporary stays until its statement releases temporaries, so one
// statement may print the same text more than once. Does nothing while an error is pending.
void print_text(const rt_string* s, int32_t line_end);
// print_text with the line end as a flag (the screen device of the file layer).
void print_bytes(const rt_string* s, bool line_end);

// Starts a new line when `s` would not fit in the rest of the cursor's line (and the cursor
// is neither in column 1 nor owes a line end). Prints nothing; does not consume `s`.
void print_make_fit(const rt_string* s);

// Cursor to column 1 of the next row; below the print region's last row the region scrolls
// up one row and its last row becomes blank. The row that scrolls away is first
// handed to the front end (front_end::row_discarded).
void new_line();

// Stores character `code` with the current colours at the cursor; the cursor stays.
void put_cell(uint8_t code);

// Clears the output page (kind 0 the whole page, 1 nothing, 2 the print region, not given:
// the print region and the last row), fills with `colour` when given, else the background,
// and homes the cursor to column 1 of the region's first row. Error 5 for a kind outside
// 0-2 or a colour beyond the page's colour_mask.
void screen_clear(int32_t kind, int32_t colour, uint32_t given);

// Sets the print region to rows top..bottom (`given` non-zero; error 5 unless
// 1 <= top <= bottom <= rows) or to all rows, and puts the cursor in column 1 of its first
// row with no line end owed.
void set_scroll_region(int32_t top, int32_t bottom, int32_t given);

// The cell that scrolling and clearing leave on the output page: a space in the current
// colours.
uint16_t blank_cell();

// The attribute byte for foreground `fg` (0-31, bit 4 blink) on background `bg` (0-7).
uint8_t text_attribute(int32_t fg, uint32_t bg);

}  // namespace rt
