// Key reports in, the pairs inkey_text hands out: the callbacks' mapping, the translation
// table under every modifier, and what the table says of rows that have no key.
#include <gtest/gtest.h>

#include "runtime/base/emulated_memory.h"
#include "runtime/keyboard/key_table.h"
#include "tests/keyboard/keyboard_fixture.h"

namespace xytest {
namespace {

// One row of the parameterised press test: the name also becomes the test's name, the modifiers
// are pressed as special keys around the key, and the expected text is compared with the single
// pair drained.
struct translation_case {
  const char* name;
  std::vector<int> mods;  // special key numbers held around the key
  key_report key;
  std::string expected;   // what inkey_text returns; empty: nothing queued
};

// Character rows give what the window would deliver while the modifiers are down. Ctrl+a arrives
// as 1 and is folded back to 'a' by the fixture's modifier mask before translation. raw rows skip
// that mapping, so raw(9) under Ctrl reaches translation as code 9 and gives 0, 0x94. chr(9) under
// Ctrl folds to 'i' and gives 9.
const translation_case kTranslations[] = {
    {"F1", {}, spc(1), bytes({0, 59})},
    {"Shift+F1", {kGlutLeftShift}, spc(1), bytes({0, 84})},
    {"Ctrl+F10", {kGlutLeftCtrl}, spc(10), bytes({0, 0x67})},
    {"Alt+F2", {kGlutLeftAlt}, spc(2), bytes({0, 0x69})},
    {"F11", {}, spc(11), bytes({0, 0x85})},
    {"Ctrl+F12", {kGlutLeftCtrl}, spc(12), bytes({0, 0x8A})},
    {"Up", {}, spc(101), bytes({0, 72})},
    {"Ctrl+Up", {kGlutLeftCtrl}, spc(101), bytes({0, 0x8D})},
    {"Alt+Page Down", {kGlutLeftAlt}, spc(105), bytes({0, 0xA1})},
    {"Shift+Home", {kGlutLeftShift}, spc(106), bytes({0, 0x47})},
    {"Insert", {}, spc(108), bytes({0, 0x52})},
    {"Delete as character 127", {}, chr(127), bytes({0, 83})},
    {"Ctrl+Delete", {kGlutLeftCtrl}, chr(127), bytes({0, 0x93})},
    {"a", {}, chr('a'), "a"},
    {"Shift+a arrives as A", {kGlutLeftShift}, chr('A'), "A"},
    {"Ctrl+a arrives as 1", {kGlutLeftCtrl}, chr(1), bytes({1})},
    {"Ctrl+Shift+z arrives as 26", {kGlutLeftCtrl, kGlutLeftShift}, chr(26), bytes({26})},
    {"Alt+a", {kGlutLeftAlt}, chr('a'), bytes({0, 30})},
    {"Alt+Ctrl+a: Alt wins", {kGlutLeftCtrl, kGlutLeftAlt}, chr(1), bytes({0, 30})},
    {"Shift+Tab", {kGlutLeftShift}, chr(9), bytes({0, 15})},
    {"Ctrl held with code 9", {kGlutLeftCtrl}, raw(9), bytes({0, 0x94})},
    {"9 under Ctrl folds back to Ctrl+i", {kGlutLeftCtrl}, chr(9), bytes({9})},
    {"Alt+Tab gives nothing", {kGlutLeftAlt}, chr(9), ""},
    {"Ctrl+Enter arrives as 10", {kGlutLeftCtrl}, chr(10), bytes({10})},
    {"Ctrl held with code 8", {kGlutLeftCtrl}, raw(8), bytes({127})},
    {"Alt+Backspace", {kGlutLeftAlt}, chr(8), bytes({0, 0x0E})},
    {"Ctrl+2", {kGlutLeftCtrl}, chr('2'), bytes({0, 3})},
    {"Ctrl+1 gives nothing", {kGlutLeftCtrl}, chr('1'), ""},
    {"Alt+1", {kGlutLeftAlt}, chr('1'), bytes({0, 0x78})},
    {"Shift+1 arrives as !", {kGlutLeftShift}, chr('!'), "!"},
    {"Ctrl+6", {kGlutLeftCtrl}, chr('6'), bytes({30})},
    {"Ctrl+[", {kGlutLeftCtrl}, chr('['), bytes({27})},
    {"Alt+/", {kGlutLeftAlt}, chr('/'), bytes({0, 0x35})},
    {"Alt+space gives nothing", {kGlutLeftAlt}, chr(' '), ""},
    {"Esc", {}, chr(27), bytes({27})},
    {"national character 200", {}, chr(200), bytes({200})},
    {"character 200 ignores Alt", {kGlutLeftAlt}, chr(200), bytes({200})},
    {"key code 0", {}, raw(0), bytes({0})},
    {"extended key without a row", {}, raw(0x3A00), bytes({0, 0x3A})},
    {"Shift alone", {}, spc(kGlutLeftShift), ""},
    {"a negative code is no key", {}, raw(rt::kNoKey), ""},
};

// Deriving from the fixture gives every parameter its own SetUp: a fresh runtime, an empty ring
// and no held modifiers.
class translation_test : public keyboard_test,
                         public ::testing::WithParamInterface<translation_case> {};

TEST_P(translation_test, one_press_queues_its_pair_and_nothing_else) {
  const translation_case& c = GetParam();
  // chord releases the key and then the modifiers in reverse, so any pair must come from the press
  // alone.
  chord(c.mods, c.key);
  const std::vector<std::string> got = drain();
  if (c.expected.empty()) {
    EXPECT_TRUE(got.empty()) << got.size() << " pairs queued";
  } else {
    // ASSERT stops the case before got[0] is read when nothing, or more than one pair, was queued.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.expected);
  }
  // Every key is up again after chord. The Insert row flips the insert state on its fresh press
  // without modifiers, and that state stays held.
  for (int32_t code : held_codes()) {
    EXPECT_EQ(code, rt::kStateInsertOn) << "only a state outlives the release of every key";
  }
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_', e.g. "Shift+F1" becomes "Shift_F1". The unsigned char cast keeps isalnum defined
// for bytes above 127.
INSTANTIATE_TEST_SUITE_P(keys, translation_test, ::testing::ValuesIn(kTranslations),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// The pair a slot holds for the scan code: Ctrl+Enter keeps Enter's scan code beside 10.
TEST_F(keyboard_test, ordinary_pairs_keep_the_scan_code_in_the_slot) {
  chord({kGlutLeftCtrl}, chr(10));
  // The ring is empty after SetUp, so the first pair lands in the first slot: character byte, then
  // scan byte.
  const uint8_t* slot = rt::emulated_memory + rt::kKeyRingBase + rt::kKeyRingFirstSlot;
  EXPECT_EQ(slot[0], 10);
  // chr(10) under Ctrl folds to 13, Enter's row. So the slot holds 10 beside Enter's scan code
  // 0x1C rather than a scan code of its own.
  EXPECT_EQ(slot[1], 0x1C);
}

// One direct call of the character mapping: the window's byte, its modifier mask and the key code
// expected back.
struct character_case {
  unsigned char c;
  int modifiers;
  int32_t expected;
};

// A plain TEST with no fixture: glut_character_to_key is checked on its own, with no runtime or
// ring involved.
TEST(window_keys, characters_fold_back_under_ctrl_and_127_is_delete) {
  using rt::kGlutModifierCtrl;
  using rt::kGlutModifierShift;
  // Under Ctrl, 1 to 26 become letters, and Shift makes them capitals. 10 becomes 13, and bytes
  // past 26 stay as they are. 127 gives Delete with or without Ctrl.
  const character_case cases[] = {
      {'a', 0, 'a'},
      {1, 0, 1},  // without Ctrl a control character stays itself
      {1, kGlutModifierCtrl, 'a'},
      {26, kGlutModifierCtrl, 'z'},
      {1, kGlutModifierCtrl | kGlutModifierShift, 'A'},
      {10, kGlutModifierCtrl, 13},
      {10, 0, 10},
      {27, kGlutModifierCtrl, 27},  // beyond the letters: unchanged
      {0, kGlutModifierCtrl, 0},
      {127, 0, rt::kKeyDelete},
      {127, kGlutModifierCtrl, rt::kKeyDelete},
      {200, kGlutModifierCtrl, 200},
  };
  for (const character_case& k : cases) {
    EXPECT_EQ(rt::glut_character_to_key(k.c, k.modifiers), k.expected)
        << "character " << int(k.c) << " modifiers " << k.modifiers;
  }
}

TEST(window_keys, special_numbers_map_to_key_codes_and_others_are_ignored) {
  // Numbers missing from the mapping give kNoKey, which the fixture's report drops before
  // key_down_event, so they neither queue nor hold anything.
  const std::pair<int, int32_t> cases[] = {
      {1, 0x3B00},   {2, 0x3C00},   {10, 0x4400},  {11, 0x8500},  {12, 0x8600},
      {100, 0x4B00}, {101, 0x4800}, {102, 0x4D00}, {103, 0x5000}, {104, 0x4900},
      {105, 0x5100}, {106, 0x4700}, {107, 0x4F00}, {108, 0x5200}, {109, 100300},
      {112, 100304}, {113, 100303}, {114, 100306}, {115, 100305}, {116, 100308},
      {117, 100307}, {0, rt::kNoKey},  {13, rt::kNoKey}, {99, rt::kNoKey}, {110, rt::kNoKey},
      {111, rt::kNoKey}, {118, rt::kNoKey},
  };
  for (const auto& [n, expected] : cases) {
    EXPECT_EQ(rt::glut_special_to_key(n), expected) << "special key " << n;
  }
}

// Exactly the printable characters 32-126 plus Backspace, Tab, Enter and Esc have a key.
TEST(key_table, character_rows_with_a_scan_code) {
  // A character row counts as having a key when its scan column is nonzero; every other column is
  // ignored here.
  for (int c = 0; c < 256; ++c) {
    const bool has_key = (c >= 32 && c <= 126) || c == 8 || c == 9 || c == 13 || c == 27;
    EXPECT_EQ(rt::key_translation_table[c][rt::kColumnScan] != 0, has_key) << "row " << c;
  }
  // From row 512 to the table's end, every column of every row must be zero.
  for (int r = 512; r < rt::kKeyTableRows; ++r) {
    for (int col = 0; col < rt::kKeyTableColumns; ++col) {
      EXPECT_EQ(rt::key_translation_table[r][col], 0) << "keypad row " << r;
    }
  }
}

}  // namespace
}  // namespace xytest
