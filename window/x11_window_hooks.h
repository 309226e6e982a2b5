// What the window needs from the X server beside the window library: its close request
// kept from destroying the window, the exposures that make it draw an unchanged picture
// again, the changes of its keyboard focus, and the keys the library never reports (Pause,
// Break, Scroll Lock). window_thread only.
#pragma once

#include <X11/Xlib.h>

#include "window/window_system.h"

namespace window {

// Makes a close request (WM_DELETE_WINDOW) to windows of `dpy` OR bit 0 into
// rt::exit_request and drop the message, so the window library never destroys the window.
// The window `window` destroyed from outside (another client's XDestroyWindow) is a close
// request too, and from then on window_destroyed() holds. Call once the window exists, on
// the thread that owns the library's connection.
void close_hook_install(Display* dpy, Window window);

// Makes every Expose event on `dpy` (a covering window moved away, the window mapped or
// de-iconified) mark the window as exposed; the event still reaches the window library.
// Call once the window exists, on the thread that owns the library's connection.
void expose_hook_install(Display* dpy);

// Makes `window` report its keyboard focus coming and going on `dpy`, the library's
// connection (the library itself does not ask for it), and every such report start a
// pending focus change; the reports are dropped, the library has no use for them. Being on
// the library's connection, a change is pending before the library hands over any key that
// came after it. Call once the window exists, on the thread that owns the connection.
void focus_hook_install(Display* dpy, Window window);
// focus_catch_up (window_system.h): a change is pending from the moment it is read from the
// connection, through every key the library hands over with it (keys from before the
// change among them: the press of a modifier then let go in another window), until the
// first key after the redraw timer's focus_settle.
// Called by the redraw timer, which runs once the library has handed over every event read
// so far: the next key is the last that a pending change looks at. window_thread.
void focus_settle();

// Opens a second connection that listens for key presses and releases on `window` and
// reports the keys the window library never reports: Pause, Break (Ctrl+Pause) and Scroll
// Lock. False when no connection could be made (the three keys then do nothing). Its loss
// returns to the poll, which stops using it.
bool key_listener_open(Window window);
// Reports the Pause, Break and Scroll Lock presses and releases that arrived since the last
// call: a press as key_down_event_ctrl with the Ctrl state the X server gave the press
// (this connection is read apart from the library's, so held_keys may not yet, or no
// longer, show that Ctrl), a release as key_up_event of the code its press reported.
// Never waits. Nothing when the connection is not open.
void key_listener_poll();

}  // namespace window
