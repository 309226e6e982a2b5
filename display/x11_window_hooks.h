// What the window needs from the X server beside the window library: its close request
// kept from destroying the window, and the Pause and Break keys, which the library never
// reports. window_thread only.
#pragma once

#include <X11/Xlib.h>

namespace display {

// Makes a close request (WM_DELETE_WINDOW) to windows of `dpy` OR bit 0 into
// rt::exit_request and drop the message, so the window library never destroys the window.
// Call once the window exists, on the thread that owns the library's connection.
void close_hook_install(Display* dpy);

// Opens a second connection that listens for key presses and releases on `window` and
// reports Pause and Break (Ctrl+Pause) to the keyboard. False when no connection could be
// made (the two keys then do nothing).
bool pause_break_open(Window window);
// Reports the Pause and Break presses and releases that arrived since the last call as
// key_down_event / key_up_event. Never waits. Nothing when the connection is not open.
void pause_break_poll();

}  // namespace display
