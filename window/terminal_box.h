// The message box without a display: a prompt on the terminal.
#pragma once

#include <cstdint>

namespace window {

// Writes `caption` and `text` to `out_fd`, then asks "[y/n]" (style & 0xF == kMbYesNo) or
// "[press Enter]" (any other style) and reads answer lines from `in_fd`. A Yes/No box takes
// "y"/"yes" or "n"/"no" in any case and asks again after anything else; an OK box takes
// any line. Returns kIdYes, kIdNo or kIdOk, or 0 when `in_fd` reaches its end or cannot be
// read before an answer arrives (the box could not be shown). It never waits on a source
// that is at its end. Prompts from several threads are taken one after the other.
int terminal_message_box(const char* text, const char* caption, uint32_t style, int in_fd,
                         int out_fd);

}  // namespace window
