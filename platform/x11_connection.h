// The process's connections to the X server, and what happens when the server goes away.
//
// Xlib's own handlers end the process on the thread that notices a broken connection, and
// several threads hold connections of their own (the window library's, the window's key
// listener's, the key state's, each message box's). Here a lost server is reported once to
// whoever watches for it, and each thread gets out in a way its code can bear:
//   - a connection opened with x11_open_returning belongs to code that checks
//     x11_display_lost() after its calls and never waits for an event on an empty queue:
//     the failed call returns to it (its later calls return at once, doing nothing);
//   - any other connection (the window library's) belongs to code that cannot be trusted
//     to survive a dead server: its thread calls the park function and never comes back.
// Protocol errors (a request naming a window that has gone) are ignored on every connection.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>

namespace platform {

// Turns on Xlib's locking so that several threads may use Xlib, and installs the process's
// I/O and protocol error handlers. Idempotent, any thread; call it before the first Xlib
// call of a connection.
void ensure_xlib_threads();

// Opens a connection to $DISPLAY whose loss returns to the caller (see above). Null when
// there is no display. Close it with x11_close.
Display* x11_open_returning();
// Closes a connection from x11_open_returning; a lost one is only forgotten.
void x11_close(Display* dpy);

// True once any connection of the process has lost its server. Any thread.
bool x11_display_lost();

// From now on the loss of the server ORs 1 into `*lost` (once, by the thread that noticed
// it, which also prints one line naming the display on standard error).
void x11_route_display_loss(std::atomic<int32_t>* lost);

// The function a thread whose connection broke under code that cannot bear it calls; it
// must not return. Set by the window side (which counts the window thread as stopped);
// without one the thread sleeps for ever.
using park_fn = void (*)();
void x11_set_park(park_fn park);

}  // namespace platform
