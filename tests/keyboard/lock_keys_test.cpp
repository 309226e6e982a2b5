// The keyboard state read from the platform's key state: at start-up and by the lock-key
// watch.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "runtime/base/emulated_memory.h"
#include "runtime/base/flags.h"
#include "tests/keyboard/keyboard_fixture.h"

namespace xytest {
namespace {

constexpr int16_t kToggled = 0x0001;
constexpr int16_t kHeld = static_cast<int16_t>(0x8000);

struct start_case {
  const char* name;
  std::vector<std::pair<int, int16_t>> states;  // virtual key, key state
  std::vector<int32_t> held;                    // held_keys afterwards, in order
};

const start_case kStarts[] = {
    {"nothing down", {}, {}},
    {"lock toggles", {{platform::kVkScroll, kToggled}, {platform::kVkCapital, kToggled},
                      {platform::kVkNumLock, kToggled}},
     {rt::kStateScrollLockOn, rt::kKeyCapsLock, rt::kKeyNumLock}},
    {"modifiers in their fixed order",
     {{platform::kVkRMenu, kHeld}, {platform::kVkLShift, kHeld}, {platform::kVkRControl, kHeld}},
     {rt::kKeyLeftShift, rt::kKeyRightCtrl, rt::kKeyRightAlt}},
    {"a held lock key is not a toggle", {{platform::kVkCapital, kHeld}}, {}},
    {"held Scroll Lock flips the state it is toggled to",
     {{platform::kVkScroll, static_cast<int16_t>(kHeld | kToggled)}},
     {rt::kKeyScrollLock}},
};

TEST_F(keyboard_test, start_up_records_toggles_and_held_keys_and_empties_the_ring) {
  for (const start_case& c : kStarts) {
    platform::scripted_backend& os = scripted();
    for (const auto& [vk, state] : c.states) os.set_key_state(vk, state);
    rt::keyboard_reset();
    // Whatever lay in the ring's words before, start-up leaves it empty.
    rt::emulated_memory[0x41A] = 0x24;
    rt::emulated_memory[0x41B] = 0x7F;
    rt::emulated_memory[0x41C] = 0x30;
    rt::keyboard_state_init();
    EXPECT_EQ(held_codes(), c.held) << c.name;
    for (uint32_t offset = 0x41A; offset < 0x41E; offset += 2) {
      EXPECT_EQ(rt::emulated_memory[offset], 0x1E) << c.name;
      EXPECT_EQ(rt::emulated_memory[offset + 1], 0) << c.name;
    }
    EXPECT_TRUE(drain().empty()) << c.name;
  }
}

TEST_F(keyboard_test, lock_watch_follows_the_toggles) {
  platform::scripted_backend& os = scripted();
  struct step {
    int16_t scroll, caps, num;  // toggles the platform reports
    std::vector<int32_t> held;
  };
  const step steps[] = {
      {0, 0, 0, {}},
      {kToggled, 0, 0, {rt::kStateScrollLockOn}},
      {kToggled, kToggled, 0, {rt::kStateScrollLockOn, rt::kKeyCapsLock}},
      {0, kToggled, kToggled, {rt::kKeyCapsLock, rt::kKeyNumLock}},
      {0, kToggled, kToggled, {rt::kKeyCapsLock, rt::kKeyNumLock}},
      {0, 0, 0, {}},
  };
  for (const step& s : steps) {
    os.set_key_state(platform::kVkScroll, s.scroll);
    os.set_key_state(platform::kVkCapital, s.caps);
    os.set_key_state(platform::kVkNumLock, s.num);
    rt::lock_keys_sync();
    EXPECT_EQ(held_codes(), s.held);
  }
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(rt::suspend_flag.load(), 0);
}

// The watch keeps Num Lock in held_keys for its toggle without reporting a press: the window
// reports every press itself, and a second report of the same press must not pause (Ctrl
// held) or end a pause. Caps Lock, which the window does not report, still counts as a key.
TEST_F(keyboard_test, lock_watch_reports_no_num_lock_press) {
  platform::scripted_backend& os = scripted();
  struct step {
    const char* name;
    int16_t num, caps;  // toggles the platform reports
    int paused_before;  // suspend_flag bit 0 before the watch
    int paused_after;
  };
  const step steps[] = {
      {"Num Lock on with Ctrl held", kToggled, 0, 0, 0},
      {"Num Lock off with Ctrl held", 0, 0, 0, 0},
      {"Num Lock on while paused", kToggled, 0, 1, 1},
      {"Num Lock off while paused", 0, 0, 1, 1},
      {"Caps Lock on while paused ends the pause", 0, kToggled, 1, 0},
  };
  down(spc(kGlutLeftCtrl));
  for (const step& s : steps) {
    rt::suspend_flag.store(static_cast<uint8_t>(s.paused_before));
    os.set_key_state(platform::kVkNumLock, s.num);
    os.set_key_state(platform::kVkCapital, s.caps);
    rt::lock_keys_sync();
    EXPECT_EQ(rt::suspend_flag.load() & 1, s.paused_after) << s.name;
    EXPECT_EQ(rt::key_held(rt::kKeyNumLock), s.num != 0) << s.name;
  }
  up(spc(kGlutLeftCtrl));
  EXPECT_TRUE(drain().empty());
}

// A focus change drops the modifiers (and Scroll Lock) that held_keys still has but the
// platform's key state says are up: their releases went to another window. Keys still
// down, lock toggles and states stay, and so do modifiers of a kind the next key's own
// mask shows active (that key was typed with them; the key state is read later).
TEST_F(keyboard_test, focus_change_drops_the_held_keys_that_are_up) {
  constexpr int kShift = rt::kGlutModifierShift;
  constexpr int kCtrl = rt::kGlutModifierCtrl;
  constexpr int kAlt = rt::kGlutModifierAlt;
  struct focus_case {
    const char* name;
    std::vector<int> pressed;     // special keys reported down before
    std::vector<int> still_down;  // virtual keys the platform says are down
    int modifiers;                // the next key's own modifier mask
    std::vector<int32_t> held;    // held_keys afterwards, in order
  };
  const focus_case cases[] = {
      {"Alt let go elsewhere", {116}, {}, 0, {}},
      {"Ctrl let go elsewhere", {114}, {}, 0, {}},
      {"right Shift let go elsewhere", {113}, {}, 0, {}},
      {"Alt still down", {116}, {platform::kVkLMenu}, 0, {rt::kKeyLeftAlt}},
      {"left Ctrl let go, right Ctrl still down", {114, 115}, {platform::kVkRControl}, 0,
       {rt::kKeyRightCtrl}},
      {"all six let go", {112, 113, 114, 115, 116, 117}, {}, 0, {}},
      {"Alt let go after the key was typed with it", {116}, {}, kAlt, {rt::kKeyLeftAlt}},
      {"Ctrl and Shift typed with the key, Alt not", {112, 114, 116}, {}, kShift | kCtrl,
       {rt::kKeyLeftShift, rt::kKeyLeftCtrl}},
      {"another kind in the mask keeps nothing", {114}, {}, kAlt, {}},
      {"Insert is no modifier", {108}, {}, 0, {rt::kKeyInsert, rt::kStateInsertOn}},
  };
  platform::scripted_backend& os = scripted();
  for (const focus_case& c : cases) {
    rt::keyboard_reset();
    for (int vk : {platform::kVkLShift, platform::kVkRShift, platform::kVkLControl,
                   platform::kVkRControl, platform::kVkLMenu, platform::kVkRMenu}) {
      os.set_key_state(vk, 0);
    }
    for (int n : c.pressed) rt::key_down_event(rt::glut_special_to_key(n));
    for (int vk : c.still_down) os.set_key_state(vk, kHeld);
    rt::keyboard_focus_changed(c.modifiers);
    EXPECT_EQ(held_codes(), c.held) << c.name;
  }
  // Scroll Lock held when the focus went: its key goes, its toggled state stays.
  rt::keyboard_reset();
  rt::key_down_event(rt::kKeyScrollLock);
  ASSERT_EQ(held_codes(), (std::vector<int32_t>{rt::kKeyScrollLock, rt::kStateScrollLockOn}));
  rt::keyboard_focus_changed(kShift | kCtrl | kAlt);
  EXPECT_EQ(held_codes(), std::vector<int32_t>{rt::kStateScrollLockOn});
  // After the drop, letters are plain again.
  rt::keyboard_reset();
  rt::key_down_event(rt::kKeyLeftAlt);
  rt::keyboard_focus_changed(0);
  rt::key_down_event('a');
  EXPECT_EQ(drain(), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace xytest
