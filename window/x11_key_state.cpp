// The window's key state on X11, read from the X server's keyboard on a connection of its own.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdint>
#include <mutex>

#include "platform/x11_connection.h"
#include "window/window_system.h"

namespace window {

using platform::kVkCapital;
using platform::kVkLControl;
using platform::kVkLMenu;
using platform::kVkLShift;
using platform::kVkNumLock;
using platform::kVkRControl;
using platform::kVkRMenu;
using platform::kVkRShift;
using platform::kVkScroll;
using platform::x11_display_lost;
using platform::x11_open_returning;

namespace {

// The key-state connection, opened on first use and kept for the life of the process.
// A failed open is remembered so that a missing display costs one attempt, not one per poll.
// Guarded by g_key_display_lock, which is held across every Xlib call on it.
std::mutex g_key_display_lock;
Display* g_key_display = nullptr;
bool g_key_display_tried = false;
bool g_key_display_has_xkb = false;  // without XKB the toggles read as off

// The lock toggles, kept current by the XKB events the connection asks for instead of one
// request per question: the server sends a state or indicator event before it answers any
// later request, so after the round trip that reads the held keys the queue holds every
// change up to that moment. Under g_key_display_lock.
struct lock_toggles {
  int xkb_event_base = 0;
  bool current = false;           // false: read them again with requests (start, new keymap)
  unsigned locked_mods = 0;       // the XKB locked modifiers
  unsigned indicators = 0;        // the XKB indicator bits
  int scroll_indicator = -1;      // the bit of the indicator named "Scroll Lock"; -1: none
};
lock_toggles g_toggles;

constexpr unsigned long kToggleStateDetails = XkbModifierLockMask;
constexpr unsigned long kKeymapEvents =
    XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbIndicatorMapNotifyMask;

Display* key_display_locked() {
  if (!g_key_display_tried) {
    g_key_display_tried = true;
    g_key_display = x11_open_returning();
    if (g_key_display) {
      int major = XkbMajorVersion, minor = XkbMinorVersion;
      int opcode, error;
      g_key_display_has_xkb = XkbQueryExtension(g_key_display, &opcode,
                                                &g_toggles.xkb_event_base, &error, &major,
                                                &minor);
      if (g_key_display_has_xkb) {
        XkbSelectEventDetails(g_key_display, XkbUseCoreKbd, XkbStateNotify, kToggleStateDetails,
                              kToggleStateDetails);
        XkbSelectEventDetails(g_key_display, XkbUseCoreKbd, XkbIndicatorStateNotify,
                              XkbAllIndicatorsMask, XkbAllIndicatorsMask);
        XkbSelectEvents(g_key_display, XkbUseCoreKbd, kKeymapEvents, kKeymapEvents);
      }
    }
  }
  return g_key_display;
}

// Reads the toggles with requests: the locked modifiers, the indicator bits and which bit
// is Scroll Lock's. Called with g_key_display_lock held, after the events that were queued
// (any change they report is older than these answers).
void read_toggles(Display* dpy) {
  g_toggles = lock_toggles{g_toggles.xkb_event_base};
  XkbStateRec state{};
  if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success) g_toggles.locked_mods = state.locked_mods;
  XkbGetIndicatorState(dpy, XkbUseCoreKbd, &g_toggles.indicators);
  int index = -1;
  Bool on = False;
  if (XkbGetNamedIndicator(dpy, XInternAtom(dpy, "Scroll Lock", False), &index, &on, nullptr,
                           nullptr)) {
    g_toggles.scroll_indicator = index;
  }
  g_toggles.current = true;
}

// Takes the queued events without reading from the connection: the XKB ones into
// g_toggles, and the core keymap change every client is sent (the key codes looked up for
// the held bit follow it). Called with g_key_display_lock held.
void take_queued_events(Display* dpy) {
  while (XEventsQueued(dpy, QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    if (event.type != g_toggles.xkb_event_base) continue;
    const XkbEvent& xkb = reinterpret_cast<const XkbEvent&>(event);
    switch (xkb.any.xkb_type) {
      case XkbStateNotify:
        g_toggles.locked_mods = xkb.state.locked_mods;
        break;
      case XkbIndicatorStateNotify:
        g_toggles.indicators = xkb.indicators.state;
        break;
      case XkbMapNotify:
        XkbRefreshKeyboardMapping(const_cast<XkbMapNotifyEvent*>(&xkb.map));
        g_toggles.current = false;
        break;
      default:  // a new keyboard or indicator map: Scroll Lock's bit may have moved
        g_toggles.current = false;
        break;
    }
  }
  if (g_key_display_has_xkb && !g_toggles.current) read_toggles(dpy);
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

// Called with g_key_display_lock held, after take_queued_events.
bool lock_toggled(Display* dpy, int virtual_key) {
  if (!g_key_display_has_xkb) return false;
  if (virtual_key == kVkScroll) {
    const int bit = g_toggles.scroll_indicator;
    return bit >= 0 && (g_toggles.indicators & (1u << bit)) != 0;
  }
  const unsigned mask =
      virtual_key == kVkCapital ? LockMask : XkbKeysymToModifiers(dpy, XK_Num_Lock);
  return (g_toggles.locked_mods & mask) != 0;
}

}  // namespace

int16_t window_system_key_state(int virtual_key) {
  const key_row* row = nullptr;
  for (const key_row& r : kKeyRows)
    if (r.virtual_key == virtual_key) row = &r;
  if (!row) return 0;

  std::lock_guard<std::mutex> hold(g_key_display_lock);
  Display* dpy = key_display_locked();
  // Once the server has gone no key is held or toggled: the connection is not used again.
  if (!dpy || x11_display_lost()) return 0;

  char keys[32];
  XQueryKeymap(dpy, keys);
  take_queued_events(dpy);
  if (x11_display_lost()) return 0;
  uint16_t result = 0;
  if (key_down(dpy, keys, row->held[0]) || key_down(dpy, keys, row->held[1])) result |= 0x8000;
  if ((virtual_key == kVkCapital || virtual_key == kVkNumLock || virtual_key == kVkScroll) &&
      lock_toggled(dpy, virtual_key))
    result |= 0x0001;
  return static_cast<int16_t>(result);
}

}  // namespace window
