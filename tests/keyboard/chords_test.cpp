// The chords key_down_event acts on before translating: stop, pause and full screen.
#include <gtest/gtest.h>

#include "runtime/base/flags.h"
#include "tests/keyboard/keyboard_fixture.h"

namespace xytest {
namespace {

struct stop_case {
  const char* name;
  std::vector<int> mods;
  key_report key;
  int32_t claimed_bit;  // the exit_request bit when the program claims exits
};

const stop_case kStops[] = {
    {"Break", {}, raw(rt::kKeyBreak), 2},
    {"Ctrl+Scroll Lock", {kGlutLeftCtrl}, raw(rt::kKeyScrollLock), 2},
    {"Alt+F4", {kGlutLeftAlt}, spc(4), 1},
    {"right Alt+F4", {kGlutLeftAlt + 1}, spc(4), 1},
};

TEST_F(keyboard_test, stop_chords_end_the_program_and_queue_nothing) {
  for (const stop_case& c : kStops) {
    rt::flags_reset();
    chord(c.mods, c.key);
    EXPECT_EQ(rt::program_ended.load(), 1) << c.name;
    EXPECT_EQ(rt::exit_request.load(), 0) << c.name;
    EXPECT_TRUE(drain().empty()) << c.name;

    rt::flags_reset();
    rt::exit_claimed.store(1);
    chord(c.mods, c.key);
    EXPECT_EQ(rt::program_ended.load(), 0) << c.name << " while exits are claimed";
    EXPECT_EQ(rt::exit_request.load(), c.claimed_bit) << c.name << " while exits are claimed";
  }
  // Neither part of a chord alone stops anything.
  rt::flags_reset();
  chord({}, spc(4));
  chord({kGlutLeftShift}, raw(rt::kKeyScrollLock));
  EXPECT_EQ(rt::program_ended.load(), 0);
  EXPECT_EQ(drain(), std::vector<std::string>{bytes({0, 0x3E})});
}

TEST_F(keyboard_test, pause_holds_until_the_next_key_which_is_consumed) {
  for (const auto& [mods, key] : {std::pair{std::vector<int>{}, raw(rt::kKeyPause)},
                                  std::pair{std::vector<int>{kGlutLeftCtrl},
                                            raw(rt::kKeyNumLock)}}) {
    rt::flags_reset();
    chord(mods, key);
    EXPECT_EQ(rt::suspend_flag.load() & 1, 1);
    EXPECT_EQ(rt::event_flag.load(), 1);
    // A release does not end the pause; the next press does, and is not queued.
    up(chr('a'));
    EXPECT_EQ(rt::suspend_flag.load() & 1, 1);
    chord({}, chr('a'));
    EXPECT_EQ(rt::suspend_flag.load() & 1, 0);
    EXPECT_TRUE(drain().empty());
    chord({}, chr('b'));
    EXPECT_EQ(drain(), std::vector<std::string>{"b"});
  }
  // Only bit 0 belongs to the pause: other bits survive its end.
  rt::flags_reset();
  rt::suspend_flag.store(4);
  chord({}, raw(rt::kKeyPause));
  chord({}, chr('a'));
  EXPECT_EQ(rt::suspend_flag.load(), 4);
}

// The window reports Num Lock (special key 109) on every press and nothing for its release:
// each press with Ctrl pauses, whichever way the toggle goes, and the next key is consumed.
TEST_F(keyboard_test, every_ctrl_num_lock_press_pauses) {
  for (int press = 1; press <= 5; ++press) {
    chord({kGlutLeftCtrl}, spc(109));
    EXPECT_EQ(rt::suspend_flag.load() & 1, 1) << "press " << press;
    chord({}, chr('x'));
    EXPECT_EQ(rt::suspend_flag.load() & 1, 0) << "press " << press;
  }
  EXPECT_TRUE(drain().empty()) << "a key that ended a pause was queued";
  // Without Ctrl, Num Lock only ends a pause.
  chord({}, spc(109));
  EXPECT_EQ(rt::suspend_flag.load() & 1, 0);
  chord({}, raw(rt::kKeyPause));
  chord({}, spc(109));
  EXPECT_EQ(rt::suspend_flag.load() & 1, 0);
  chord({}, chr('y'));
  EXPECT_EQ(drain(), std::vector<std::string>{"y"});
}

// A report that carries its own Ctrl state: the chords follow that state, not held_keys,
// and held_keys keeps what it had.
TEST_F(keyboard_test, a_report_with_its_own_ctrl_state_decides_the_chord_by_it) {
  struct ctrl_case {
    const char* name;
    bool ctrl_in_held_keys;
    bool ctrl_in_report;
    int32_t code;
    int ended;   // program_ended afterwards
    int paused;  // suspend_flag bit 0 afterwards
  };
  const ctrl_case cases[] = {
      {"Ctrl+Scroll Lock, Ctrl already let go in held_keys", false, true, rt::kKeyScrollLock, 1,
       0},
      {"Scroll Lock, Ctrl still in held_keys", true, false, rt::kKeyScrollLock, 0, 0},
      {"Ctrl+Scroll Lock, both agree", true, true, rt::kKeyScrollLock, 1, 0},
      {"Ctrl+Num Lock, Ctrl not yet in held_keys", false, true, rt::kKeyNumLock, 0, 1},
      {"Num Lock, Ctrl still in held_keys", true, false, rt::kKeyNumLock, 0, 0},
      {"Break", false, false, rt::kKeyBreak, 1, 0},
      {"Pause", true, false, rt::kKeyPause, 0, 1},
  };
  for (const ctrl_case& c : cases) {
    rt::flags_reset();
    rt::keyboard_reset();
    if (c.ctrl_in_held_keys) down(spc(kGlutLeftCtrl));
    rt::key_down_event_ctrl(c.code, c.ctrl_in_report);
    EXPECT_EQ(rt::program_ended.load(), c.ended) << c.name;
    EXPECT_EQ(rt::suspend_flag.load() & 1, c.paused) << c.name;
    EXPECT_EQ(rt::key_held(rt::kKeyLeftCtrl), c.ctrl_in_held_keys) << c.name;
    EXPECT_TRUE(rt::key_held(c.code)) << c.name;
    if (c.ctrl_in_held_keys) up(spc(kGlutLeftCtrl));
  }
  // Translation follows the report's Ctrl too: Ctrl+Left without Ctrl in held_keys.
  rt::flags_reset();
  rt::keyboard_reset();
  rt::key_down_event_ctrl(rt::kKeyLeft, true);
  EXPECT_EQ(drain(), std::vector<std::string>{bytes({0, 0x73})});
}

// Alt+Enter, with the window carrying each request out before the next press or not.
TEST_F(keyboard_test, alt_enter_steps_the_full_screen_cycle) {
  struct step {
    int32_t request;    // full_screen_request after the press
    int32_t smoothing;  // the smoothing choice after the press
  };
  const step carried_out[] = {{1, 0}, {-1, 1}, {2, 0}, {-1, 1}, {0, 0}, {1, 0}};
  for (const step& s : carried_out) {
    rt::graphics_full_redraw.store(0);
    chord({kGlutLeftAlt}, chr(13));
    EXPECT_EQ(rt::full_screen_request.load(), s.request);
    EXPECT_EQ(rt::full_screen_smoothing.load(), s.smoothing);
    EXPECT_EQ(rt::graphics_full_redraw.load(), 1);
    if (s.request != rt::kFullScreenNone) rt::full_screen_state.store(s.request);
    rt::full_screen_request.store(rt::kFullScreenNone);
  }
  EXPECT_TRUE(drain().empty());

  // Presses the window has not carried out yet step on from the pending request; a step
  // back to the state shown withdraws the request.
  rt::full_screen_reset();
  const step pending[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {-1, 0}, {1, 0}};
  for (const step& s : pending) {
    chord({kGlutLeftAlt}, chr(13));
    EXPECT_EQ(rt::full_screen_request.load(), s.request);
    EXPECT_EQ(rt::full_screen_smoothing.load(), s.smoothing);
  }
  EXPECT_EQ(rt::full_screen_state.load(), rt::kFullScreenWindowed);
}

TEST_F(keyboard_test, windowed_counts_as_the_first_stop_whatever_its_smoothing) {
  rt::full_screen_smoothing.store(1);
  chord({kGlutLeftAlt}, chr(13));
  EXPECT_EQ(rt::full_screen_request.load(), rt::kFullScreenStretched);
  EXPECT_EQ(rt::full_screen_smoothing.load(), 0);
}

}  // namespace
}  // namespace xytest
