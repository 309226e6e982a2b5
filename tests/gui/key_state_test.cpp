// Key state read from the X server: lock toggles flip with the lock keys and with any other
// change of the keyboard's locked modifiers, the held bit follows each modifier key and
// tells left from right.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>

#include "platform/platform.h"
#include "tests/gui/x11_harness.h"
#include "window/window_system.h"

namespace {


bool toggled(int vk) { return (window::window_system_key_state(vk) & 0x0001) != 0; }
bool held(int vk) { return (window::window_system_key_state(vk) & 0x8000) != 0; }

class KeyStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe_.ok()) << "these tests need an X display (run them under xvfb-run)";
  }
  xytest::x11_probe probe_;
};

TEST_F(KeyStateTest, LockKeysToggleBitZero) {
  struct lock_case {
    KeySym key;
    int vk;
  };
  for (const lock_case& c : {lock_case{XK_Caps_Lock, platform::kVkCapital},
                             lock_case{XK_Num_Lock, platform::kVkNumLock}}) {
    SCOPED_TRACE(XKeysymToString(c.key));
    const bool before = toggled(c.vk);
    ASSERT_TRUE(probe_.tap(c.key));
    EXPECT_NE(toggled(c.vk), before);
    ASSERT_TRUE(probe_.tap(c.key));
    EXPECT_EQ(toggled(c.vk), before);
    EXPECT_FALSE(held(c.vk)) << "released, yet held";
  }
}

// The toggles are kept from the keyboard's state changes, whatever made them: another
// client locking and unlocking a modifier is seen by the very next question, as is a query
// with no change in between.
TEST_F(KeyStateTest, ToggleLockedByAnotherClientIsSeenAtOnce) {
  struct lock_case {
    const char* name;
    int vk;
    unsigned mask;
  };
  const lock_case cases[] = {
      {"Caps Lock", platform::kVkCapital, LockMask},
      {"Num Lock", platform::kVkNumLock, XkbKeysymToModifiers(probe_.display(), XK_Num_Lock)},
  };
  for (const lock_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.mask, 0u);
    const bool before = toggled(c.vk);
    for (bool on : {!before, !before, before}) {
      ASSERT_TRUE(XkbLockModifiers(probe_.display(), XkbUseCoreKbd, c.mask, on ? c.mask : 0));
      XSync(probe_.display(), False);
      EXPECT_EQ(toggled(c.vk), on);
    }
  }
}

TEST_F(KeyStateTest, HeldModifiersSetBitFifteenForTheirSideOnly) {
  struct held_case {
    KeySym key;
    int vk;
    int other_side;
  };
  const held_case cases[] = {
      {XK_Shift_L, platform::kVkLShift, platform::kVkRShift},
      {XK_Shift_R, platform::kVkRShift, platform::kVkLShift},
      {XK_Control_L, platform::kVkLControl, platform::kVkRControl},
      {XK_Control_R, platform::kVkRControl, platform::kVkLControl},
      {XK_Alt_L, platform::kVkLMenu, platform::kVkRMenu},
  };
  for (const held_case& c : cases) {
    SCOPED_TRACE(XKeysymToString(c.key));
    EXPECT_FALSE(held(c.vk));
    ASSERT_TRUE(probe_.key_down(c.key));
    EXPECT_TRUE(held(c.vk));
    EXPECT_FALSE(held(c.other_side));
    EXPECT_EQ(window::window_system_key_state(c.vk) & 0x0001, 0) << "a modifier has no toggle";
    ASSERT_TRUE(probe_.key_up(c.key));
    EXPECT_FALSE(held(c.vk));
  }
}

TEST_F(KeyStateTest, HeldLockKeyShowsBothBits) {
  const bool before = toggled(platform::kVkCapital);
  ASSERT_TRUE(probe_.key_down(XK_Caps_Lock));
  const int16_t state = window::window_system_key_state(platform::kVkCapital);
  ASSERT_TRUE(probe_.key_up(XK_Caps_Lock));
  EXPECT_NE(state & 0x8000, 0);
  EXPECT_NE((state & 0x0001) != 0, before);
  ASSERT_TRUE(probe_.tap(XK_Caps_Lock));  // back to how it was
  EXPECT_EQ(toggled(platform::kVkCapital), before);
}

TEST_F(KeyStateTest, UnknownVirtualKeyIsZero) {
  ASSERT_TRUE(probe_.key_down(XK_Shift_L));
  EXPECT_EQ(window::window_system_key_state(0x41), 0);  // 'A': not a key the window reports
  ASSERT_TRUE(probe_.key_up(XK_Shift_L));
}

}  // namespace
