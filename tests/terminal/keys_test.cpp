// Keys read from the terminal give the pairs the window gives for the same keys: each row is
// what ncurses reads and the window's report of that key, and both go through the real
// keyboard into the ring. No key stays held afterwards (a terminal sends no releases).
#include <curses.h>
#include <gtest/gtest.h>

#include "tests/keyboard/keyboard_fixture.h"
#include "terminal/keys.h"

namespace xytest {
namespace {

struct terminal_key_case {
  const char* name;
  bool function_key;       // wget_wch said KEY_CODE_YES
  uint32_t value;          // what it read
  std::vector<int> mods;   // the window: special keys held around the key
  key_report window_key;   // the window's report of the same key
};

const terminal_key_case kKeys[] = {
    {"a", false, 'a', {}, chr('a')},
    {"Enter", false, 13, {}, chr(13)},
    {"Enter from the keypad", true, KEY_ENTER, {}, chr(13)},
    {"Backspace sends 127", false, 127, {}, chr(8)},
    {"Backspace sends 8", false, 8, {}, chr(8)},
    {"Backspace as a keypad key", true, KEY_BACKSPACE, {}, chr(8)},
    {"Tab", false, 9, {}, chr(9)},
    {"Esc", false, 27, {}, chr(27)},
    {"Ctrl+A", false, 1, {kGlutLeftCtrl}, chr(1)},
    {"Ctrl+Z", false, 26, {kGlutLeftCtrl}, chr(26)},
    {"Ctrl+J is Ctrl+Enter", false, 10, {kGlutLeftCtrl}, chr(10)},
    {"Ctrl+6", false, 30, {kGlutLeftCtrl}, chr('6')},
    {"a Latin-1 character", false, 0xE9, {}, chr(0xE9)},
    {"F1", true, static_cast<uint32_t>(KEY_F(1)), {}, spc(1)},
    {"F10", true, static_cast<uint32_t>(KEY_F(10)), {}, spc(10)},
    {"F11", true, static_cast<uint32_t>(KEY_F(11)), {}, spc(11)},
    {"F12", true, static_cast<uint32_t>(KEY_F(12)), {}, spc(12)},
    {"Shift+F1 arrives as F13", true, static_cast<uint32_t>(KEY_F(13)), {kGlutLeftShift}, spc(1)},
    {"Ctrl+F12 arrives as F36", true, static_cast<uint32_t>(KEY_F(36)), {kGlutLeftCtrl}, spc(12)},
    {"Up", true, KEY_UP, {}, spc(101)},
    {"Down", true, KEY_DOWN, {}, spc(103)},
    {"Left", true, KEY_LEFT, {}, spc(100)},
    {"Right", true, KEY_RIGHT, {}, spc(102)},
    {"Home", true, KEY_HOME, {}, spc(106)},
    {"End", true, KEY_END, {}, spc(107)},
    {"Page Up", true, KEY_PPAGE, {}, spc(104)},
    {"Page Down", true, KEY_NPAGE, {}, spc(105)},
    {"Insert", true, KEY_IC, {}, spc(108)},
    {"Delete", true, KEY_DC, {}, chr(127)},
    {"Shift+Home", true, KEY_SHOME, {kGlutLeftShift}, spc(106)},
    {"Shift+Delete", true, KEY_SDC, {kGlutLeftShift}, chr(127)},
};

class TerminalKeys : public keyboard_test {};

TEST_F(TerminalKeys, EachKeyGivesTheWindowsPairAndLeavesNothingHeld) {
  for (const terminal_key_case& k : kKeys) {
    SCOPED_TRACE(k.name);
    chord(k.mods, k.window_key);
    const std::vector<std::string> window_pairs = drain();
    ASSERT_FALSE(window_pairs.empty()) << "the window's report gives no pair";

    terminal::report_key(terminal::terminal_key(k.function_key, k.value));
    EXPECT_EQ(drain(), window_pairs);
    EXPECT_TRUE(held_codes().empty()) << "a key or modifier stayed held";
  }
}

TEST_F(TerminalKeys, KeysTheWindowHasNoCodeForGiveNothing) {
  const struct {
    const char* name;
    bool function_key;
    uint32_t value;
  } rows[] = {
      {"a character beyond one byte", false, 0x20AC},
      {"Shift+Tab", true, KEY_BTAB},
      {"the keypad's centre", true, KEY_B2},
      {"a mouse report", true, KEY_MOUSE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    terminal::report_key(terminal::terminal_key(row.function_key, row.value));
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(held_codes().empty());
  }
}

}  // namespace
}  // namespace xytest
