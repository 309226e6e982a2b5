// Test harness for windows on the X display: finds top-level windows by title, reads their
// properties, focuses them and types or clicks through the XTEST extension. Header-only.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace xytest {

using namespace std::chrono_literals;

// A probe's own requests may name windows that vanish under it (a dialog closing while the
// tree is walked). Errors on probe connections are dropped; other connections' errors go to
// the handler that was installed before. probe_displays_lock is never held across Xlib calls.
inline std::mutex probe_displays_lock;
inline std::vector<Display*> probe_displays;
inline XErrorHandler probe_previous_handler = nullptr;
inline std::once_flag probe_handler_once;

inline int probe_error_handler(Display* dpy, XErrorEvent* event) {
  XErrorHandler previous;
  {
    std::lock_guard<std::mutex> hold(probe_displays_lock);
    if (std::find(probe_displays.begin(), probe_displays.end(), dpy) != probe_displays.end())
      return 0;
    previous = probe_previous_handler;
  }
  return previous ? previous(dpy, event) : 0;
}

// A window's pixels as 0xRRGGBB values, row by row.
struct screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// One connection to $DISPLAY (or to `display_name`) for looking at and driving other
// clients' windows. Use it from one thread. Close it before its server is killed.
class x11_probe {
 public:
  explicit x11_probe(const char* display_name = nullptr) {
    XInitThreads();
    dpy_ = XOpenDisplay(display_name);
    if (!dpy_) return;
    std::call_once(probe_handler_once, [] {
      XErrorHandler previous = XSetErrorHandler(probe_error_handler);
      std::lock_guard<std::mutex> hold(probe_displays_lock);
      probe_previous_handler = previous;
    });
    std::lock_guard<std::mutex> hold(probe_displays_lock);
    probe_displays.push_back(dpy_);
  }

  ~x11_probe() {
    if (!dpy_) return;
    XSync(dpy_, False);
    {
      std::lock_guard<std::mutex> hold(probe_displays_lock);
      probe_displays.erase(std::find(probe_displays.begin(), probe_displays.end(), dpy_));
    }
    XCloseDisplay(dpy_);
  }

  x11_probe(const x11_probe&) = delete;
  x11_probe& operator=(const x11_probe&) = delete;

  bool ok() const { return dpy_ != nullptr; }
  Display* display() const { return dpy_; }
  Window root() const { return DefaultRootWindow(dpy_); }

  // The WM_NAME of `w` ("" when it has none or is gone).
  std::string title(Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(dpy_, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
  }

  // The bytes of property `name` on `w` ("" when absent or gone), whatever its type.
  std::string property(Window w, const char* name) {
    Atom actual_type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1 << 20, False,
                           AnyPropertyType, &actual_type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
      out.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return out;
  }

  // The type name of property `name` on `w` ("" when absent).
  std::string property_type(Window w, const char* name) {
    Atom actual_type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 0, False, AnyPropertyType,
                       &actual_type, &format, &count, &after, &data);
    if (data) XFree(data);
    if (actual_type == None) return "";
    char* type_name = XGetAtomName(dpy_, actual_type);
    std::string out = type_name ? type_name : "";
    if (type_name) XFree(type_name);
    return out;
  }

  // WM_TRANSIENT_FOR of `w`, None when unset.
  Window transient_for(Window w) {
    Window owner = None;
    if (!XGetTransientForHint(dpy_, w, &owner)) return None;
    return owner;
  }

  // The client area of `w` now (empty when it cannot be read).
  std::pair<int, int> size(Window w) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(dpy_, w, &attrs)) return {0, 0};
    return {attrs.width, attrs.height};
  }

  // The pixels of `source` over `width` x `height` from its origin: what the screen shows
  // there, covering windows included. Empty when they cannot be read.
  screenshot pixels_of(Window source, int width, int height) {
    screenshot shot;
    if (width <= 0 || height <= 0) return shot;
    XImage* image = XGetImage(dpy_, source, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        shot.pixels[static_cast<size_t>(y) * width + x] =
            static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
      }
    }
    XDestroyImage(image);
    return shot;
  }

  // The whole client area of `w`.
  screenshot screenshot_of(Window w) {
    const auto [width, height] = size(w);
    return pixels_of(w, width, height);
  }

  bool viewable(Window w) {
    XWindowAttributes attrs;
    return XGetWindowAttributes(dpy_, w, &attrs) && attrs.map_state == IsViewable;
  }

  // The first viewable top-level window titled `title` (searched among the root's children
  // and their children, in case a window manager reparents). None after `timeout`.
  Window wait_for_window(const std::string& title, std::chrono::milliseconds timeout = 5s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (Window w = find_window(title)) return w;
      if (std::chrono::steady_clock::now() >= until) return None;
      std::this_thread::sleep_for(10ms);
    }
  }

  // Waits until `w` is no longer viewable (closed or destroyed); false after `timeout`.
  bool wait_gone(Window w, std::chrono::milliseconds timeout = 5s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (viewable(w)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // Gives `w` the keyboard (there is no window manager to do it).
  void focus(Window w) {
    XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
  }

  // Press, release, or both, of the key that carries `sym`; false when no key carries it.
  bool key_down(KeySym sym) { return fake_key(sym, true); }
  bool key_up(KeySym sym) { return fake_key(sym, false); }
  bool tap(KeySym sym) { return key_down(sym) && key_up(sym); }

  // Types `text` as keys into the focused window (Shift held for the characters that need
  // it); '\r' is Enter. False when a character has no key.
  bool type(const std::string& text) {
    for (unsigned char c : text) {
      const KeySym sym = c == '\r' ? XK_Return : static_cast<KeySym>(c);
      const KeyCode code = XKeysymToKeycode(dpy_, sym);
      if (code == 0) return false;
      const bool shifted = XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym;
      if (shifted && !key_down(XK_Shift_L)) return false;
      const bool typed = tap(sym);
      if (shifted) key_up(XK_Shift_L);
      if (!typed) return false;
    }
    return true;
  }

  // Holds `modifier` in the focused window, gives `other` the keyboard and lets the
  // modifier go there, pausing between the steps so that the program sees each one.
  bool let_go_in_other_window(KeySym modifier, Window other) {
    if (!key_down(modifier)) return false;
    std::this_thread::sleep_for(200ms);
    focus(other);
    std::this_thread::sleep_for(100ms);
    const bool released = key_up(modifier);
    std::this_thread::sleep_for(100ms);
    return released;
  }

  // Moves the pointer to (x, y) inside `w` and clicks the left button.
  void click(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy_, w, root(), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
    XTestFakeButtonEvent(dpy_, Button1, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, Button1, False, CurrentTime);
    XSync(dpy_, False);
  }

  // A small viewable top-level window of the probe's own, standing for another program's
  // window to move the keyboard focus to; None when it never became viewable. It goes with
  // the probe's connection.
  Window open_other_window(std::chrono::milliseconds timeout = 5s) {
    const Window w = XCreateSimpleWindow(dpy_, root(), 700, 0, 100, 100, 0, 0, 0);
    XSelectInput(dpy_, w, KeyPressMask | KeyReleaseMask);
    XMapWindow(dpy_, w);
    XSync(dpy_, False);
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!viewable(w)) {
      if (std::chrono::steady_clock::now() >= until) return None;
      std::this_thread::sleep_for(10ms);
    }
    return w;
  }

  // Whether Num Lock is toggled on; set_num_lock turns it on or off without a key press.
  bool num_lock() {
    XkbStateRec state{};
    XkbGetState(dpy_, XkbUseCoreKbd, &state);
    return (state.locked_mods & XkbKeysymToModifiers(dpy_, XK_Num_Lock)) != 0;
  }
  void set_num_lock(bool on) {
    const unsigned mask = XkbKeysymToModifiers(dpy_, XK_Num_Lock);
    XkbLockModifiers(dpy_, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(dpy_, False);
  }

  // Asks `w` to close as a window manager's close button would (WM_DELETE_WINDOW).
  void request_close(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, w, False, NoEventMask, &ev);
    XSync(dpy_, False);
  }

  // Finds the window titled `title`, focuses it, types `keys` and waits for it to go.
  // False when the window never appeared or did not close.
  bool answer(const std::string& title, std::initializer_list<KeySym> keys,
              std::chrono::milliseconds timeout = 5s) {
    Window w = wait_for_window(title, timeout);
    if (!w) return false;
    focus(w);
    for (KeySym k : keys)
      if (!tap(k)) return false;
    return wait_gone(w, timeout);
  }

 private:
  // The children of a window as XQueryTree hands them out, freed with XFree.
  struct x_free {
    void operator()(Window* list) const { XFree(list); }
  };
  struct child_list {
    std::unique_ptr<Window, x_free> list;
    unsigned count = 0;
    const Window* begin() const { return list.get(); }
    const Window* end() const { return list.get() + count; }
  };
  // Empty when the query fails (the window is gone).
  child_list children_of(Window w) {
    Window root_return, parent, *children = nullptr;
    unsigned count = 0;
    child_list out;
    if (XQueryTree(dpy_, w, &root_return, &parent, &children, &count) && children) {
      out.list.reset(children);
      out.count = count;
    }
    return out;
  }

  Window find_window(const std::string& title) {
    for (Window top : children_of(root())) {
      if (title_matches(top, title)) return top;
      for (Window w : children_of(top))
        if (title_matches(w, title)) return w;
    }
    return None;
  }

  bool title_matches(Window w, const std::string& wanted) {
    return title(w) == wanted && viewable(w);
  }

  bool fake_key(KeySym sym, bool press) {
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code == 0) return false;
    XTestFakeKeyEvent(dpy_, code, press ? True : False, CurrentTime);
    XSync(dpy_, False);
    return true;
  }

  Display* dpy_ = nullptr;
};

}  // namespace xytest
