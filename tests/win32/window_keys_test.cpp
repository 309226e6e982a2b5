// Keys through the Windows window's procedure, with the messages and key states Windows
// gives for them: a real window of the window library with our procedure installed over
// its own, each key sent as the sequence of messages the system's message loop makes of it.
// Layouts with AltGr (German, French, most of Europe) compose "\ @ { [ | ~" with it, and
// Windows reports AltGr as left Ctrl plus right Alt.
#include <windows.h>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/keyboard/keyboard_fixture.h"
#include "window/key_callbacks.h"
#include "window/window_system.h"

namespace {

HWND g_window = nullptr;

// One physical key of a chord: its virtual key, the left/right key GetKeyState tells apart
// (0: none), its scan code and whether it is an extended key.
struct physical_key {
  BYTE virtual_key;
  BYTE side_key;
  UINT scan;
  bool extended;
};
constexpr physical_key kLeftCtrl{VK_CONTROL, VK_LCONTROL, 0x1D, false};
constexpr physical_key kRightAlt{VK_MENU, VK_RMENU, 0x38, true};
constexpr physical_key kLeftAlt{VK_MENU, VK_LMENU, 0x38, false};
constexpr physical_key kLeftShift{VK_SHIFT, VK_LSHIFT, 0x2A, false};
physical_key letter(char upper, UINT scan) { return {static_cast<BYTE>(upper), 0, scan, false}; }

// A message as a key event of the system: the key's state first, as the message loop has
// it when the message arrives, then the message, handled at once by the window's procedure.
class keys_sent {
 public:
  keys_sent() { GetKeyboardState(state_.data()); }

  void down(const physical_key& k) {
    set(k, true);
    // Alt without Ctrl makes system keys; with Ctrl (AltGr) they are ordinary ones.
    const UINT message = alt() && !ctrl() ? WM_SYSKEYDOWN : WM_KEYDOWN;
    SendMessageW(g_window, message, k.virtual_key, key_data(k, false));
  }
  void up(const physical_key& k) {
    const UINT message = alt() && !ctrl() ? WM_SYSKEYUP : WM_KEYUP;
    set(k, false);
    SendMessageW(g_window, message, k.virtual_key, key_data(k, true));
  }
  // The character TranslateMessage made of the last key down: WM_SYSCHAR with Alt alone.
  void character(wchar_t c, const physical_key& from) {
    const UINT message = alt() && !ctrl() ? WM_SYSCHAR : WM_CHAR;
    SendMessageW(g_window, message, c, key_data(from, false));
  }

 private:
  bool alt() const { return (state_[VK_MENU] & 0x80) != 0; }
  bool ctrl() const { return (state_[VK_CONTROL] & 0x80) != 0; }
  void set(const physical_key& k, bool down) {
    if (k.side_key != 0) state_[k.side_key] = down ? 0x80 : 0;
    // The shared key is down while either side is.
    const auto either = [&](BYTE left, BYTE right) {
      return ((state_[left] | state_[right]) & 0x80) != 0 ? 0x80 : 0;
    };
    if (k.virtual_key == VK_CONTROL) state_[VK_CONTROL] = either(VK_LCONTROL, VK_RCONTROL);
    else if (k.virtual_key == VK_MENU) state_[VK_MENU] = either(VK_LMENU, VK_RMENU);
    else if (k.virtual_key == VK_SHIFT) state_[VK_SHIFT] = either(VK_LSHIFT, VK_RSHIFT);
    else state_[k.virtual_key] = down ? 0x80 : 0;
    SetKeyboardState(state_.data());
  }
  static LPARAM key_data(const physical_key& k, bool release) {
    LPARAM data = 1 | (static_cast<LPARAM>(k.scan) << 16);
    if (k.extended) data |= LPARAM{1} << 24;
    if (release) data |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return data;
  }
  std::array<BYTE, 256> state_{};
};

class WindowKeys : public xytest::keyboard_test {
 protected:
  static void SetUpTestSuite() {
    int argc = 1;
    char name[] = "window_keys_test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowSize(640, 400);
    glutCreateWindow("window keys");
    glutDisplayFunc([] {});
    glutKeyboardFunc(window::character_down);
    glutKeyboardUpFunc(window::character_up);
    glutSpecialFunc(window::special_down);
    glutSpecialUpFunc(window::special_up);
    window::window_system_install();
    g_window = reinterpret_cast<HWND>(window::window_system_window());
  }
  void SetUp() override {
    keyboard_test::SetUp();
    ASSERT_NE(g_window, nullptr) << "no window (is DISPLAY set for Wine?)";
  }
};

struct chord_case {
  const char* keys;
  // Sends the chord's messages.
  void (*send)(keys_sent&);
  std::vector<std::string> typed;  // what inkey_text returns, pair by pair
};

const chord_case kChords[] = {
    {"AltGr+Q (German \"@\")",
     [](keys_sent& k) {
       k.down(kLeftCtrl), k.down(kRightAlt), k.down(letter('Q', 0x10));
       k.character(L'@', letter('Q', 0x10));
       k.up(letter('Q', 0x10)), k.up(kRightAlt), k.up(kLeftCtrl);
     },
     {"@"}},
    {"AltGr+ß (German \"\\\")",
     [](keys_sent& k) {
       k.down(kLeftCtrl), k.down(kRightAlt), k.down({VK_OEM_4, 0, 0x0C, false});
       k.character(L'\\', {VK_OEM_4, 0, 0x0C, false});
       k.up({VK_OEM_4, 0, 0x0C, false}), k.up(kRightAlt), k.up(kLeftCtrl);
     },
     {"\\"}},
    {"AltGr+7, 8, 9, 0 (German \"{ [ ] }\")",
     [](keys_sent& k) {
       k.down(kLeftCtrl), k.down(kRightAlt);
       const struct { char key; UINT scan; wchar_t c; } keys[] = {
           {'7', 0x08, L'{'}, {'8', 0x09, L'['}, {'9', 0x0A, L']'}, {'0', 0x0B, L'}'}};
       for (const auto& key : keys) {
         k.down(letter(key.key, key.scan));
         k.character(key.c, letter(key.key, key.scan));
         k.up(letter(key.key, key.scan));
       }
       k.up(kRightAlt), k.up(kLeftCtrl);
     },
     {"{", "[", "]", "}"}},
    {"AltGr and a key the layout composes nothing with: nothing",
     [](keys_sent& k) {
       k.down(kLeftCtrl), k.down(kRightAlt), k.down(letter('J', 0x24));
       k.up(letter('J', 0x24)), k.up(kRightAlt), k.up(kLeftCtrl);
     },
     {}},
    {"Alt+X stays the Alt pair",
     [](keys_sent& k) {
       k.down(kLeftAlt), k.down(letter('X', 0x2D));
       k.character(L'x', letter('X', 0x2D));
       k.up(letter('X', 0x2D)), k.up(kLeftAlt);
     },
     {std::string("\0\x2D", 2)}},
    {"Shift+2 (US \"@\") as before",
     [](keys_sent& k) {
       k.down(kLeftShift), k.down(letter('2', 0x03));
       k.character(L'@', letter('2', 0x03));
       k.up(letter('2', 0x03)), k.up(kLeftShift);
     },
     {"@"}},
};

TEST_F(WindowKeys, ACharacterComposedWithAltGrIsThatCharacter) {
  for (const chord_case& chord : kChords) {
    SCOPED_TRACE(chord.keys);
    keys_sent keys;
    chord.send(keys);
    EXPECT_EQ(drain(), chord.typed);
    for (int32_t code : held_codes()) {
      EXPECT_FALSE(code >= 0x20 && code <= 0xFF) << "character " << code << " still held";
    }
  }
}

}  // namespace
