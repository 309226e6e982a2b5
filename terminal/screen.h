// The terminal's screen through ncurses: the page's cells in their colours, the cursor, the
// notice shown while the terminal is too small, and message boxes framed over the page.
// Every function here runs on the front end's thread alone: ncurses is not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/picture.h"

namespace terminal {

// Takes the terminal on standard input and output: character at a time without echo (Ctrl+C
// stays a signal), keypad keys decoded, a short Escape delay, colours when it has them, and
// the alternate screen. False, with nothing changed, when the terminal cannot be used.
bool screen_open();
// Gives the terminal back as it was found (modes, cursor, colours, the shell's screen).
// Harmless when not open.
void screen_close();

// Draws the changes taken from the composition (under a box on show, which stays on top),
// keeps every cell for later redraws and puts the cursor at the page's cursor; the notice
// instead while the terminal is too small. A terminal one row shorter than the page shows
// the page's top rows while its last row is blank, else its bottom rows.
void screen_apply(const picture_changes& changes);
// Draws everything again from the kept cells (after a resize or a box).
void screen_redraw();

// What one read of the keyboard found.
enum class key_read { key, none, terminal_gone };
// A key read within `wait_ms`: `key` with `function_key` and `value` as wget_wch gives them.
// A resize is handled here (the page or the notice redrawn) and reads as none.
// `terminal_gone` when the terminal has hung up (its emulator or multiplexer went away
// without a hang-up signal reaching this program): no key will ever come.
key_read screen_read_key(int wait_ms, bool* function_key, uint32_t* value);

// A message box's lines: the text split at its line ends and wrapped to kBoxTextWidth.
constexpr size_t kBoxTextWidth = 70;
std::vector<std::string> box_lines(const std::string& text);

// The answer a key gives a box of `style` (kMbYesNo or not): Y or N for Yes/No boxes,
// Enter for the others; 0: the key does not answer it. Pure.
int box_answer(uint32_t style, bool function_key, uint32_t value);

// Shows a framed box with `caption` in its top edge, the text's lines and what answers it,
// centred over the page. Redrawn by screen_show_box again after a resize.
void screen_show_box(const std::string& caption, const std::vector<std::string>& lines,
                     uint32_t style);
// Takes the box away; the page shows again.
void screen_hide_box();

}  // namespace terminal
