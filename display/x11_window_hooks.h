// What the window needs from the X server beside the window library: its close request
// kept from destroying the window, the exposures that make it draw an unchanged picture
// again, and the Pause and Break keys, which the library never reports. window_thread only.
#pragma once

#include <X11/Xlib.h>

namespace display {

// Makes a close request (WM_DELETE_WINDOW) to windows of `dpy` OR bit 0 into
// rt::exit_request and drop the message, so the window library never destroys the window.
// The window `window` destroyed from outside (another client's XDestroyWindow) is a close
// request too, and from then on window_destroyed() holds. Call once the window exists, on
// the thread that owns the library's connection.
void close_hook_install(Display* dpy, Window window);
// True once the window was destroyed from outside: nothing may be drawn into it again.
bool window_destroyed();

// Makes every Expose event on `dpy` (a covering window moved away, the window mapped or
// de-iconified) mark the window as exposed; the event still reaches the window library.
// Call once the window exists, on the thread that owns the library's connection.
void expose_hook_install(Display* dpy);
// True once after the window was exposed since the last call (the window must be drawn
// again though its picture did not change). window_thread.
bool exposure_take();

// Opens a second connection that listens for key presses and releases on `window` and
// reports Pause and Break (Ctrl+Pause) to the keyboard. False when no connection could be
// made (the two keys then do nothing). Its loss returns to the poll, which stops using it.
bool pause_break_open(Window window);
// Reports the Pause and Break presses and releases that arrived since the last call as
// key_down_event / key_up_event. Never waits. Nothing when the connection is not open.
void pause_break_poll();

}  // namespace display
