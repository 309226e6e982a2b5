// The runtime's error dialog on the real X display, answered from the keyboard.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <thread>

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/frame/statements.h"
#include "runtime/front_end.h"
#include "tests/gui/x11_harness.h"
#include "tests/support/scripted.h"
#include "window/window_system.h"

namespace {

using namespace std::chrono_literals;

// The window's own box (an X11 dialog), with no window to belong to.
int window_box(const char* text, const char* caption, uint32_t style, bool) {
  return window::window_system_message_box(0, text, caption, style, [] { return false; });
}

// A program thread whose statement 23 raises error 53; `continued` is set when the statement
// protocol lets it go on.
std::thread fail_at_statement_23(std::atomic<bool>& continued) {
  return std::thread([&continued] {
    rt::raise_error(53);
    rt::routine::end_plain(23);
    continued = true;
  });
}

class ErrorDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_os(nullptr);  // the real backend
    rt::front_end boxes;
    boxes.message_box = window_box;
    xytest::install_test_front_end(boxes);
    rt::flags_reset();
    rt::error_state_reset();
    ASSERT_TRUE(probe_.ok()) << "needs an X display (run under Xvfb)";
  }
  xytest::x11_probe probe_;
};

TEST_F(ErrorDialog, Error53AtStatement23ShowsItsLinesAndYesContinues) {
  std::atomic<bool> continued{false};
  std::thread program = fail_at_statement_23(continued);

  Window box = probe_.wait_for_window("Unhandled Error #53");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(probe_.property(box, "_XY_MESSAGE_TEXT"),
            "Line: 23 (in main module)\nFile not found\nContinue?");
  EXPECT_FALSE(continued.load()) << "the program thread waits for the answer";
  probe_.focus(box);
  ASSERT_TRUE(probe_.tap(XK_y));
  program.join();

  EXPECT_TRUE(continued.load());
  EXPECT_EQ(rt::error_state.error_number, 0u);
  EXPECT_EQ(rt::program_ended.load(), 0);
}

TEST_F(ErrorDialog, NoEndsTheProgramAndParksItsThread) {
  std::atomic<bool> continued{false};
  std::thread program = fail_at_statement_23(continued);
  ASSERT_TRUE(probe_.answer("Unhandled Error #53", {XK_n}));
  while ((rt::exit_acknowledged.load() & 1) == 0) std::this_thread::sleep_for(1ms);
  program.detach();  // parked for good, as the real program thread is

  EXPECT_EQ(rt::program_ended.load(), 1);
  EXPECT_EQ(rt::exit_acknowledged.load(), 1);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(continued.load());
}

}  // namespace
