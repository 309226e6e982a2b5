// The text page's characters as Unicode text, for front ends that show the page as text (a
// terminal) or write its rows out (batch runs).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/screen/screen_image.h"

namespace display {

// The character the glyph of byte `byte` shows, as code page 437 draws it: 1-31 and 127
// are pictures (smileys, arrows, the house), 0 a space.
char32_t cp437_to_unicode(uint8_t byte);
// Appends `c` (below U+10000) to `out` as UTF-8.
void append_utf8(std::string& out, char32_t c);
// Row `row` (1-based) of text page `page` as UTF-8, trailing blanks dropped; empty for a
// row outside the page or a pixel page. Reads the cells through cell_load, so any thread.
std::string row_text(const rt::screen_image& page, int32_t row);

}  // namespace display
