// What the window tells window managers and desktops about itself: the fixed size it wants
// while windowed, its class and process, and a request to leave the maximised state.
// window_thread only, on the window library's own connection.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace display {

// Names the window for desktops (WM_CLASS "xyraster"/"xyraster", _NET_WM_PID) and fixes its
// size at the start frame's size (window_size_fixed). Call once the window exists; until
// then the calls below do nothing.
void window_hints_install(Display* dpy, Window window);

// Sets WM_NORMAL_HINTS min = max = width x height, so that a window manager offers neither
// resizing nor maximising. Nothing is sent when the hints already say so.
void window_size_fixed(int32_t width, int32_t height);
// Takes the min and max size out of WM_NORMAL_HINTS. A window manager refuses full screen
// to a window of fixed size, so this comes before the window library's full-screen request.
void window_size_free();

// When the window manager shows the window maximised (_NET_WM_STATE), asks it to drop that
// state and returns true; false, sending nothing, otherwise. For a window held at a size
// other than the one asked for.
bool window_drop_maximised();

}  // namespace display
