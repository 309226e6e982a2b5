// The real xyraster when the desktop under it fails, each run on a private X server of the
// test's own: the server killed at the first question, in the middle of a long run and while
// an error box is open ends the run with status 1, a line naming the display, and only whole
// lines in the output; the window destroyed by another client ends it like the close button,
// with status 0; and a stop signal in the first moments, while the window library and the GL
// driver are still being set up, ends it in order with status 0.
// The sanitizer stage runs the same endings with that build's xyraster: a sanitizer report
// ends the program by abort, which no row takes for its status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/long_run.h"
#include "tests/gui/x11_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using xytest::wait_for;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr auto kGenerousLimit = xytest::kGenerousWait;  // a loaded machine starting GL
constexpr auto kEndLimit = 10s;       // from the fault to the end of the process
constexpr char kTitle[] = "Untitled";
constexpr int kLongRunValues = 500000;
// A sanitizer build reports errors by abort; what the window library and the GL driver keep
// to the end is theirs, so leaks are not looked for.
constexpr char kSanitizerOptions[] = "detect_leaks=0:abort_on_error=1";
constexpr size_t kLinesBeforeTheFault = 10;

// Where the run is when the fault comes.
enum class moment { first_question, mid_run, error_box };

const char* name_of(moment m) {
  return m == moment::first_question ? "first question"
         : m == moment::mid_run      ? "mid-run"
                                     : "error box";
}

class DisplayFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.map('d', folder_.path());
    xytest::write_long_run(folder_, "long", kLongRunValues);
    folder_.write("nolist/Raster.csv", "1\r\n");
  }

  std::string long_output() const { return folder_.read("long/LongB.CSV").value_or(""); }
  std::string standard_error() const { return folder_.read("stderr.txt").value_or(""); }

  std::unique_ptr<xytest::child_process> launch(const xytest::private_display& display) {
    folder_.write("long/LongB.CSV", "");
    return std::make_unique<xytest::child_process>(
        std::vector<std::string>{XY_PROGRAM},
        xytest::env_changes{{"DISPLAY", display.name().c_str()},
                            {"ASAN_OPTIONS", kSanitizerOptions}},
        xytest::child_options{.stderr_file = folder_.at("stderr.txt")});
  }

  // Brings the run started on `display` to `when`; gives back the window (or the error box).
  // The probe is closed on return, before anything is done to the server.
  Window bring_to(const xytest::private_display& display, xytest::child_process& program,
                  moment when) {
    xytest::x11_probe probe(display.name().c_str());
    if (!probe.ok()) return None;
    const Window window = probe.wait_for_window(kTitle, kGenerousLimit);
    if (window == None) return None;
    // The window takes keys once it is viewable and drawn: wait for its first picture.
    if (!wait_for([&] { return drawn(probe, window); })) return None;
    if (when == moment::first_question) return window;
    probe.focus(window);
    if (when == moment::mid_run) {
      if (!probe.type("D\rlong\rList\r")) return None;
      const bool going = wait_for([&] {
        return long_output().size() >= kLinesBeforeTheFault * xytest::kLongLineSize ||
               program.ended();
      });
      return going && !program.ended() ? window : None;
    }
    if (!probe.type("D\rnolist\rList\r")) return None;
    return probe.wait_for_window("Unhandled Error #53", kGenerousLimit);
  }

  // Whether the window's top rows show anything but black: its first picture is there.
  static bool drawn(xytest::x11_probe& probe, Window window) {
    const xytest::screenshot top = probe.pixels_of(window, 640, 64);
    for (uint32_t p : top.pixels) {
      if (p != 0) return true;
    }
    return false;
  }

  xytest::temp_dir folder_;
  xytest::drive_config drives_;
};

// Kills the X server under a run at each moment: the process ends within kEndLimit with
// status 1, says which display it lost, and leaves only whole lines behind.
TEST_F(DisplayFaults, AServerKilledUnderTheRunEndsItWithStatusOneAndWholeLines) {
  const struct {
    moment when;
    int runs;
  } rows[] = {{moment::first_question, 20}, {moment::mid_run, 20}, {moment::error_box, 3}};
  for (const auto& row : rows) {
    for (int run = 1; run <= row.runs; ++run) {
      SCOPED_TRACE(std::string(name_of(row.when)) + ", run " + std::to_string(run));
      xytest::private_display display;
      ASSERT_TRUE(display.ok()) << "no private X server (Xvfb) could be started";
      auto program = launch(display);
      ASSERT_TRUE(program->started());
      ASSERT_NE(bring_to(display, *program, row.when), 0u)
          << "the run never got there (program " << program->describe() << ")\n"
          << standard_error();
      const auto killed = clock_type::now();
      display.kill_server();
      ASSERT_TRUE(program->wait_for_end(kEndLimit).has_value())
          << "still running " << kEndLimit.count() << " s after its X server was killed";
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - killed);
      EXPECT_EQ(program->describe(), "status 1") << "ended after " << took.count() << " ms";
      EXPECT_EQ(standard_error(),
                "xyraster: lost the connection to X display \"" + display.name() +
                    "\"; ending the run\n");
      const std::string written = long_output();
      EXPECT_TRUE(xytest::whole_long_lines(written)) << "a line was cut short: " << written.size() << " bytes";
      if (row.when == moment::mid_run) {
        EXPECT_FALSE(written.empty());
      }
      if (HasFailure()) return;
    }
  }
}

// The server killed while the box for a missing data file is open: the box could not be
// answered, so the run must not go on as after Yes and write results for a file it never
// read. Status 1, and no line in any output file.
TEST_F(DisplayFaults, AServerKilledWhileAnErrorBoxIsOpenWritesNoLineAfterIt) {
  std::string raster;
  for (int i = 1; i <= 200; ++i) raster += std::to_string(i) + "\r\n";
  folder_.write("gone/Raster.csv", raster);
  folder_.write("gone/List.CSV", "Gone.csv\r\n");
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    xytest::private_display display;
    ASSERT_TRUE(display.ok()) << "no private X server (Xvfb) could be started";
    auto program = launch(display);
    ASSERT_TRUE(program->started());
    {
      xytest::x11_probe probe(display.name().c_str());
      ASSERT_TRUE(probe.ok());
      const Window window = probe.wait_for_window(kTitle, kGenerousLimit);
      ASSERT_NE(window, 0u) << program->describe();
      ASSERT_TRUE(wait_for([&] { return drawn(probe, window); }));
      probe.focus(window);
      ASSERT_TRUE(probe.type("D\rgone\rList\r"));
      ASSERT_NE(probe.wait_for_window("Unhandled Error #53", kGenerousLimit), 0u)
          << program->describe() << "\n" << standard_error();
    }
    display.kill_server();
    ASSERT_TRUE(program->wait_for_end(kEndLimit).has_value())
        << "still running " << kEndLimit.count() << " s after its X server was killed";
    EXPECT_EQ(program->describe(), "status 1");
    for (const auto& entry : std::filesystem::directory_iterator(folder_.at("gone"))) {
      const std::string name = entry.path().filename().string();
      if (name == "Raster.csv" || name == "List.CSV") continue;
      EXPECT_EQ(folder_.read("gone/" + name).value_or(""), "") << name;
    }
    if (HasFailure()) return;
  }
}

// A stop signal while the error box waits for its answer: the box ends as No, and the run
// ends in order with status 0, without anyone answering it.
TEST_F(DisplayFaults, AStopWhileAnErrorBoxIsOpenEndsTheRunInOrder) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    xytest::private_display display;
    ASSERT_TRUE(display.ok()) << "no private X server (Xvfb) could be started";
    auto program = launch(display);
    ASSERT_TRUE(program->started());
    ASSERT_NE(bring_to(display, *program, moment::error_box), 0u)
        << "the box never came (program " << program->describe() << ")\n" << standard_error();
    ASSERT_TRUE(program->signal(signal_number));
    ASSERT_TRUE(program->wait_for_end(kEndLimit).has_value())
        << "still running " << kEndLimit.count() << " s after the signal, the box open";
    EXPECT_EQ(program->describe(), "status 0") << standard_error();
  }
}

// Another client destroys the window (as xkill-like tools and some session managers do):
// the run ends as the close button ends it, status 0, every line written so far kept.
TEST_F(DisplayFaults, TheWindowDestroyedFromOutsideEndsTheRunLikeTheCloseButton) {
  xytest::private_display display;
  ASSERT_TRUE(display.ok()) << "no private X server (Xvfb) could be started";
  for (moment when : {moment::first_question, moment::mid_run}) {
    for (int run = 1; run <= 10; ++run) {
      SCOPED_TRACE(std::string(name_of(when)) + ", run " + std::to_string(run));
      auto program = launch(display);
      ASSERT_TRUE(program->started());
      const Window window = bring_to(display, *program, when);
      ASSERT_NE(window, 0u) << "the run never got there (program " << program->describe() << ")";
      {
        xytest::x11_probe probe(display.name().c_str());
        XDestroyWindow(probe.display(), window);
        XSync(probe.display(), False);
      }
      ASSERT_TRUE(program->wait_for_end(kEndLimit).has_value())
          << "still running " << kEndLimit.count() << " s after its window was destroyed";
      EXPECT_EQ(program->describe(), "status 0") << standard_error();
      const std::string written = long_output();
      EXPECT_TRUE(xytest::whole_long_lines(written)) << "a line was cut short: " << written.size() << " bytes";
      if (when == moment::mid_run) {
        EXPECT_GE(written.size(), kLinesBeforeTheFault * xytest::kLongLineSize);
      }
      if (HasFailure()) return;
    }
  }
}

// SIGINT and SIGTERM at random moments of the first 300 ms, while the runtime starts and the
// window library and the GL driver load: every run ends in order with status 0. The program
// is started with the stop signals blocked, as a launcher may do: one sent before the
// program's own start-up routes them stays pending and arrives once it does (before that
// the dynamic loader is still at work, and no program can catch anything).
TEST_F(DisplayFaults, AStopSignalInTheFirstMomentsEndsTheRunInOrder) {
  constexpr int kLaunches = 50;
  constexpr int kLatestMs = 300;
  xytest::private_display display;
  ASSERT_TRUE(display.ok()) << "no private X server (Xvfb) could be started";
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, kLatestMs);
  std::printf("delays drawn with seed %u\n", seed);
  for (int launch_number = 1; launch_number <= kLaunches; ++launch_number) {
    const int delay = delay_ms(random);
    const int signal_number = launch_number % 2 == 0 ? SIGINT : SIGTERM;
    SCOPED_TRACE("launch " + std::to_string(launch_number) + ": " + strsignal(signal_number) +
                 " after " + std::to_string(delay) + " ms (seed " + std::to_string(seed) + ")");
    xytest::child_process program({XY_PROGRAM},
                                  {{"DISPLAY", display.name().c_str()},
                                   {"ASAN_OPTIONS", kSanitizerOptions}},
                                  {.stderr_file = folder_.at("stderr.txt"),
                                   .blocked_signals = {SIGINT, SIGTERM, SIGHUP}});
    ASSERT_TRUE(program.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ASSERT_TRUE(program.signal(signal_number)) << "gone before the signal: " << program.describe();
    ASSERT_TRUE(program.wait_for_end(kGenerousLimit).has_value()) << "still running after the signal";
    EXPECT_EQ(program.describe(), "status 0") << standard_error();
    if (HasFailure()) return;
  }
}

}  // namespace
