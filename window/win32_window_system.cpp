// The window system on Windows: the window library's window procedure is wrapped by one of
// ours, which takes what the library would mishandle or never report before passing the
// rest on: the close request, exposures, focus changes, Pause, Break, Scroll Lock and Num
// Lock, and the characters a layout composes with AltGr.
#include <windows.h>

#include <GL/gl.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include "runtime/base/flags.h"
#include "runtime/keyboard/keyboard.h"
#include "window/window_system.h"

namespace window {

namespace {

HWND g_window = nullptr;
WNDPROC g_library_procedure = nullptr;
bool g_unicode = false;  // the library's window class takes UTF-16 messages

std::atomic<bool> g_exposed{false};
// A change of the window's focus, until the next key looks at it. Messages come in the
// order they happened, so a key after the change always finds it. window_thread.
bool g_focus_changed = false;

// The key code each virtual key's press reported (0: none), so that a release reports the
// same code even when Ctrl was let go first. window_thread.
std::array<int32_t, 256> g_pressed_code{};
// Ctrl+Break also makes the message loop post the character 3; it is Break's, not a key.
bool g_break_character_owed = false;
// The virtual key of the last key pressed, and for each virtual key the character its press
// composed with AltGr (0: none), which its release takes out of held_keys. window_thread.
WPARAM g_last_pressed = 0;
std::array<unsigned char, 256> g_composed_by{};

bool held(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

// The modifiers of the message being handled, as the window library's callbacks get them.
int modifiers_now() {
  return (held(VK_SHIFT) ? rt::kGlutModifierShift : 0) |
         (held(VK_CONTROL) ? rt::kGlutModifierCtrl : 0) |
         (held(VK_MENU) ? rt::kGlutModifierAlt : 0);
}

// The keys this procedure reports itself; the library maps none of them, and passes their
// releases on as characters of their virtual key numbers.
int32_t code_of(WPARAM virtual_key) {
  switch (virtual_key) {
    case VK_PAUSE: return rt::kKeyPause;
    case VK_CANCEL: return rt::kKeyBreak;  // Ctrl+Pause
    case VK_SCROLL: return rt::kKeyScrollLock;
    case VK_NUMLOCK: return rt::kKeyNumLock;
    default: return 0;
  }
}

// The character of a WM_CHAR as the library reads it (its low byte), or 0 for a control
// character, which no layout composes with AltGr.
unsigned char composed_character(WPARAM w) {
  const auto c = static_cast<unsigned char>(w & 0xFF);
  return c < 0x20 || c == 0x7F ? 0 : c;
}

LRESULT pass_on(HWND window, UINT message, WPARAM w, LPARAM l) {
  return g_unicode ? CallWindowProcW(g_library_procedure, window, message, w, l)
                   : CallWindowProcA(g_library_procedure, window, message, w, l);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CLOSE:
      // Kept from the library, which would destroy the window: the run ends in order.
      rt::exit_request.fetch_or(1);
      return 0;
    case WM_PAINT:
      g_exposed.store(true);
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      g_focus_changed = true;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      win32_key_state_publish();
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      if (down) {
        g_last_pressed = w & 0xFF;
      } else if (g_composed_by[w & 0xFF] != 0) {
        // The library reads the release's character from the layout without AltGr's
        // composition, so it may name another key: the composed one is released here.
        rt::key_up_event(g_composed_by[w & 0xFF]);
        g_composed_by[w & 0xFF] = 0;
      }
      const int32_t code = code_of(w);
      if (code == 0) break;
      if (down) {
        focus_catch_up(modifiers_now());
        g_pressed_code[w & 0xFF] = code;
        g_break_character_owed = code == rt::kKeyBreak;
        rt::key_down_event_ctrl(code, held(VK_CONTROL));
      } else if (g_pressed_code[w & 0xFF] != 0) {
        rt::key_up_event(g_pressed_code[w & 0xFF]);
        g_pressed_code[w & 0xFF] = 0;
      }
      return 0;
    }
    case WM_CHAR:
      if (g_break_character_owed && w == 3) {
        g_break_character_owed = false;
        return 0;
      }
      g_break_character_owed = false;
      // With Alt held, a key's character comes as WM_SYSCHAR; a WM_CHAR then is one the
      // layout composed with AltGr, which Windows reports as left Ctrl plus right Alt ("@"
      // is AltGr+Q on a German keyboard). The library would take it for Alt+character, which
      // types nothing: it is the character itself.
      if (const unsigned char c = composed_character(w); held(VK_MENU) && c != 0) {
        focus_catch_up(modifiers_now());
        g_composed_by[g_last_pressed] = c;
        rt::key_down_composed(c);
        return 0;
      }
      break;
    default:
      break;
  }
  return pass_on(window, message, w, l);
}

LONG_PTR style_of(HWND window) { return GetWindowLongPtrA(window, GWL_STYLE); }

void set_resizable(bool resizable) {
  if (g_window == nullptr) return;
  const LONG_PTR sizing = WS_THICKFRAME | WS_MAXIMIZEBOX;
  const LONG_PTR style = style_of(g_window);
  const LONG_PTR wanted = resizable ? (style | sizing) : (style & ~sizing);
  if (wanted == style) return;
  SetWindowLongPtrA(g_window, GWL_STYLE, wanted);
  // The frame is drawn again with the new style; size and place stay.
  SetWindowPos(g_window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Ends a system message box among a thread's windows with `answer` (a button's id).
BOOL CALLBACK end_box(HWND window, LPARAM answer) {
  char class_name[16] = {};
  if (GetClassNameA(window, class_name, sizeof class_name) > 0 &&
      std::strcmp(class_name, "#32770") == 0) {
    PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(answer), 0);
  }
  return TRUE;
}

}  // namespace

// The system's box has no cancel of its own: a watcher presses No (or OK) in it once the
// run is stopping.
int window_system_message_box(platform::window_handle owner, const char* text,
                              const char* caption, uint32_t style, bool (*cancel)()) {
  constexpr DWORD kWatchMs = 100;
  const DWORD box_thread = GetCurrentThreadId();
  const LPARAM cancel_answer =
      (style & 0xF) == platform::kMbYesNo ? platform::kIdNo : platform::kIdOk;
  std::atomic<bool> answered{false};
  std::thread watcher([&] {
    while (!answered.load()) {
      if (cancel()) EnumThreadWindows(box_thread, end_box, cancel_answer);
      Sleep(kWatchMs);
    }
  });
  const int answer = MessageBoxA(reinterpret_cast<HWND>(owner), text, caption, style);
  answered.store(true);
  watcher.join();
  return answer;
}

// A Windows program always has its desktop.
bool window_system_available() { return true; }

void window_system_check() {}

const char* window_system_help() { return ""; }

void window_system_thread_start(void (*)()) {}

std::uintptr_t window_system_window() {
  const HDC dc = wglGetCurrentDC();
  return dc == nullptr ? 0 : reinterpret_cast<std::uintptr_t>(WindowFromDC(dc));
}

void window_system_install() {
  g_window = reinterpret_cast<HWND>(window_system_window());
  if (g_window == nullptr) return;
  g_unicode = IsWindowUnicode(g_window) != FALSE;
  const LONG_PTR ours = reinterpret_cast<LONG_PTR>(window_procedure);
  g_library_procedure = reinterpret_cast<WNDPROC>(
      g_unicode ? SetWindowLongPtrW(g_window, GWLP_WNDPROC, ours)
                : SetWindowLongPtrA(g_window, GWLP_WNDPROC, ours));
  win32_key_state_publish();
  set_resizable(false);
}

void window_system_release_context() {
  if (wglGetCurrentContext() != nullptr) wglMakeCurrent(nullptr, nullptr);
}

void window_system_tick() { win32_key_state_publish(); }

// Another process cannot destroy a window of ours.
bool window_destroyed() { return false; }

bool exposure_take() { return g_exposed.exchange(false); }

void focus_catch_up(int modifiers) {
  if (!g_focus_changed) return;
  g_focus_changed = false;
  rt::keyboard_focus_changed(modifiers);
}

void window_size_fixed(int32_t, int32_t) { set_resizable(false); }

void window_size_free() { set_resizable(true); }

bool window_drop_maximised() {
  if (g_window == nullptr || IsZoomed(g_window) == FALSE) return false;
  ShowWindow(g_window, SW_RESTORE);
  return true;
}

}  // namespace window
