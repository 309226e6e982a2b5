// The keyboard tests' fixture: a clean runtime on the scripted backend with an empty ring,
// and the key reports the window's callbacks make, with the modifier mask the window library
// would give for the modifier keys held.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keyboard_internal.h"
#include "tests/support/scripted.h"

namespace xytest {

// The window library's special key numbers used as modifiers.
constexpr int kGlutLeftShift = 112;
constexpr int kGlutLeftCtrl = 114;
constexpr int kGlutLeftAlt = 116;

// One key as the window layer reports it.
struct key_report {
  enum kind_t { character, special, raw } kind;
  int value;  // the character, the special key number, or a key code (Pause/Break, 0)
};
inline key_report chr(int c) { return {key_report::character, c}; }
inline key_report spc(int n) { return {key_report::special, n}; }
inline key_report raw(int code) { return {key_report::raw, code}; }

// Bytes as a string, zero bytes included.
inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class keyboard_test : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted();
    fresh_runtime();
    rt::keyboard_reset();
    rt::keyboard_state_init();
  }
  void TearDown() override { rt::keyboard_reset(); }

  // The modifier mask the library reports while the special keys in held_ are down.
  int modifiers() const {
    int mask = 0;
    for (int n : held_) {
      if (n == kGlutLeftShift || n == kGlutLeftShift + 1) mask |= rt::kGlutModifierShift;
      if (n == kGlutLeftCtrl || n == kGlutLeftCtrl + 1) mask |= rt::kGlutModifierCtrl;
      if (n == kGlutLeftAlt || n == kGlutLeftAlt + 1) mask |= rt::kGlutModifierAlt;
    }
    return mask;
  }

  // Reports `k` going down (or up) through the path the callbacks take.
  void report(key_report k, bool down) {
    int32_t code = k.value;
    if (k.kind == key_report::character) {
      code = rt::glut_character_to_key(static_cast<unsigned char>(k.value), modifiers());
    } else if (k.kind == key_report::special) {
      code = rt::glut_special_to_key(k.value);
      if (code == rt::kNoKey) return;
      if (down) {
        held_.push_back(k.value);
      } else {
        std::erase(held_, k.value);
      }
    }
    if (down) {
      rt::key_down_event(code);
    } else {
      rt::key_up_event(code);
    }
  }
  void down(key_report k) { report(k, true); }
  void up(key_report k) { report(k, false); }

  // Holds the special keys `mods`, presses and releases `k`, releases the modifiers.
  void chord(const std::vector<int>& mods, key_report k) {
    for (int n : mods) down(spc(n));
    down(k);
    up(k);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) up(spc(*it));
  }

  // What one inkey_text call returns, its temporaries released.
  static std::string inkey() {
    const uint32_t mark = rt::temp_mark();
    const std::string text = text_of(rt::inkey_text());
    rt::str_release_temps(mark, 0);
    return text;
  }

  // Every pair pending, in order, as the strings inkey_text returns.
  static std::vector<std::string> drain() {
    std::vector<std::string> out;
    for (std::string s = inkey(); !s.empty(); s = inkey()) out.push_back(s);
    return out;
  }

  static std::vector<int32_t> held_codes() {
    int32_t codes[64];
    const uint32_t n = rt::held_keys_copy(codes, 64);
    return std::vector<int32_t>(codes, codes + (n < 64 ? n : 64));
  }

 private:
  std::vector<int> held_;  // special keys down now, as the library would know them
};

}  // namespace xytest
