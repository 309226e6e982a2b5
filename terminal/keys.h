// Keys read from the terminal, reported as the window reports the same keys.
#pragma once

#include <cstdint>

namespace terminal {

// One key from the terminal as the window would report it: `modifier` (rt::kKeyLeftCtrl,
// rt::kKeyLeftShift or rt::kKeyLeftAlt; 0 for none) goes down before `code` and up after
// it. A terminal sends no releases, so each key is a press followed at once by its release.
struct key_stroke {
  int32_t modifier;
  int32_t code;  // rt::kNoKey: nothing to report
};

// The stroke for what ncurses' wget_wch read in keypad mode: a character, or with
// `function_key` (KEY_CODE_YES) a KEY_ code. Control characters are Ctrl with their letter,
// as the window folds them back; 8 and 127 are Backspace, 9 Tab, 13 Enter, 27 Esc (a
// terminal sends nothing else for those keys); characters above 255 and keys the window has
// no code for are no key. Pure.
key_stroke terminal_key(bool function_key, uint32_t value);

// Reports `stroke` through key_down_event and key_up_event: the modifier down, the key down
// and up, the modifier up. Queues at most one pair. The front end's thread only (the key
// ring has one producer).
void report_key(const key_stroke& stroke);

}  // namespace terminal
