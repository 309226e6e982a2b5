// What the window needs from the desktop's window system beside the window library: a check
// that a window can be shown at all, the close request kept from destroying the window, the
// window destroyed from outside, exposures, focus changes, the keys the library never
// reports (Pause, Break, Scroll Lock), and what the window tells the desktop about its size.
// One implementation per window system (X11, Win32); the build picks one.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace window {

// True when a window can be shown (an X display opens, for example). Any thread, before
// the runtime starts.
bool window_system_available();
// Ends the process with status 1, saying what to do, when no window can be shown. The
// process's first thread, before the runtime starts.
void window_system_check();
// What the program's help says about the window system (may be empty).
const char* window_system_help();

// The window's message box (the desktop's own box: an X11 dialog, on a terminal when none
// can be shown there; MessageBoxA), transient for `owner` when it is not 0, ended as its
// Escape ends it (No, or OK) within a few tenths of a second once cancel() is true: a run
// that is stopping never waits for an answer. Gives platform::kIdOk, kIdYes or kIdNo, 0
// when no box could be shown. The thread that asks.
int window_system_message_box(platform::window_handle owner, const char* text,
                              const char* caption, uint32_t style, bool (*cancel)());
// A key's state on the desktop's keyboard, by virtual key (platform::kVk...): bit 15 held
// now, bit 0 toggled (the lock keys). Any thread.
int16_t window_system_key_state(int virtual_key);
#ifdef _WIN32
// Records the lock keys' toggles as the calling thread's message queue sees them now, for
// window_system_key_state: the threads that ask have no message queue of their own. The
// window's thread calls it as it takes key messages and at each redraw tick.
void win32_key_state_publish();
#endif

// window_thread's first step: `park` is where the thread goes, never to return, when its
// connection to the window system breaks under the window library.
void window_system_thread_start(void (*park)());
// The id of the window whose GL context is current on the calling thread (an X window id,
// an HWND); 0 when there is none.
std::uintptr_t window_system_window();
// Once the window library made the window and its GL context is current on window_thread:
// installs the hooks and the key listener and tells the desktop the window's names and fixed
// size. window_thread.
void window_system_install();
// Lets go of the calling thread's GL context, so that another thread may tear it down.
void window_system_release_context();
// The redraw timer's share. Pause, Break and Scroll Lock (on Windows Num Lock too) are
// reported as key_down_event_ctrl with the Ctrl state of the press and key_up_event of the
// code the press reported: on X11 here, for those that arrived since the last tick, on
// Windows by the window procedure as they come. Also marks a focus change as handed over
// (see focus_catch_up). Never waits. window_thread.
void window_system_tick();

// True once the window was destroyed from outside: nothing may be drawn into it again.
bool window_destroyed();
// True once after the window was exposed since the last call (it must be drawn again though
// its picture did not change). window_thread.
bool exposure_take();
// While a focus change is pending, tells the keyboard (keyboard_focus_changed with the key's
// own modifier mask `modifiers`), which drops the modifiers let go in another window. The
// key callbacks call it before each key they report. window_thread.
void focus_catch_up(int modifiers);

// Fixes the window's size for the desktop at width x height (no resizing, no maximising).
void window_size_fixed(int32_t width, int32_t height);
// Lets the desktop size the window again (full screen asks for that first).
void window_size_free();
// When the desktop shows the window maximised, asks it to leave that state and returns
// true; false, doing nothing, otherwise.
bool window_drop_maximised();

}  // namespace window
