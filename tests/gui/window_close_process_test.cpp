// The real xyraster under an X server: it opens its 640x400 window titled "Untitled", and
// the close button ends the process in order, with status 0, the window staying on screen
// until the process is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

#include "tests/gui/x11_harness.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto kGenerousLimit = 30s;  // a loaded two-core machine starting a GL program

TEST(WindowCloseProcessTest, TheCloseButtonEndsTheRunWithStatusZeroAndTheWindowStaysUntilThen) {
  xytest::x11_probe probe;
  ASSERT_TRUE(probe.ok()) << "this test needs an X display (run it under xvfb-run)";
  ASSERT_EQ(probe.wait_for_window("Untitled", 0ms), 0u) << "another window titled Untitled";

  char program[] = XY_PROGRAM;
  char* argv[] = {program, nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
  std::optional<int> status;
  auto ended = [&] {
    int s = 0;
    if (!status && waitpid(pid, &s, WNOHANG) == pid) status = s;
    return status.has_value();
  };

  const Window window = probe.wait_for_window("Untitled", kGenerousLimit);
  ASSERT_NE(window, 0u) << "the window never appeared";
  XWindowAttributes attrs{};
  XGetWindowAttributes(probe.display(), window, &attrs);
  EXPECT_EQ(std::make_pair(attrs.width, attrs.height), std::make_pair(640, 400));
  EXPECT_FALSE(ended()) << "the process ended on its own";

  probe.request_close(window);
  // Until the process has gone, the window it was asked to close is still there.
  bool vanished_before_end = false;
  const auto until = std::chrono::steady_clock::now() + kGenerousLimit;
  while (!ended() && std::chrono::steady_clock::now() < until) {
    if (!probe.viewable(window) && !ended()) {
      // The server may notice the client's exit a moment before waitpid does.
      std::this_thread::sleep_for(200ms);
      vanished_before_end = !ended();
      if (vanished_before_end) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << "still running after the close request";
  }
  EXPECT_FALSE(vanished_before_end) << "the window was destroyed while the process ran on";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(probe.wait_gone(window, kGenerousLimit)) << "the window outlived its process";
}

}  // namespace
