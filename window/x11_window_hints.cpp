// The window's WM_NORMAL_HINTS, WM_CLASS and _NET_WM_PID, and the un-maximise request.
#include "window/x11_window_hints.h"

#include <algorithm>
#include <iterator>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "window/window_state.h"

namespace window {

namespace {

constexpr char kClassName[] = "xyraster";  // res_name and res_class of WM_CLASS
constexpr long kStateRemove = 0;           // _NET_WM_STATE client message: remove the states
constexpr long kSourceApplication = 1;     // the request comes from the window's own client

Display* g_dpy = nullptr;  // the window library's connection; null until installed
Window g_window = 0;
// The size the hints fix now; 0 x 0 while they fix none.
int32_t g_fixed_width = 0;
int32_t g_fixed_height = 0;

// Replaces the min and max size of the window's WM_NORMAL_HINTS, keeping every other field
// the window library set (its position and size); with width 0 the two are taken out.
void put_size_limits(int32_t width, int32_t height) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (XGetWMNormalHints(g_dpy, g_window, hints, &supplied) == 0) hints->flags = 0;
  if (width > 0) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
  } else {
    hints->flags &= ~(PMinSize | PMaxSize);
  }
  XSetWMNormalHints(g_dpy, g_window, hints);
  XFree(hints);
  XFlush(g_dpy);
  g_fixed_width = width;
  g_fixed_height = height;
}

}  // namespace

void window_hints_install(Display* dpy, Window window) {
  g_dpy = dpy;
  g_window = window;
  XClassHint* class_hint = XAllocClassHint();
  if (class_hint != nullptr) {
    char name[sizeof kClassName];
    std::copy(std::begin(kClassName), std::end(kClassName), name);  // Xlib's fields are not const
    class_hint->res_name = name;
    class_hint->res_class = name;
    XSetClassHint(dpy, window, class_hint);
    XFree(class_hint);
  }
  const long pid = static_cast<long>(getpid());
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  put_size_limits(kFrameStartWidth, kFrameStartHeight);
}

void window_size_fixed(int32_t width, int32_t height) {
  if (g_dpy == nullptr || (width == g_fixed_width && height == g_fixed_height)) return;
  put_size_limits(width, height);
}

void window_size_free() {
  if (g_dpy == nullptr || g_fixed_width == 0) return;
  put_size_limits(0, 0);
}

bool window_drop_maximised() {
  if (g_dpy == nullptr) return false;
  const Atom state = XInternAtom(g_dpy, "_NET_WM_STATE", False);
  const Atom vertical = XInternAtom(g_dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horizontal = XInternAtom(g_dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool maximised = false;
  if (XGetWindowProperty(g_dpy, g_window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const Atom* states = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      maximised = maximised || states[i] == vertical || states[i] == horizontal;
    }
  }
  if (data != nullptr) XFree(data);
  if (!maximised) return false;
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = g_window;
  message.xclient.message_type = state;
  message.xclient.format = 32;
  message.xclient.data.l[0] = kStateRemove;
  message.xclient.data.l[1] = static_cast<long>(vertical);
  message.xclient.data.l[2] = static_cast<long>(horizontal);
  message.xclient.data.l[3] = kSourceApplication;
  XSendEvent(g_dpy, DefaultRootWindow(g_dpy), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
  XFlush(g_dpy);
  return true;
}

}  // namespace window
