// The window system on X11: the display check, the window thread's Xlib set-up, the message
// box (x11_dialog, else terminal_box), and the hooks, key listener and hints of
// x11_window_hooks and x11_window_hints; the key state is x11_key_state's.
#include <GL/glx.h>
#include <unistd.h>

#include <cstdio>

#include "platform/x11_connection.h"
#include "runtime/base/process_exit.h"
#include "window/terminal_box.h"
#include "window/window_system.h"
#include "window/x11_dialog.h"
#include "window/x11_window_hints.h"
#include "window/x11_window_hooks.h"

namespace window {

namespace {

constexpr int kNoDisplayStatus = 1;

// Without an X server there is no window to show the run in: say so and what to do.
[[noreturn]] void no_display() {
  const char* name = XDisplayName(nullptr);
  if (name == nullptr || *name == '\0') {
    std::fputs("xyraster: no X display: DISPLAY is not set.\n", stderr);
  } else {
    std::fprintf(stderr, "xyraster: cannot open X display \"%s\".\n", name);
  }
  std::fputs("xyraster: the window needs a desktop session or DISPLAY naming a running X server\n"
             "          (for example DISPLAY=:0) that you may use (DISPLAY, XAUTHORITY).\n"
             "xyraster: without a window, run it in a terminal (xyraster --terminal) or from a\n"
             "          script with the answers on standard input (xyraster --batch).\n",
             stderr);
  rt::end_process(kNoDisplayStatus);
}

}  // namespace

bool window_system_available() {
  platform::ensure_xlib_threads();
  Display* probe = XOpenDisplay(nullptr);
  if (probe == nullptr) return false;
  XCloseDisplay(probe);
  return true;
}

void window_system_check() {
  // The window library would end the process itself without a display: look first.
  if (!window_system_available()) no_display();
}

int window_system_message_box(platform::window_handle owner, const char* text,
                              const char* caption, uint32_t style, bool (*cancel)()) {
  const int answer = x11_message_box(owner, text, caption, style, cancel);
  if (answer != kNoDisplay) return answer;
  // No box on the display. A run whose display went away is ending, and nobody at a
  // terminal answers for it; otherwise the box is asked on the terminal, if there is one.
  if (platform::x11_display_lost()) return 0;
  return terminal_message_box(text, caption, style, STDIN_FILENO, STDERR_FILENO);
}

const char* window_system_help() {
  return "The window needs an X display (DISPLAY); without one, or when the X server goes away,\n"
         "xyraster ends with status 1 and says so on standard error.\n";
}

void window_system_thread_start(void (*park)()) {
  platform::ensure_xlib_threads();
  platform::x11_set_park(park);
}

std::uintptr_t window_system_window() { return glXGetCurrentDrawable(); }

void window_system_install() {
  Display* dpy = glXGetCurrentDisplay();
  const Window id = glXGetCurrentDrawable();
  close_hook_install(dpy, id);
  expose_hook_install(dpy);
  focus_hook_install(dpy, id);
  window_hints_install(dpy, id);
  key_listener_open(id);
}

void window_system_release_context() {
  if (glXGetCurrentContext() != nullptr) glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
}

void window_system_tick() {
  focus_settle();
  key_listener_poll();
}

}  // namespace window
