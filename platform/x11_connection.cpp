// The X connections' error handlers: a lost server reported once, each thread let out in
// the way its code can bear, protocol errors ignored.
#include "platform/x11_connection.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Connections whose loss returns to their caller. Guarded by g_returning_lock, which is
// never held across an Xlib call (the I/O handler takes it inside Xlib).
std::mutex g_returning_lock;
std::vector<Display*> g_returning;

std::atomic<bool> g_reported{false};
std::atomic<bool> g_lost{false};
std::atomic<std::atomic<int32_t>*> g_loss_flag{nullptr};
std::atomic<park_fn> g_park{nullptr};

constexpr unsigned kParkSleepSeconds = 1000;

bool returns_on_loss(Display* dpy) {
  std::lock_guard<std::mutex> hold(g_returning_lock);
  return std::find(g_returning.begin(), g_returning.end(), dpy) != g_returning.end();
}

// The runtime's flag is set before the loss shows here, so a thread that sees the loss
// here (a box that gives up) finds the runtime's flag set too.
void report_loss(Display* dpy) {
  if (g_reported.exchange(true)) return;
  if (std::atomic<int32_t>* flag = g_loss_flag.load()) flag->fetch_or(1);
  g_lost.store(true);
  std::fprintf(stderr, "xyraster: lost the connection to X display \"%s\"; ending the run\n",
               DisplayString(dpy));
}

// Xlib calls this first on a broken connection, with the connection's user lock held by
// the calling thread; if it returns, the connection's exit handler runs next.
int on_io_error(Display* dpy) {
  report_loss(dpy);
  if (returns_on_loss(dpy)) return 0;
  // The thread parks for good, holding the connection's lock: nothing may use it again
  // (the GL driver's exit handlers would, which is why a lost display ends the process
  // without them).
  if (park_fn park = g_park.load()) park();
  for (;;) sleep(kParkSleepSeconds);
}

// Replaces Xlib's exit on the returning connections: the failed call returns.
void keep_running(Display*, void*) {}

int ignore_protocol_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

void ensure_xlib_threads() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(ignore_protocol_error);
  });
}

Display* x11_open_returning() {
  ensure_xlib_threads();
  if (x11_display_lost()) return nullptr;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return nullptr;
  XSetIOErrorExitHandler(dpy, keep_running, nullptr);
  std::lock_guard<std::mutex> hold(g_returning_lock);
  g_returning.push_back(dpy);
  return dpy;
}

void x11_close(Display* dpy) {
  if (dpy == nullptr) return;
  // A lost connection is left as it is: the thread that noticed the loss still holds its
  // lock, and closing it would talk to a server that is gone. A server lost while closing
  // returns here too: the connection stays registered until it is closed.
  if (!x11_display_lost()) XCloseDisplay(dpy);
  std::lock_guard<std::mutex> hold(g_returning_lock);
  // A new connection may have been given the same address meanwhile: drop one entry only.
  auto it = std::find(g_returning.begin(), g_returning.end(), dpy);
  if (it != g_returning.end()) g_returning.erase(it);
}

bool x11_display_lost() { return g_lost.load(); }

void x11_route_display_loss(std::atomic<int32_t>* lost) {
  g_loss_flag.store(lost);
  if (g_lost.load()) lost->fetch_or(1);
}

void x11_set_park(park_fn park) { g_park.store(park); }

}  // namespace platform
