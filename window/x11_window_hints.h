// What the window tells window managers and desktops about itself: the fixed size it wants
// while windowed, its class and process, and a request to leave the maximised state.
// window_thread only, on the window library's own connection.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "window/window_system.h"

namespace window {

// Names the window for desktops (WM_CLASS "xyraster"/"xyraster", _NET_WM_PID) and fixes its
// size at the start frame's size (window_size_fixed). Call once the window exists; until
// then the calls below do nothing.
void window_hints_install(Display* dpy, Window window);

// window_size_fixed sets WM_NORMAL_HINTS min = max = width x height (nothing is sent when
// the hints already say so); window_size_free takes the two out (a window manager refuses
// full screen to a window of fixed size); window_drop_maximised looks at _NET_WM_STATE.

}  // namespace window
