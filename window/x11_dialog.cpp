// x11_dialog: the modal message box drawn with Xlib and a core font, on its own connection.
#include "window/x11_dialog.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace window {

namespace {

// ---- Font and layout.
constexpr const char* kFontNames[] = {
    "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1",
    "fixed",  // built into every X server
};
// This bounds how long a cancel or a lost connection can go unnoticed while the box waits for
// input.
constexpr int kEventWaitMs = 100;  // the longest wait on the socket between two checks
constexpr int kMargin = 16;
constexpr int kButtonGap = 12;
constexpr int kMinButtonWidth = 75;
constexpr int kMinWidth = 220;

// The dialog's font. `loaded` tells XFreeFont (a font we opened) from XFreeFontInfo (the
// metrics of the server's default GC font, which we did not open).
struct dialog_font {
  XFontStruct* fs = nullptr;
  bool loaded = false;
};

// Tries the names in order. When none loads, it queries the metrics of the default GC's font
// instead; if that query yields null too, fs stays null and the helpers below use fixed metrics.
dialog_font open_font(Display* dpy) {
  for (const char* name : kFontNames) {
    if (XFontStruct* fs = XLoadQueryFont(dpy, name)) return {fs, true};
  }
  GContext gc = XGContextFromGC(DefaultGC(dpy, DefaultScreen(dpy)));
  return {XQueryFont(dpy, gc), false};
}

// This does nothing on a null font. It clears fs, so a second call is harmless. XFreeFontInfo with
// count 1 frees only the queried info struct.
void close_font(Display* dpy, dialog_font& font) {
  if (!font.fs) return;
  if (font.loaded)
    XFreeFont(dpy, font.fs);
  else
    XFreeFontInfo(nullptr, font.fs, 1);
  font.fs = nullptr;
}

// The result always has at least one line: "" gives one empty line. Carriage returns are dropped,
// so "a\r\nb\n" gives {"a", "b", ""}.
std::vector<std::string> split_lines(const char* text) {
  std::vector<std::string> lines(1);
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      lines.emplace_back();
    } else if (*p != '\r') {
      lines.back().push_back(*p);
    }
  }
  return lines;
}

int text_width(const dialog_font& font, const std::string& s) {
  // Without font metrics, each character counts as 8 pixels.
  if (!font.fs) return static_cast<int>(s.size()) * 8;
  return XTextWidth(font.fs, s.data(), static_cast<int>(s.size()));
}

int line_height(const dialog_font& font) {
  return font.fs ? font.fs->ascent + font.fs->descent + 2 : 15;
}

// Only the low four bits of the style choose the buttons; any value other than kMbYesNo gives a
// single OK.
bool is_yes_no(uint32_t style) { return (style & 0xF) == platform::kMbYesNo; }

struct button_def {
  const char* label;
  int answer;
};
constexpr button_def kOkButtons[] = {{"OK", platform::kIdOk}};
constexpr button_def kYesNoButtons[] = {{"Yes", platform::kIdYes}, {"No", platform::kIdNo}};

// The count and the array come from the same test, so the count always matches the array's length.
const button_def* buttons_for(uint32_t style, int* count) {
  *count = is_yes_no(style) ? 2 : 1;
  return is_yes_no(style) ? kYesNoButtons : kOkButtons;
}

// Example with no font metrics, text "Hello" and OK only: lh = 15, button_w = max(75, 40 + 24) =
// 75, and width = max(40, 75, 188) + 32 = 220. Height is 16 + 15 + 16 + 25 + 16 = 88, and the
// button sits at x = (220 - 75) / 2 = 72, y = 88 - 16 - 25 = 47.
dialog_layout compute_layout(const dialog_font& font, const std::vector<std::string>& lines,
                             uint32_t style) {
  dialog_layout layout;
  const button_def* buttons = buttons_for(style, &layout.button_count);
  const int lh = line_height(font);

  int text_w = 0;
  for (const auto& line : lines) text_w = std::max(text_w, text_width(font, line));
  // All buttons share one width: the widest label plus 24, but never below kMinButtonWidth.
  int button_w = kMinButtonWidth;
  for (int i = 0; i < layout.button_count; ++i)
    button_w = std::max(button_w, text_width(font, buttons[i].label) + 24);
  const int button_h = lh + 10;
  const int row_w = layout.button_count * button_w + (layout.button_count - 1) * kButtonGap;

  // The content width is held at kMinWidth minus both margins at least, so the whole box is never
  // narrower than kMinWidth.
  layout.width = std::max({text_w, row_w, kMinWidth - 2 * kMargin}) + 2 * kMargin;
  const int text_h = static_cast<int>(lines.size()) * lh;
  layout.height = kMargin + text_h + kMargin + button_h + kMargin;

  int x = (layout.width - row_w) / 2;
  const int y = layout.height - kMargin - button_h;
  for (int i = 0; i < layout.button_count; ++i) {
    layout.buttons[i] = {x, y, button_w, button_h};
    x += button_w + kButtonGap;
  }
  return layout;
}

// Treats each byte as Latin-1. A byte of 0x80 or above becomes two bytes, so 0xE9 becomes 0xC3
// 0xA9.
std::string latin1_to_utf8(const char* s) {
  std::string out;
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Gives the fallback pixel when the colour cannot be allocated in the default colormap.
unsigned long named_pixel(Display* dpy, int screen, const char* name, unsigned long fallback) {
  XColor exact, shown;
  if (XAllocNamedColor(dpy, DefaultColormap(dpy, screen), name, &shown, &exact))
    return shown.pixel;
  return fallback;
}

// One dialog on one connection: its window, resources and input state.
class dialog {
 public:
  // The order matters: the font comes before the layout, and the layout before the window, whose
  // size and placement it fixes. buttons_for runs again only to get buttons_; it rewrites
  // button_count with the same value.
  dialog(Display* dpy, platform::window_handle owner, const char* text, const char* caption,
         uint32_t style, bool (*cancel)())
      : dpy_(dpy), owner_(owner), lines_(split_lines(text)), style_(style), cancel_(cancel) {
    screen_ = DefaultScreen(dpy_);
    font_ = open_font(dpy_);
    layout_ = compute_layout(font_, lines_, style_);
    buttons_ = buttons_for(style_, &layout_.button_count);
    create_window(text, caption);
  }

  // The dialog owns the GC, the window and the font, but not the connection; x11_message_box
  // closes that after this runs.
  ~dialog() {
    XFreeGC(dpy_, gc_);
    XDestroyWindow(dpy_, win_);
    close_font(dpy_, font_);
  }

  // Runs until answered; returns the answer, No (OK) once cancelled, or kNoDisplay when the
  // server went away.
  int run() {
    XMapRaised(dpy_, win_);
    for (;;) {
      XEvent ev;
      if (!next_event(&ev)) return kNoDisplay;
      // Once cancelled, any event just read is dropped and the cancel answer wins.
      int answer = cancelled() ? cancel_answer() : handle(ev);
      if (answer != 0) {
        // Focus goes back on every kind of answer, before run returns.
        restore_focus();
        return answer;
      }
    }
  }

 private:
  // A null cancel means the box is never cancelled.
  bool cancelled() const { return cancel_ != nullptr && cancel_(); }

  // The next event, or none (ev->type 0) once the box is cancelled; false once the server
  // has gone. It waits on the socket, not in XNextEvent, which on a lost connection would
  // take an event from an empty queue.
  bool next_event(XEvent* ev) {
    // Between polls it checks for a lost display and for a cancel, so a cancel is answered within
    // about kEventWaitMs. The poll's result is not needed, because the loop tests XPending again.
    while (XPending(dpy_) == 0) {
      if (platform::x11_display_lost()) return false;
      if (cancelled()) {
        ev->type = 0;
        return true;
      }
      pollfd socket{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&socket, 1, kEventWaitMs);
    }
    XNextEvent(dpy_, ev);
    return true;
  }

  // This is the same answer Escape and the close button give: No in a Yes/No box, OK otherwise.
  int cancel_answer() const { return is_yes_no(style_) ? platform::kIdNo : platform::kIdOk; }

  void create_window(const char* text, const char* caption) {
    const int sw = DisplayWidth(dpy_, screen_), sh = DisplayHeight(dpy_, screen_);
    // Centred on the screen, but never placed at a negative position when the box is larger than
    // the screen.
    const int x = std::max(0, (sw - layout_.width) / 2);
    const int y = std::max(0, (sh - layout_.height) / 2);
    black_ = BlackPixel(dpy_, screen_);
    face_ = named_pixel(dpy_, screen_, "#d4d0c8", WhitePixel(dpy_, screen_));
    shadow_ = named_pixel(dpy_, screen_, "#a0a0a0", black_);

    XSetWindowAttributes attrs{};
    attrs.background_pixel = face_;
    attrs.border_pixel = black_;
    // StructureNotifyMask brings the MapNotify that triggers take_focus.
    attrs.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                       StructureNotifyMask;
    win_ = XCreateWindow(dpy_, RootWindow(dpy_, screen_), x, y,
                         static_cast<unsigned>(layout_.width),
                         static_cast<unsigned>(layout_.height), 1, CopyFromParent,
                         InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask,
                         &attrs);
    gc_ = XCreateGC(dpy_, win_, 0, nullptr);
    // Only a loaded font is set on the GC. Otherwise the new GC keeps the server's default font,
    // whose metrics open_font queried.
    if (font_.loaded) XSetFont(dpy_, gc_, font_.fs->fid);

    XStoreName(dpy_, win_, caption);
    XSetIconName(dpy_, win_, caption);
    set_property("_NET_WM_NAME", "UTF8_STRING", latin1_to_utf8(caption));
    set_property("_XY_MESSAGE_TEXT", "STRING", text);

    XSizeHints size{};
    // Equal minimum and maximum sizes keep the box from being resized.
    size.flags = USPosition | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.min_width = size.max_width = layout_.width;
    size.min_height = size.max_height = layout_.height;
    XSetWMNormalHints(dpy_, win_, &size);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy_, win_, &hints);
    XClassHint cls{const_cast<char*>("xyraster-dialog"), const_cast<char*>("XyrasterDialog")};
    XSetClassHint(dpy_, win_, &cls);

    wm_protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    // With WM_DELETE_WINDOW, the close button arrives as a ClientMessage that handle turns into
    // the cancel answer, instead of the window being destroyed.
    XSetWMProtocols(dpy_, win_, &wm_delete_, 1);
    if (owner_ != 0) XSetTransientForHint(dpy_, win_, static_cast<Window>(owner_));

    Atom type = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    Atom states[2] = {XInternAtom(dpy_, "_NET_WM_STATE_MODAL", False),
                      XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False)};
    // The count of 1 sets only MODAL; a system-modal style also sets ABOVE.
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(states),
                    (style_ & platform::kMbSystemModal) ? 2 : 1);
  }

  // Format 8, so the length is the string's byte count.
  void set_property(const char* name, const char* type, const std::string& value) {
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, name, False), XInternAtom(dpy_, type, False),
                    8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()),
                    static_cast<int>(value.size()));
  }

  // Handles one event; returns the answer once the box is answered, else 0.
  int handle(const XEvent& ev) {
    switch (ev.type) {
      case MapNotify:
        // Focus is taken only on the first map of this window, so a later remap does not take it
        // again.
        if (ev.xmap.window == win_ && !focused_once_) take_focus();
        return 0;
      case Expose:
        // Only the last Expose of a series redraws, and draw repaints the whole box.
        if (ev.xexpose.count == 0) draw();
        return 0;
      case KeyPress:
        return key(ev);
      case ButtonPress:
        if (ev.xbutton.button == Button1) {
          // A press outside every button gives -1, which leaves focus where it was.
          pressed_ = button_at(ev.xbutton.x, ev.xbutton.y);
          if (pressed_ >= 0) focus_ = pressed_;
          draw();
        }
        return 0;
      case ButtonRelease:
        if (ev.xbutton.button == Button1 && pressed_ >= 0) {
          int hit = button_at(ev.xbutton.x, ev.xbutton.y);
          int was = pressed_;
          pressed_ = -1;
          draw();
          // The answer comes only when the release lands on the button that was pressed; dragging
          // off it drops the press.
          if (hit == was) return buttons_[hit].answer;
        }
        return 0;
      case ClientMessage:
        if (ev.xclient.message_type == wm_protocols_ &&
            static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_)
          return cancel_answer();
        return 0;
      default:
        return 0;
    }
  }

  // A return of 0 keeps run looping. Y and N answer only in a Yes/No box.
  int key(const XEvent& ev) {
    XKeyEvent key_event = ev.xkey;
    KeySym sym = NoSymbol;
    char buf[8];
    XLookupString(&key_event, buf, sizeof buf, &sym, nullptr);
    const int n = layout_.button_count;
    switch (sym) {
      case XK_y:
      case XK_Y:
        return is_yes_no(style_) ? platform::kIdYes : 0;
      case XK_n:
      case XK_N:
        return is_yes_no(style_) ? platform::kIdNo : 0;
      case XK_Return:
      case XK_KP_Enter:
      case XK_space:
        // focus_ starts at 0 and changes only modulo n, so it always indexes a real button.
        return buttons_[focus_].answer;
      case XK_Escape:
        return cancel_answer();
      case XK_Tab:
      case XK_Right:
      case XK_Down:
        focus_ = (focus_ + 1) % n;
        draw();
        return 0;
      case XK_ISO_Left_Tab:
      case XK_Left:
      case XK_Up:
        // Adding n keeps the operand non-negative; with n = 2, 0 becomes (0 + 1) % 2 = 1.
        focus_ = (focus_ + n - 1) % n;
        draw();
        return 0;
      default:
        return 0;
    }
  }

  // The edges are half-open, so a click at r.x + r.width already misses the button.
  int button_at(int x, int y) const {
    for (int i = 0; i < layout_.button_count; ++i) {
      const dialog_rect& r = layout_.buttons[i];
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return i;
    }
    return -1;
  }

  // Without a window manager nobody hands the new window the keyboard, so the box takes it;
  // where the focus was is kept for restore_focus.
  void take_focus() {
    focused_once_ = true;
    int revert;
    XGetInputFocus(dpy_, &previous_focus_, &revert);
    XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
  }

  // Gives the keyboard back: to the window that had it, else to the owner, else to what
  // the server had (pointer root or none). Errors (the window has gone) are swallowed.
  void restore_focus() {
    if (!focused_once_) return;
    Window target = previous_focus_;
    // A previous focus of None, PointerRoot or this box goes to the owner when there is one. If it
    // is still this box, it goes to PointerRoot.
    if ((target == None || target == PointerRoot || target == win_) && owner_ != 0)
      target = static_cast<Window>(owner_);
    if (target == win_) target = PointerRoot;
    XSetInputFocus(dpy_, target, RevertToPointerRoot, CurrentTime);
    // XSync makes the focus change reach the server before the connection is closed.
    XSync(dpy_, False);
  }

  // Text baselines sit at kMargin + i * lh + ascent. The pressed button is filled with the shadow
  // colour, and the focused button gets two inner frames. A missing font uses an ascent of 12.
  void draw() {
    XClearWindow(dpy_, win_);
    const int lh = line_height(font_);
    const int ascent = font_.fs ? font_.fs->ascent : 12;
    XSetForeground(dpy_, gc_, black_);
    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      XDrawString(dpy_, win_, gc_, kMargin, kMargin + static_cast<int>(i) * lh + ascent,
                  line.data(), static_cast<int>(line.size()));
    }
    for (int i = 0; i < layout_.button_count; ++i) {
      const dialog_rect& r = layout_.buttons[i];
      XSetForeground(dpy_, gc_, i == pressed_ ? shadow_ : face_);
      XFillRectangle(dpy_, win_, gc_, r.x, r.y, static_cast<unsigned>(r.width),
                     static_cast<unsigned>(r.height));
      XSetForeground(dpy_, gc_, black_);
      XDrawRectangle(dpy_, win_, gc_, r.x, r.y, static_cast<unsigned>(r.width - 1),
                     static_cast<unsigned>(r.height - 1));
      if (i == focus_) {
        XDrawRectangle(dpy_, win_, gc_, r.x + 1, r.y + 1, static_cast<unsigned>(r.width - 3),
                       static_cast<unsigned>(r.height - 3));
        XDrawRectangle(dpy_, win_, gc_, r.x + 4, r.y + 4, static_cast<unsigned>(r.width - 9),
                       static_cast<unsigned>(r.height - 9));
      }
      const std::string label = buttons_[i].label;
      const int tx = r.x + (r.width - text_width(font_, label)) / 2;
      const int ty = r.y + (r.height - lh) / 2 + ascent + 1;
      XDrawString(dpy_, win_, gc_, tx, ty, label.data(), static_cast<int>(label.size()));
    }
    // The drawing is sent now, since the loop may next sit in poll.
    XFlush(dpy_);
  }

  Display* dpy_;
  platform::window_handle owner_;
  std::vector<std::string> lines_;
  uint32_t style_;
  int screen_ = 0;
  dialog_font font_;
  dialog_layout layout_;
  const button_def* buttons_ = nullptr;
  Window win_ = 0;
  GC gc_ = nullptr;
  unsigned long black_ = 0, face_ = 0, shadow_ = 0;
  Atom wm_protocols_ = None, wm_delete_ = None;
  int focus_ = 0;    // index of the button Enter presses
  int pressed_ = -1; // index of the button held down by the mouse, -1 for none
  // This is set at the first MapNotify; without it restore_focus does nothing.
  bool focused_once_ = false;
  Window previous_focus_ = None;
  bool (*cancel_)();
};

}  // namespace

// Sizes a box without showing it, opening and closing the font just for this; a null text counts
// as empty.
dialog_layout x11_dialog_layout(Display* dpy, const char* text, uint32_t style) {
  dialog_font font = open_font(dpy);
  dialog_layout layout = compute_layout(font, split_lines(text ? text : ""), style);
  close_font(dpy, font);
  return layout;
}

// Each box opens its own connection. kNoDisplay comes back when none opens, and null text or
// caption count as empty.
int x11_message_box(platform::window_handle owner, const char* text, const char* caption,
                    uint32_t style, bool (*cancel)()) {
  Display* dpy = platform::x11_open_returning();
  if (!dpy) return kNoDisplay;
  int answer;
  {
    dialog box(dpy, owner, text ? text : "", caption ? caption : "", style, cancel);
    answer = box.run();
  }
  XSync(dpy, False);
  platform::x11_close(dpy);
  return answer;
}

}  // namespace window
