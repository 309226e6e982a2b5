// x11_ui: the POSIX backend's message boxes (an X11 dialog, else a terminal prompt) and its
// key state, read from the X server's keyboard.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

#include "platform/posix_backend.h"
#include "platform/terminal_box.h"
#include "platform/x11_dialog.h"

namespace platform {

namespace {

// The key-state connection, opened on first use and kept for the life of the process.
// A failed open is remembered so that a missing display costs one attempt, not one per poll.
// Guarded by g_key_display_lock, which is held across every Xlib call on it.
std::mutex g_key_display_lock;
Display* g_key_display = nullptr;
bool g_key_display_tried = false;
bool g_key_display_has_xkb = false;  // without XKB the toggles read as off

Display* key_display_locked() {
  if (!g_key_display_tried) {
    g_key_display_tried = true;
    ensure_xlib_threads();
    g_key_display = XOpenDisplay(nullptr);
    if (g_key_display) {
      int major = XkbMajorVersion, minor = XkbMinorVersion;
      int opcode, event, error;
      g_key_display_has_xkb =
          XkbQueryExtension(g_key_display, &opcode, &event, &error, &major, &minor);
    }
  }
  return g_key_display;
}

// Virtual keys without a side, answered for either side.
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;

struct key_row {
  int virtual_key;
  KeySym held[2];  // keysyms whose keys count as this virtual key; NoSymbol for none
};
constexpr key_row kKeyRows[] = {
    {kVkShift, {XK_Shift_L, XK_Shift_R}},
    {kVkControl, {XK_Control_L, XK_Control_R}},
    {kVkMenu, {XK_Alt_L, XK_Alt_R}},
    {kVkCapital, {XK_Caps_Lock, NoSymbol}},
    {kVkNumLock, {XK_Num_Lock, NoSymbol}},
    {kVkScroll, {XK_Scroll_Lock, NoSymbol}},
    {kVkLShift, {XK_Shift_L, NoSymbol}},
    {kVkRShift, {XK_Shift_R, NoSymbol}},
    {kVkLControl, {XK_Control_L, NoSymbol}},
    {kVkRControl, {XK_Control_R, NoSymbol}},
    {kVkLMenu, {XK_Alt_L, NoSymbol}},
    {kVkRMenu, {XK_Alt_R, NoSymbol}},
};

bool key_down(Display* dpy, const char keys[32], KeySym sym) {
  if (sym == NoSymbol) return false;
  KeyCode code = XKeysymToKeycode(dpy, sym);
  return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

// Called with g_key_display_lock held.
bool lock_toggled(Display* dpy, int virtual_key) {
  if (!g_key_display_has_xkb) return false;
  if (virtual_key == kVkScroll) {
    Bool on = False;
    Atom name = XInternAtom(dpy, "Scroll Lock", False);
    if (!XkbGetNamedIndicator(dpy, name, nullptr, &on, nullptr, nullptr)) return false;
    return on;
  }
  XkbStateRec state{};
  if (XkbGetState(dpy, XkbUseCoreKbd, &state) != Success) return false;
  unsigned mask = virtual_key == kVkCapital ? LockMask : XkbKeysymToModifiers(dpy, XK_Num_Lock);
  return (state.locked_mods & mask) != 0;
}

}  // namespace

int posix_backend::message_box(window_handle owner, const char* text, const char* caption,
                               uint32_t style) {
  int answer = x11_message_box(owner, text, caption, style);
  if (answer != kNoDisplay) return answer;
  return terminal_message_box(text, caption, style, STDIN_FILENO, STDERR_FILENO);
}

int16_t posix_backend::key_state(int virtual_key) {
  const key_row* row = nullptr;
  for (const key_row& r : kKeyRows)
    if (r.virtual_key == virtual_key) row = &r;
  if (!row) return 0;

  std::lock_guard<std::mutex> hold(g_key_display_lock);
  Display* dpy = key_display_locked();
  if (!dpy) return 0;

  char keys[32];
  XQueryKeymap(dpy, keys);
  uint16_t result = 0;
  if (key_down(dpy, keys, row->held[0]) || key_down(dpy, keys, row->held[1])) result |= 0x8000;
  if ((virtual_key == kVkCapital || virtual_key == kVkNumLock || virtual_key == kVkScroll) &&
      lock_toggled(dpy, virtual_key))
    result |= 0x0001;
  return static_cast<int16_t>(result);
}

}  // namespace platform
