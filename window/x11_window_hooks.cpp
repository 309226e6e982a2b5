// The close request, exposure and focus hooks on the window library's connection, and the
// key listener (Pause, Break, Scroll Lock) on a connection of its own.
#include "window/x11_window_hooks.h"

#include <array>
#include <atomic>

#include "platform/x11_connection.h"
#include "runtime/base/flags.h"
#include "runtime/keyboard/keyboard.h"

// Xlib's internal header (for the wire-to-event hook) defines min and max as macros; it
// comes after every C++ header.
#include <X11/XKBlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#undef min
#undef max

namespace window {

namespace {

// The hooks run inside Xlib with the display locked: they may only look at the event and
// set a flag. The atoms are fetched before the close hook is installed.
using wire_to_event_fn = Bool (*)(Display*, XEvent*, xEvent*);
wire_to_event_fn g_previous_wire_to_event = nullptr;
wire_to_event_fn g_previous_expose_to_event = nullptr;
wire_to_event_fn g_previous_destroy_to_event = nullptr;
wire_to_event_fn g_previous_focus_in_to_event = nullptr;
wire_to_event_fn g_previous_focus_out_to_event = nullptr;
Window g_window = None;
Atom g_wm_protocols = None;
Atom g_wm_delete_window = None;

Bool close_request_filter(Display* dpy, XEvent* event, xEvent* wire) {
  const Bool converted = g_previous_wire_to_event(dpy, event, wire);
  if (converted && event->type == ClientMessage &&
      event->xclient.message_type == g_wm_protocols &&
      static_cast<Atom>(event->xclient.data.l[0]) == g_wm_delete_window) {
    rt::exit_request.fetch_or(1);
    return False;  // Xlib drops the event: the window library never sees it
  }
  return converted;
}

// Set when another client destroyed the window. Writer: destroy_filter (inside Xlib, on
// window_thread). Readers: window_destroyed (window_thread).
std::atomic<bool> g_destroyed{false};

Bool destroy_filter(Display* dpy, XEvent* event, xEvent* wire) {
  const Bool converted = g_previous_destroy_to_event(dpy, event, wire);
  if (converted && event->type == DestroyNotify && event->xdestroywindow.window == g_window) {
    g_destroyed.store(true);
    rt::exit_request.fetch_or(1);
  }
  return converted;
}

// Set when the window was exposed, cleared when the drawing takes it.
// Writer: expose_filter (inside Xlib, on the thread reading the library's connection:
// window_thread). Reader: exposure_take (window_thread).
std::atomic<bool> g_exposed{false};

Bool expose_filter(Display* dpy, XEvent* event, xEvent* wire) {
  const Bool converted = g_previous_expose_to_event(dpy, event, wire);
  if (converted && event->type == Expose) g_exposed.store(true);
  return converted;
}

// A change of the window's focus: none, read (the events read with it not all handed over
// yet), or handed over (the next key is the last to look at it). Writers: focus_filter
// (inside Xlib, on window_thread), focus_settle and focus_catch_up (window_thread).
constexpr int kFocusSteady = 0;
constexpr int kFocusRead = 1;
constexpr int kFocusHandedOver = 2;
std::atomic<int> g_focus_change{kFocusSteady};

Bool focus_filter(wire_to_event_fn previous, Display* dpy, XEvent* event, xEvent* wire) {
  const Bool converted = previous(dpy, event, wire);
  if (!converted || (event->type != FocusIn && event->type != FocusOut)) return converted;
  g_focus_change.store(kFocusRead);
  return False;  // Xlib drops the event: the window library never asked for it
}
Bool focus_in_filter(Display* dpy, XEvent* event, xEvent* wire) {
  return focus_filter(g_previous_focus_in_to_event, dpy, event, wire);
}
Bool focus_out_filter(Display* dpy, XEvent* event, xEvent* wire) {
  return focus_filter(g_previous_focus_out_to_event, dpy, event, wire);
}

// The key listener's connection and, per key code, the code its press reported (0: none),
// so that a release reports the same code even when Ctrl was let go first.
Display* g_keys = nullptr;
std::array<int32_t, 256> g_pressed_code{};

int32_t code_of(XKeyEvent* key) {
  char text[8];
  KeySym sym = NoSymbol;
  XLookupString(key, text, sizeof text, &sym, nullptr);
  if (sym == XK_Pause) return rt::kKeyPause;
  if (sym == XK_Break) return rt::kKeyBreak;
  if (sym == XK_Scroll_Lock) return rt::kKeyScrollLock;
  return 0;
}

}  // namespace

void close_hook_install(Display* dpy, Window window) {
  g_wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  g_wm_delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  g_window = window;
  g_previous_wire_to_event = XESetWireToEvent(dpy, ClientMessage, close_request_filter);
  if (g_previous_wire_to_event == nullptr) g_previous_wire_to_event = _XWireToEvent;
  g_previous_destroy_to_event = XESetWireToEvent(dpy, DestroyNotify, destroy_filter);
  if (g_previous_destroy_to_event == nullptr) g_previous_destroy_to_event = _XWireToEvent;
}

bool window_destroyed() { return g_destroyed.load(); }

void expose_hook_install(Display* dpy) {
  g_previous_expose_to_event = XESetWireToEvent(dpy, Expose, expose_filter);
  if (g_previous_expose_to_event == nullptr) g_previous_expose_to_event = _XWireToEvent;
}

bool exposure_take() { return g_exposed.exchange(false); }

void focus_hook_install(Display* dpy, Window window) {
  g_previous_focus_in_to_event = XESetWireToEvent(dpy, FocusIn, focus_in_filter);
  if (g_previous_focus_in_to_event == nullptr) g_previous_focus_in_to_event = _XWireToEvent;
  g_previous_focus_out_to_event = XESetWireToEvent(dpy, FocusOut, focus_out_filter);
  if (g_previous_focus_out_to_event == nullptr) g_previous_focus_out_to_event = _XWireToEvent;
  // The library chose its events when it created the window and never changes them.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(dpy, window, &attributes) == 0) return;
  XSelectInput(dpy, window, attributes.your_event_mask | FocusChangeMask);
  XFlush(dpy);
}

void focus_catch_up(int modifiers) {
  int change = g_focus_change.load();
  if (change == kFocusSteady) return;
  rt::keyboard_focus_changed(modifiers);
  if (change == kFocusHandedOver) g_focus_change.compare_exchange_strong(change, kFocusSteady);
}

void focus_settle() {
  int change = kFocusRead;
  g_focus_change.compare_exchange_strong(change, kFocusHandedOver);
}

bool key_listener_open(Window window) {
  g_keys = platform::x11_open_returning();
  if (g_keys == nullptr) return false;
  // Without detectable auto-repeat a held key sends a release before every repeat.
  XkbSetDetectableAutoRepeat(g_keys, True, nullptr);
  XSelectInput(g_keys, window, KeyPressMask | KeyReleaseMask);
  XFlush(g_keys);
  return true;
}

void key_listener_poll() {
  if (g_keys == nullptr || platform::x11_display_lost()) return;
  while (XPending(g_keys) > 0) {
    XEvent event;
    XNextEvent(g_keys, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    const unsigned keycode = event.xkey.keycode & 0xFF;
    if (event.type == KeyPress) {
      const int32_t code = code_of(&event.xkey);
      if (code == 0) continue;
      g_pressed_code[keycode] = code;
      rt::key_down_event_ctrl(code, (event.xkey.state & ControlMask) != 0);
    } else if (g_pressed_code[keycode] != 0) {
      rt::key_up_event(g_pressed_code[keycode]);
      g_pressed_code[keycode] = 0;
    }
  }
}

}  // namespace window
