// Keys typed into the real window through the X server arrive in the key ring as the pairs
// the keyboard makes of them: through the window library's callbacks (letters, function and
// cursor keys, Delete, Num Lock) and through the second connection (Pause, Ctrl+Break,
// Scroll Lock); the chords work however quickly they are typed, and a modifier let go in
// another window no longer counts once the focus is back.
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

  // Focuses the window, holds `modifier`, taps `key` and lets `modifier` go, with `gap`
  // between the steps (none: the four events reach the server at once).
  void chord(KeySym modifier, KeySym key, std::chrono::milliseconds gap) {
    probe_.focus(window_);
    ASSERT_TRUE(probe_.key_down(modifier));
    std::this_thread::sleep_for(gap);
    ASSERT_TRUE(probe_.key_down(key));
    std::this_thread::sleep_for(gap);
    ASSERT_TRUE(probe_.key_up(key));
    std::this_thread::sleep_for(gap);
    ASSERT_TRUE(probe_.key_up(modifier));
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

// Scroll Lock comes through the second connection, read apart from the library's reports of
// Ctrl: a quick chord is over, Ctrl's release reported, before the listener reads it.
TEST_F(WindowKeysTest, CtrlScrollLockIsTheStopChordHoweverQuicklyItIsTyped) {
  for (const auto gap : {0ms, 100ms}) {
    SCOPED_TRACE(gap.count() == 0 ? "quick" : "slow");
    rt::program_ended.store(0);
    chord(XK_Control_L, XK_Scroll_Lock, gap);
    EXPECT_TRUE(wait_until([] { return rt::program_ended.load() != 0; }))
        << "Ctrl+Scroll Lock never stopped the program";
    EXPECT_TRUE(wait_until([] { return !rt::key_held(rt::kKeyScrollLock); }))
        << "Scroll Lock's release was not reported";
  }
  // Scroll Lock alone stops nothing and queues nothing; four presses in all leave its
  // toggle as it was.
  rt::program_ended.store(0);
  type(XK_Scroll_Lock);
  type(XK_Scroll_Lock);
  ASSERT_TRUE(wait_redraw_ticks(4));
  EXPECT_EQ(rt::program_ended.load(), 0);
  EXPECT_TRUE(drain().empty());
}

// Num Lock comes through the library's callbacks in order with Ctrl and with the key after
// it: every chord pauses, whether the toggle goes on or off, and a key typed straight after
// the chord is the one that ends the pause.
TEST_F(WindowKeysTest, EveryCtrlNumLockChordPausesAndTheNextKeyIsConsumed) {
  const bool num_lock_before = probe_.num_lock();
  rt::suspend_flag.store(0);
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE("chord " + std::to_string(i));
    const bool slow = i % 2 == 0;
    chord(XK_Control_L, XK_Num_Lock, slow ? 100ms : 0ms);
    if (slow) {
      ASSERT_TRUE(wait_until([] { return (rt::suspend_flag.load() & 1) != 0; }))
          << "Ctrl+Num Lock did not pause";
    }
    type(XK_x);
    ASSERT_TRUE(wait_until([] { return (rt::suspend_flag.load() & 1) == 0; }));
  }
  type(XK_y);
  EXPECT_EQ(collect(1), std::vector<std::string>{pair('y', 0)})
      << "a key after a chord was queued: that chord did not pause";
  rt::event_flag.store(0);
  probe_.set_num_lock(num_lock_before);
}

// Shift, Ctrl or Alt held when the focus goes: its release goes to the other window. Back in
// the window, typed letters are plain and Enter ends the line, whether the window's thread
// saw each step on its own (slow) or all of them in one go.
TEST_F(WindowKeysTest, AModifierLetGoInAnotherWindowNoLongerCountsOnceTheFocusIsBack) {
  const Window other = probe_.open_other_window();
  ASSERT_NE(other, 0u) << "no other window to move the focus to";
  struct stuck_case {
    const char* name;
    KeySym key;
    int32_t code;
    std::chrono::milliseconds gap;
  };
  const stuck_case cases[] = {
      {"Alt", XK_Alt_L, rt::kKeyLeftAlt, 100ms},
      {"Ctrl", XK_Control_L, rt::kKeyLeftCtrl, 100ms},
      {"right Shift", XK_Shift_R, rt::kKeyRightShift, 100ms},
      {"Alt, all at once", XK_Alt_L, rt::kKeyLeftAlt, 0ms},
      {"Ctrl, all at once", XK_Control_L, rt::kKeyLeftCtrl, 0ms},
  };
  for (const stuck_case& c : cases) {
    SCOPED_TRACE(c.name);
    probe_.focus(window_);
    ASSERT_TRUE(probe_.key_down(c.key));
    if (c.gap > 0ms) {
      ASSERT_TRUE(wait_until([&] { return rt::key_held(c.code); }));
    }
    probe_.focus(other);
    std::this_thread::sleep_for(c.gap);
    ASSERT_TRUE(probe_.key_up(c.key));
    std::this_thread::sleep_for(c.gap);
    probe_.focus(window_);
    ASSERT_TRUE(probe_.type("ab\r"));
    EXPECT_EQ(collect(3), (std::vector<std::string>{pair('a', 0), pair('b', 0), pair(13, 0)}));
    EXPECT_FALSE(rt::key_held(c.code));
  }
  // Alt+a typed the moment the focus is back: the key state is read once Alt is let go
  // again, but the a was typed with Alt.
  for (int i = 0; i < 5; ++i) {
    probe_.focus(other);
    probe_.focus(window_);
    ASSERT_TRUE(probe_.key_down(XK_Alt_L));
    ASSERT_TRUE(probe_.tap(XK_a));
    ASSERT_TRUE(probe_.key_up(XK_Alt_L));
    EXPECT_EQ(collect(1), std::vector<std::string>{pair(0, 0x1E)}) << "Alt+a " << i + 1;
  }
  // A modifier still down when the focus comes back stays held (Alt+Tab there and back),
  // and its release in the window is reported as ever.
  probe_.focus(window_);
  ASSERT_TRUE(probe_.key_down(XK_Alt_L));
  ASSERT_TRUE(wait_until([] { return rt::key_held(rt::kKeyLeftAlt); }));
  probe_.focus(other);
  ASSERT_TRUE(wait_redraw_ticks(4));
  probe_.focus(window_);
  ASSERT_TRUE(wait_redraw_ticks(4));
  EXPECT_TRUE(rt::key_held(rt::kKeyLeftAlt));
  ASSERT_TRUE(probe_.tap(XK_a));
  EXPECT_EQ(collect(1), std::vector<std::string>{pair(0, 0x1E)});
  ASSERT_TRUE(probe_.key_up(XK_Alt_L));
  EXPECT_TRUE(wait_until([] { return !rt::key_held(rt::kKeyLeftAlt); }));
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
