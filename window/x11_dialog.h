// The X11 message box: a small modal dialog on a display connection of its own.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/x11_connection.h"

namespace window {

// x11_message_box's answer when no display connection could be opened, or when the server
// went away while the box was open.
constexpr int kNoDisplay = -1;

// Shows `text` (Latin-1, lines split at '\n') in a modal dialog titled `caption` and waits
// for the answer. `style & 0xF` picks the buttons: platform::kMbYesNo gives "Yes" and "No" (answers
// platform::kIdYes, platform::kIdNo); any other value gives one "OK" (platform::kIdOk). platform::kMbSystemModal asks a window
// manager to keep the box above others. The box is transient for `owner` when owner != 0.
//
// Keys: Y and N answer a Yes/No box; Enter or Space presses the focused button (the first
// one at the start); Tab and the arrow keys move the focus; Escape and the close request
// answer No in a Yes/No box and OK in an OK box. A left click on a button presses it.
//
// Blocks the calling thread only; any thread may call it, also several at once. Returns
// the answer, or kNoDisplay when DISPLAY is unset, the server cannot be reached or it went
// away meanwhile (platform::x11_display_lost() tells). With `cancel`, the box ends as
// Escape ends it (No, or OK) within a tenth of a second once cancel() is true, or at once
// when it is already. The dialog's window and connection are gone when it returns.
int x11_message_box(platform::window_handle owner, const char* text, const char* caption,
                    uint32_t style, bool (*cancel)() = nullptr);

struct dialog_rect {
  int x, y, width, height;
};

// Where the dialog puts things, in its window's coordinates.
struct dialog_layout {
  int width = 0, height = 0;
  int button_count = 0;
  dialog_rect buttons[2] = {};  // in answer order: OK, or Yes then No
};

// The layout x11_message_box would use for `text` and `style` with its font on `dpy`
// (tests use it to aim mouse clicks). The caller keeps `dpy`.
dialog_layout x11_dialog_layout(Display* dpy, const char* text, uint32_t style);

}  // namespace window
