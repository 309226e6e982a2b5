// Keys typed into the real window through the X server arrive in the key ring as the pairs
// the keyboard makes of them: through the window library's callbacks (letters, function and
// cursor keys, Delete) and through the second connection (Pause, Ctrl+Break).
#include <X11/keysym.h>

#include "tests/window/window_testing.h"

namespace xytest {
namespace {

class WindowKeysTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    drain();
  }

  // Every pair waiting in the ring, as the reader hands them out.
  static std::vector<std::string> drain() {
    std::vector<std::string> pairs;
    for (;;) {
      rt::rt_string* s = rt::inkey_text();
      if (s->len == 0) return pairs;
      pairs.push_back(text_of(s));
    }
  }

  // Collects pairs until `count` have come (or the wait ends).
  static std::vector<std::string> collect(size_t count) {
    std::vector<std::string> got;
    wait_until([&] {
      for (const std::string& p : drain()) got.push_back(p);
      return got.size() >= count;
    });
    return got;
  }
};

std::string pair(int character, int scan) {
  return character != 0 ? std::string(1, static_cast<char>(character))
                        : std::string{'\0', static_cast<char>(scan)};
}

TEST_F(WindowKeysTest, TypedKeysArriveAsTheirPairs) {
  struct key_case {
    const char* name;
    KeySym key;
    std::initializer_list<KeySym> held;
    std::string pair;
  };
  const key_case cases[] = {
      {"a", XK_a, {}, pair('a', 0)},
      {"Shift+b", XK_b, {XK_Shift_L}, pair('B', 0)},
      {"Ctrl+a", XK_a, {XK_Control_L}, pair(1, 0)},
      {"Alt+a", XK_a, {XK_Alt_L}, pair(0, 0x1E)},
      {"digit 7", XK_7, {}, pair('7', 0)},
      {"F1", XK_F1, {}, pair(0, 59)},
      {"Shift+F1", XK_F1, {XK_Shift_L}, pair(0, 84)},
      {"F12", XK_F12, {}, pair(0, 0x86)},
      {"Up", XK_Up, {}, pair(0, 72)},
      {"Down", XK_Down, {}, pair(0, 80)},
      {"Left", XK_Left, {}, pair(0, 75)},
      {"Right", XK_Right, {}, pair(0, 77)},
      {"Home", XK_Home, {}, pair(0, 71)},
      {"Page Down", XK_Next, {}, pair(0, 81)},
      {"Delete", XK_Delete, {}, pair(0, 83)},
      {"Enter", XK_Return, {}, pair(13, 0)},
      {"Backspace", XK_BackSpace, {}, pair(8, 0)},
      {"Esc", XK_Escape, {}, pair(27, 0)},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.name);
    type(c.key, c.held);
    const std::vector<std::string> got = collect(1);
    ASSERT_EQ(got.size(), 1u) << "the key left nothing, or more than one pair";
    EXPECT_EQ(got[0], c.pair);
  }
  // Modifiers alone and every release queue nothing.
  type(XK_Shift_L);
  type(XK_Control_R);
  ASSERT_TRUE(wait_redraw_ticks(4));
  EXPECT_TRUE(drain().empty());
}

TEST_F(WindowKeysTest, PauseHoldsTheProgramUntilTheNextKeyWhichIsConsumed) {
  rt::suspend_flag.store(0);
  type(XK_Pause);
  ASSERT_TRUE(wait_until([] { return (rt::suspend_flag.load() & 1) != 0; }))
      << "Pause never reached the keyboard";
  EXPECT_NE(rt::event_flag.load(), 0);
  type(XK_x);
  ASSERT_TRUE(wait_until([] { return (rt::suspend_flag.load() & 1) == 0; }));
  type(XK_y);
  EXPECT_EQ(collect(1), std::vector<std::string>{pair('y', 0)}) << "the key after Pause leaked";
  EXPECT_FALSE(rt::key_held(rt::kKeyPause)) << "Pause's release was not reported";
  rt::event_flag.store(0);
}

TEST_F(WindowKeysTest, CtrlBreakIsTheStopChordAndQueuesNothing) {
  rt::program_ended.store(0);
  type(XK_Pause, {XK_Control_L});
  EXPECT_TRUE(wait_until([] { return rt::program_ended.load() != 0; }))
      << "Ctrl+Break never reached the keyboard";
  ASSERT_TRUE(wait_redraw_ticks(2));
  EXPECT_TRUE(drain().empty());
  EXPECT_FALSE(rt::key_held(rt::kKeyBreak)) << "Break's release was not reported";
  rt::program_ended.store(0);
}

TEST_F(WindowKeysTest, AHeldKeyRepeatsIntoTheRingAndIsHeldOnce) {
  probe_.focus(window_);
  ASSERT_TRUE(probe_.key_down(XK_z));
  ASSERT_TRUE(wait_until([] { return rt::key_held('z'); }));
  // The X server repeats a held key; every repeat is one more pair.
  const std::vector<std::string> got = collect(3);
  ASSERT_TRUE(probe_.key_up(XK_z));
  EXPECT_GE(got.size(), 3u);
  for (const std::string& p : got) EXPECT_EQ(p, pair('z', 0));
  EXPECT_TRUE(wait_until([] { return !rt::key_held('z'); }));
  drain();
}

}  // namespace
}  // namespace xytest
