// The keyboard state read from the platform's key state: at start-up and by the lock-key
// watch.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "runtime/frame/emulated_memory.h"
#include "runtime/frame/flags.h"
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

}  // namespace
}  // namespace xytest
