// The real xyraster as a user runs it: started with drive D: mapped to a temporary folder,
// the answers typed into its window through XTEST, the output files compared byte for byte,
// and the ways a run ends: a key at the closing prompt, the close button in the middle of a
// long run, Ctrl+Break, Ctrl+Scroll Lock, and the close button while the closing prompt
// shows. Every one ends with status 0. Ctrl+Num Lock pauses the run until the next key,
// which is consumed; a modifier let go in another window does not spoil the answers typed
// once the focus is back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/display/frame_picture.h"
#include "tests/gui/long_run.h"
#include "tests/gui/x11_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/worked_example.h"

extern char** environ;

namespace {

using xytest::wait_for;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr auto kGenerousLimit = 60s;  // a loaded two-core machine starting a GL program
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kRows = 25;
constexpr char kTitle[] = "Untitled";
// "Enter disk letter for the system data (e.g., C)?": the first question up to its mark.
constexpr int kFirstQuestionLength = 48;

// The running program; killed and reaped if the test gives up on it.
class program {
 public:
  program() {
    char path[] = XY_PROGRAM;
    char* argv[] = {path, nullptr};
    if (posix_spawn(&pid_, path, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  program(const program&) = delete;
  program& operator=(const program&) = delete;

  bool started() const { return pid_ > 0; }
  bool ended() {
    int s = 0;
    if (!status_ && waitpid(pid_, &s, WNOHANG) == pid_) status_ = s;
    return status_.has_value();
  }
  // The exit status, or -1 when it did not exit normally (or has not ended).
  int exit_status() const {
    return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class ToolWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe_.ok()) << "this test needs an X display (run it under xvfb-run)";
    ASSERT_EQ(probe_.wait_for_window(kTitle, 0ms), 0u) << "another window titled Untitled";
    drives_.map('d', folder_.path());
  }

  // On failure the last screenshot is left as a PNG beside the test program.
  void TearDown() override {
    if (!HasFailure() || shot_.pixels.empty()) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto file = xytest::save_frame_picture(
        std::string(info->test_suite_name()) + "." + info->name(), shot_.pixels.data(), shot_.width, shot_.height);
    std::printf("what the window showed: %s\n", file.c_str());
  }

  // Starts the program and waits for its window; focused, ready for typing.
  bool start(program& p) {
    if (!p.started()) return false;
    window_ = probe_.wait_for_window(kTitle, kGenerousLimit);
    if (!window_) return false;
    probe_.focus(window_);
    return true;
  }

  bool type(const std::string& text) { return probe_.type(text); }

  // The window's pixels now; kept for the failure picture.
  bool take_screenshot() {
    shot_ = probe_.screenshot_of(window_);
    return !shot_.pixels.empty();
  }

  // How many cells of text row `row` (1-based) lie up to its last lit pixel: the length of
  // the row's text with trailing spaces cut, as drawn (light glyphs on black).
  int drawn_length(int row) const {
    int last = 0;
    for (int y = (row - 1) * kCellHeight; y < row * kCellHeight && y < shot_.height; ++y) {
      for (int x = 0; x < shot_.width; ++x) {
        if (shot_.at(x, y) != 0) {
          last = std::max(last, x / kCellWidth + 1);
        }
      }
    }
    return last;
  }

  // The closing prompt is drawn: 25 cells on the last row (the cursor may blink after them).
  bool prompt_drawn() {
    if (!take_screenshot() || shot_.width != 640 || shot_.height != 400) return false;
    const int last = drawn_length(kRows);
    return last == 25 || last == 26;
  }

  // Presses keys at the closing prompt until the program has ended (a key that comes while
  // the prompt is still discarding earlier keys does not count).
  bool end_with_key(program& p) {
    return wait_for([&] {
      if (p.ended()) return true;
      probe_.tap(XK_space);
      return wait_for([&] { return p.ended(); }, 300ms);
    });
  }

  // The first question and its "? " are drawn on row 2: the program waits for the answer.
  bool first_question_drawn() {
    return take_screenshot() && drawn_length(2) >= kFirstQuestionLength;
  }

  void copy_example() { xytest::copy_worked_example(folder_); }

  // Every output of the worked example in D:\wells is as examples/expected has it.
  bool example_outputs_complete() {
    return xytest::worked_example_outputs_differing(folder_).empty();
  }

  // Types the worked example's answers and checks that they arrived as typed: the outputs
  // and the answers as the dialogue shows them. Then ends the run with a key.
  void answer_worked_example(program& p) {
    ASSERT_TRUE(type("D\rwells\rList\r"));
    ASSERT_TRUE(wait_for([&] { return example_outputs_complete(); }))
        << "the outputs never matched examples/expected";
    ASSERT_TRUE(wait_for([&] { return prompt_drawn(); })) << "no closing prompt on row 25";
    EXPECT_EQ(drawn_length(2), kFirstQuestionLength + 2) << "the disk letter answer";
    EXPECT_EQ(drawn_length(7), 7) << "the folder answer";
    EXPECT_EQ(drawn_length(12), 6) << "the list answer";
    ASSERT_TRUE(end_with_key(p)) << "a key at the closing prompt did not end the program";
    EXPECT_EQ(p.exit_status(), 0);
  }

  // Holds `modifier`, taps `key` and lets `modifier` go, with `gap` between the steps (none:
  // the four events reach the server at once).
  void chord(KeySym modifier, KeySym key, std::chrono::milliseconds gap) {
    ASSERT_TRUE(probe_.key_down(modifier));
    std::this_thread::sleep_for(gap);
    ASSERT_TRUE(probe_.tap(key));
    std::this_thread::sleep_for(gap);
    ASSERT_TRUE(probe_.key_up(modifier));
  }

  // The window that has the keyboard.
  Window focused() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(probe_.display(), &w, &revert);
    return w;
  }

  // The output of the long run (D:\long) so far.
  std::string long_output() const { return folder_.read("long/LongB.CSV").value_or(""); }

  // Starts a long run, calls `stop` once ten lines are written, and checks that the program
  // ended with status 0 leaving only whole lines, fewer than the full run.
  void stop_long_run(const char* how, const std::function<void()>& stop) {
    constexpr int kValues = 500000;
    xytest::write_long_run(folder_, "long", kValues);
    program p;
    ASSERT_TRUE(start(p));
    ASSERT_TRUE(type("D\rlong\rList\r"));
    ASSERT_TRUE(wait_for([&] { return long_output().size() >= 10 * xytest::kLongLineSize; }))
        << "the run never got going";
    stop();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return p.ended(); })) << "still running after " << how;
    EXPECT_EQ(p.exit_status(), 0);
    const std::string written = long_output();
    EXPECT_TRUE(xytest::whole_long_lines(written)) << "a line was cut short: " << written.size() << " bytes";
    EXPECT_LT(written.size(), static_cast<size_t>(kValues) * xytest::kLongLineSize)
        << "the run finished before " << how;
  }

  xytest::x11_probe probe_;
  xytest::temp_dir folder_;
  xytest::drive_config drives_;
  Window window_ = 0;
  xytest::screenshot shot_;
};

TEST_F(ToolWindow, TheWorkedExampleTypedIntoTheWindowGivesItsOutputsAndEndsWithAKey) {
  copy_example();
  program p;
  ASSERT_TRUE(start(p)) << "the window never appeared";
  // All three answers fit in the key buffer, so they can be typed at once.
  ASSERT_TRUE(type("D\rwells\rList\r"));
  ASSERT_TRUE(wait_for([&] { return example_outputs_complete(); }))
      << "the outputs never matched examples/expected";
  ASSERT_TRUE(wait_for([&] { return prompt_drawn(); })) << "no closing prompt on row 25";
  // The dialogue and the ten result lines stand above it, each row as long as its text.
  static_assert(xytest::kWorkedExampleRows == kRows - 1);
  for (int row = 1; row <= kRows - 1; ++row) {
    EXPECT_EQ(drawn_length(row), static_cast<int>(xytest::kWorkedExamplePage[row - 1].size()))
        << "row " << row;
  }
  // A copy of the screen for the README, in the build tree beside the test program.
  xytest::save_frame_picture("worked-example", shot_.pixels.data(), shot_.width, shot_.height);

  ASSERT_TRUE(end_with_key(p)) << "a key at the closing prompt did not end the program";
  EXPECT_EQ(p.exit_status(), 0);
}

TEST_F(ToolWindow, TheCloseButtonMidRunEndsWithStatusZeroAndEveryLineWrittenSoFar) {
  stop_long_run("the close request", [&] { probe_.request_close(window_); });
}

TEST_F(ToolWindow, CtrlBreakMidRunEndsWithStatusZeroAndEveryLineWrittenSoFar) {
  stop_long_run("Ctrl+Break", [&] {
    ASSERT_TRUE(probe_.key_down(XK_Control_L));
    ASSERT_TRUE(probe_.tap(XK_Pause));
    probe_.key_up(XK_Control_L);
  });
}

TEST_F(ToolWindow, CtrlScrollLockMidRunEndsWithStatusZeroAndEveryLineWrittenSoFar) {
  stop_long_run("Ctrl+Scroll Lock", [&] { chord(XK_Control_L, XK_Scroll_Lock, 0ms); });
  probe_.tap(XK_Scroll_Lock);  // its toggle back as it was
}

// Scroll Lock comes on a connection of its own, read apart from the window library's Ctrl:
// a chord typed at once is over before it is read, and still ends the run.
TEST_F(ToolWindow, CtrlScrollLockAtTheFirstQuestionEndsTheRunWithinASecond) {
  for (const auto gap : {0ms, 100ms}) {
    SCOPED_TRACE(gap.count() == 0 ? "quick chord" : "slow chord");
    program p;
    ASSERT_TRUE(start(p)) << "the window never appeared";
    ASSERT_TRUE(wait_for([&] { return first_question_drawn(); })) << "no first question";
    chord(XK_Control_L, XK_Scroll_Lock, gap);
    const auto chorded = clock_type::now();
    ASSERT_TRUE(wait_for([&] { return p.ended(); })) << "still running after Ctrl+Scroll Lock";
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - chorded);
    EXPECT_EQ(p.exit_status(), 0);
    EXPECT_LT(took, 1000ms);
    probe_.tap(XK_Scroll_Lock);  // its toggle back as it was
    ASSERT_TRUE(wait_for([&] { return probe_.wait_for_window(kTitle, 0ms) == 0; }));
  }
}

// Five chords, quick and slow by turns, each followed at once by an x: were a chord not a
// pause, its x would stand in the disk letter answer and the run would look for drive XD.
TEST_F(ToolWindow, EveryCtrlNumLockChordPausesAndTheKeyAfterItIsConsumed) {
  copy_example();
  const bool num_lock_before = probe_.num_lock();
  program p;
  ASSERT_TRUE(start(p)) << "the window never appeared";
  ASSERT_TRUE(wait_for([&] { return first_question_drawn(); })) << "no first question";
  for (int i = 1; i <= 5; ++i) {
    chord(XK_Control_L, XK_Num_Lock, i % 2 == 0 ? 100ms : 0ms);
    ASSERT_TRUE(probe_.tap(XK_x));
  }
  answer_worked_example(p);
  probe_.set_num_lock(num_lock_before);
}

// The pause holds the run itself: no line is written until the next key.
TEST_F(ToolWindow, CtrlNumLockMidRunHoldsTheRunUntilTheNextKey) {
  const bool num_lock_before = probe_.num_lock();
  xytest::write_long_run(folder_, "long", 500000);
  program p;
  ASSERT_TRUE(start(p));
  ASSERT_TRUE(type("D\rlong\rList\r"));
  ASSERT_TRUE(wait_for([&] { return long_output().size() >= 10 * xytest::kLongLineSize; }))
      << "the run never got going";
  chord(XK_Control_L, XK_Num_Lock, 0ms);
  // The run comes to its next statement boundary, then nothing more is written.
  std::this_thread::sleep_for(300ms);
  const size_t paused_at = long_output().size();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(long_output().size(), paused_at) << "the run went on writing while paused";
  ASSERT_TRUE(probe_.tap(XK_x));
  EXPECT_TRUE(wait_for([&] { return long_output().size() > paused_at; }))
      << "the key after the pause did not let the run go on";
  probe_.request_close(window_);
  ASSERT_TRUE(wait_for([&] { return p.ended(); })) << "still running after the close request";
  EXPECT_EQ(p.exit_status(), 0);
  probe_.set_num_lock(num_lock_before);
}

// Alt or Ctrl held when the focus goes to another window and let go there: its release never
// reaches the window. Back in the window, the answers are typed as ever.
TEST_F(ToolWindow, AModifierLetGoInAnotherWindowDoesNotSpoilTheAnswers) {
  const Window other = probe_.open_other_window();
  ASSERT_NE(other, 0u) << "no other window to move the focus to";
  for (const KeySym modifier : {XK_Alt_L, XK_Control_L}) {
    SCOPED_TRACE(XKeysymToString(modifier));
    copy_example();
    program p;
    ASSERT_TRUE(start(p)) << "the window never appeared";
    ASSERT_TRUE(wait_for([&] { return first_question_drawn(); })) << "no first question";
    ASSERT_TRUE(probe_.let_go_in_other_window(modifier, other));
    probe_.focus(window_);
    answer_worked_example(p);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return probe_.wait_for_window(kTitle, 0ms) == 0; }));
  }
}

TEST_F(ToolWindow, TheCloseButtonAtTheClosingPromptEndsTheProcessAtOnce) {
  copy_example();
  program p;
  ASSERT_TRUE(start(p));
  ASSERT_TRUE(type("D\rwells\rList\r"));
  ASSERT_TRUE(wait_for([&] { return prompt_drawn(); })) << "no closing prompt on row 25";
  const auto asked = clock_type::now();
  probe_.request_close(window_);
  ASSERT_TRUE(wait_for([&] { return p.ended(); })) << "still running after the close request";
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - asked);
  EXPECT_EQ(p.exit_status(), 0);
  // The prompt's wait looks at the stop request every 100 ms; the display side notices a
  // close within about 16 ms. What a loaded machine adds on top stays well below a second.
  std::printf("closed at the prompt: the process ended after %lld ms\n",
              static_cast<long long>(took.count()));
  EXPECT_LT(took, 1000ms);
}

TEST_F(ToolWindow, AMissingListReportsLine23YesGoesOnAndNoEndsWithStatusZero) {
  folder_.write("empty/Raster.csv", "1\r\n");
  program p;
  ASSERT_TRUE(start(p));
  ASSERT_TRUE(type("D\rempty\rList\r"));
  const struct {
    const char* caption;
    const char* text;
    KeySym answer;
  } boxes[] = {
      {"Unhandled Error #53", "Line: 23 (in main module)\nFile not found\nContinue?", XK_y},
      // Yes goes on: the list is not open, so its end-of-file test reports error 52.
      {"Unhandled Error #52", "Line: 25 (in main module)\nBad file name or number\nContinue?", XK_n},
  };
  for (const auto& box : boxes) {
    const Window w = probe_.wait_for_window(box.caption, kGenerousLimit);
    ASSERT_NE(w, 0u) << "no box " << box.caption;
    EXPECT_EQ(probe_.property(w, "_XY_MESSAGE_TEXT"), box.text);
    // The box takes the keyboard once it handles its events; the answer is typed then.
    ASSERT_TRUE(wait_for([&] { return focused() == w; }))
        << box.caption << " never took the keyboard";
    ASSERT_TRUE(probe_.tap(box.answer));
    // The next box may get the same window id at once: gone means this caption has gone.
    ASSERT_TRUE(wait_for([&] { return !probe_.viewable(w) || probe_.title(w) != box.caption; }))
        << box.caption << " stayed unanswered";
  }
  ASSERT_TRUE(wait_for([&] { return p.ended(); })) << "No did not end the program";
  EXPECT_EQ(p.exit_status(), 0);
}

}  // namespace
