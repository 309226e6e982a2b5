// Start-up steps, the thread set and the orderly exit, run headless on the scripted backend.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/frame/display_slot.h"
#include "runtime/frame/startup.h"
#include "runtime/frame/statements.h"
#include "tests/support/scripted.h"
#include "tests/support/temp_dir.h"
#include "tool/main_routine.h"

namespace {

using platform::call;

using xytest::text_of;

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The display threads these tests start live on until the process ends; the test front
    // end has no composer, so they leave the pages alone while later tests make the runtime
    // afresh.
    backend_ = &xytest::scripted();
    xytest::fresh_runtime();
  }
  platform::scripted_backend* backend_ = nullptr;
};

TEST_F(Startup, CommandLineJoinsArgumentsWithSingleSpacesAndLeavesProgramOut) {
  struct row {
    std::vector<const char*> argv;
    const char* expected;
  } rows[] = {
      {{"xyraster"}, ""},
      {{"xyraster", "a"}, "a"},
      {{"xyraster", "a", "b c", "d"}, "a b c d"},
      {{"xyraster", "", "x"}, " x"},
  };
  for (auto& r : rows) {
    rt::rt_string* s = rt::build_command_line(static_cast<int>(r.argv.size()),
                                              const_cast<char**>(r.argv.data()));
    EXPECT_EQ(text_of(s), r.expected);
    EXPECT_EQ(s->temporary, 0);
  }
}

// The program's path is a real path of the machine, cut at its last separator. On Linux '\\'
// and ':' are bytes of its names like any other; on Windows '\\' separates too and a drive's
// root keeps its separator.
TEST_F(Startup, ProgramFolderCutsTheRealPathAtItsLastSeparator) {
  const std::pair<const char*, const char*> rows[] = {
#ifdef _WIN32
      {"C:\\Program Files\\xyraster\\xyraster.exe", "C:\\Program Files\\xyraster"},
      {"C:\\xyraster.exe", "C:\\"},  // a program in a drive's root
      {"D:/tools/xyraster.exe", "D:/tools"},
      {"\\\\server\\share\\xyraster.exe", "\\\\server\\share"},
      {"C:\\mixed/seps\\xyraster.exe", "C:\\mixed/seps"},
#else
      {"/usr/local/bin/xyraster", "/usr/local/bin"},
      {"/opt/with:colon/xyraster", "/opt/with:colon"},
      {"/opt/tools/x:raster", "/opt/tools"},
      {"/opt/back\\slash/a\\b", "/opt/back\\slash"},
      {"/opt/dots.../xyraster", "/opt/dots..."},
      {"/xyraster", "/"},  // a program in the root folder
      {"c:/xyraster", "c:/"},  // the folder "c:" with its separator: the same folder
#endif
      {"", ""},            // no path: nothing to enter
  };
  for (const auto& [path, folder] : rows) {
    EXPECT_EQ(rt::program_folder_of(path), folder) << path;
  }
}

TEST_F(Startup, StepsRecordDirectoriesCommandLineAndClockBase) {
  const char* argv[] = {"xyraster", "one", "two"};
  rt::runtime_tables_init();
  rt::startup_before_threads(3, const_cast<char**>(argv));

  const std::string module = platform::native_services().module_file_name();
#ifdef _WIN32
  const char* const separators = "\\/";  // Windows names separate with either
#else
  const char* const separators = "/";
#endif
  const std::string folder = module.substr(0, module.find_last_of(separators));
  EXPECT_EQ(text_of(rt::program_directory), folder);
  EXPECT_EQ(text_of(rt::command_line), "one two");
  EXPECT_GE(rt::clock_base_midnight_ms, 0);
  EXPECT_LT(rt::clock_base_midnight_ms, 86400000);
  EXPECT_EQ(rt::clock_base_midnight_ms % 1000, 0);
  ASSERT_NE(rt::str_const_empty, nullptr);
  EXPECT_EQ(rt::str_const_empty->len, 0);
  EXPECT_EQ(text_of(rt::str_const_space), " ");

  // The order of the platform calls is the order of the steps.
  std::vector<call> order;
  for (const auto& c : backend_->calls()) {
    if (c.kind == call::current_directory || c.kind == call::module_file_name ||
        c.kind == call::change_real_directory || c.kind == call::time || c.kind == call::clock ||
        c.kind == call::local_time) {
      if (order.empty() || order.back() != c.kind) order.push_back(c.kind);
    }
  }
  const std::vector<call> expected = {call::current_directory, call::module_file_name,
                                      call::change_real_directory, call::current_directory,
                                      call::time,              call::clock,
                                      call::local_time};
  EXPECT_EQ(order, expected);
  ASSERT_TRUE(platform::native_services().change_directory(text_of(rt::start_directory).c_str()));
}

std::atomic<bool> g_program_ran{false};
void mark_program_ran() { g_program_ran = true; }

TEST_F(Startup, ThreadsStartProgramThenTimerThenDisplayAndStopOnRequest) {
  rt::program_entry = mark_program_ran;
  rt::start_threads();
  EXPECT_EQ(backend_->count(call::begin_thread), 3);
  EXPECT_EQ(rt::display_started.load(), 1);
  while (!g_program_ran) std::this_thread::yield();

  // The program thread acknowledges once its routine has returned; the timer thread runs on.
  while ((rt::exit_acknowledged.load() & 1) == 0) std::this_thread::yield();
  EXPECT_EQ(rt::exit_acknowledged.load(), 1);
  // The timer thread acknowledges a stop request with bit 2 and ends.
  rt::stop_request = 1;
  while ((rt::exit_acknowledged.load() & 2) == 0) std::this_thread::yield();
  EXPECT_EQ(rt::exit_acknowledged.load(), 3);
  // display_thread, with no exit asked for, stays in its loop for the rest of this test
  // program, harmlessly.
}

// The whole road of "No" in the error dialog: the program thread parks, display_thread sees
// program_ended, collects both acknowledgements and exits with status 0.
void routine_that_fails_at_23() {
  rt::routine r;
  rt::raise_error(53);
  r.end(23);
  std::fputs("continued after the dialog\n", stderr);
}

TEST_F(Startup, AnswerNoEndsTheProcessInOrderWithStatusZero) {
  EXPECT_EXIT(
      {
        backend_->answer_boxes({platform::kIdNo});
        rt::program_entry = routine_that_fails_at_23;
        rt::start_threads();
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      },
      ::testing::ExitedWithCode(0), "^$");
}

// A close request ends the process whatever the program thread is doing: paused (the stop
// request ends the pause), working through statements, finished, or never given a routine.
void routine_paused_forever() {
  rt::suspend_flag = 1;
  rt::event_flag = 1;
  for (uint32_t n = 1;; ++n) rt::routine::end_plain(n);
}
void routine_working_forever() {
  for (uint32_t n = 1;; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rt::routine::end_plain(n);
  }
}
void routine_that_returns() {}

TEST_F(Startup, CloseRequestEndsTheProcessWithStatusZeroWhateverTheProgramDoes) {
  const std::pair<const char*, rt::routine_fn> rows[] = {
      {"paused", routine_paused_forever},
      {"working", routine_working_forever},
      {"returned", routine_that_returns},
      {"no routine", nullptr},
  };
  for (const auto& [what, entry] : rows) {
    SCOPED_TRACE(what);
    EXPECT_EXIT(
        {
          rt::program_entry = entry;
          rt::start_threads();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          rt::exit_request = 1;
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        ::testing::ExitedWithCode(0), "^$");
  }
}

// ---- The program's folder at start-up: entered as the real path it is.

// Start-up with the program at `module` (a scripted module name), from `start`; restores the
// current directory afterwards. Returns what start-up wrote to standard error. The clock
// reads fail, so start-up does not wait for a second boundary.
std::string start_up_with_module(const std::string& start, const std::string& module) {
  xytest::cwd_override restore(start);
  platform::scripted_backend& backend = xytest::scripted();
  backend.set_module_file_name(module);
  backend.fail(call::time, 1, 0, true);
  xytest::fresh_runtime();
  rt::runtime_tables_init();
  const char* argv[] = {"xyraster", "x"};
  ::testing::internal::CaptureStderr();
  rt::startup_before_threads(2, const_cast<char**>(argv));
  return ::testing::internal::GetCapturedStderr();
}

#ifndef _WIN32  // Folder names holding : ? * \ or ending in a space or dot exist on POSIX only.
TEST_F(Startup, EntersTheProgramsRealFolderWhateverBytesItsNameHolds) {
  xytest::temp_dir top;
  top.make_folder("start");
  const char* const folders[] = {"with:colon", "q?mark",      "trail space ", "dots...",
                                 "trailing.",  "ctl\x01byte", "back\\slash",  "a*star"};
  for (const char* name : folders) {
    SCOPED_TRACE(name);
    top.make_folder(name);
    const std::string stderr_text =
        start_up_with_module(top.at("start"), top.at(name) + "/xyraster");
    EXPECT_EQ(stderr_text, "");
    EXPECT_EQ(text_of(rt::program_directory), top.at(name));
    EXPECT_EQ(text_of(rt::start_directory), top.at("start"));
  }
}
#endif

TEST_F(Startup, AFolderThatCannotBeEnteredIsReportedAndStartUpGoesOn) {
  xytest::temp_dir top;
  top.make_folder("start");
  top.write("plain", "");
  // The error is the system's own: Windows says 2 (file not found) for a missing folder and
  // 267 (not a folder) for a file; the Linux layer says 3 (path not found) for both.
#ifdef _WIN32
  const char* const missing_error = "2";
  const char* const file_error = "267";
#else
  const char* const missing_error = "3";
  const char* const file_error = "3";
#endif
  const struct {
    std::string module;
    std::string message;
  } rows[] = {
      {top.at("missing/xyraster"), "xyraster: cannot enter the program's folder \"" +
                                       top.at("missing") + "\" (error " + missing_error + ")\n"},
      {top.at("plain/xyraster"), "xyraster: cannot enter the program's folder \"" +
                                     top.at("plain") + "\" (error " + file_error + ")\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.module);
    EXPECT_EQ(start_up_with_module(top.at("start"), row.module), row.message);
    // The run goes on in the start directory, with every later step done.
    EXPECT_EQ(text_of(rt::program_directory), top.at("start"));
    EXPECT_EQ(text_of(rt::command_line), "x");
  }
}

// ---- The clock base waits for the next second boundary without spinning.

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST_F(Startup, ClockBaseWaitSleepsInsteadOfSpinning) {
  // Begin just after a second boundary, so that start-up waits for most of a second.
  for (const std::time_t first = std::time(nullptr); std::time(nullptr) == first;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = thread_cpu_seconds();
  rt::runtime_tables_init();
  const char* argv[] = {"xyraster"};
  rt::startup_before_threads(1, const_cast<char**>(argv));
  const double cpu = thread_cpu_seconds() - cpu_start;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  // The base lies on the boundary: the wall time at clock_base_ms, worked back from now, is
  // a whole second give or take a clock tick.
  platform::services& os = platform::native_services();
  const int64_t base_wall_ms =
      os.wall_clock_ns() / 1000000 - (os.clock_ms() - rt::clock_base_ms);
  const int64_t off_ms = (base_wall_ms % 1000 + 1000) % 1000;
  EXPECT_TRUE(off_ms < 60 || off_ms > 990) << off_ms << " ms away from the second boundary";
  ASSERT_TRUE(platform::native_services().change_directory(text_of(rt::start_directory).c_str()));
  std::printf("clock-base wait: %.3f s wall, %.3f s CPU\n", wall, cpu);
  EXPECT_GT(wall, 0.5);
  // A busy wait spends nearly the whole wall time on the processor; the rest of start-up
  // (the text pages among it) costs a tenth of a second at most, also under ThreadSanitizer.
  EXPECT_LT(cpu, wall / 4);
}

}  // namespace

namespace {

// The entry of main_routine: x87 precision set to a 64-bit significand, and a floating-point
// exception signal raised as critical error 11.
TEST_F(Startup, RoutineEntrySetsExtendedPrecisionAndTurnsSigfpeIntoError11) {
#if defined(__SANITIZE_THREAD__)
  // The handler shows a message box, which is not async-signal-safe; ThreadSanitizer reports
  // that for any signal. The signal here is synchronous (a faulting division on the program
  // thread), where the box is what the user must see, so this path is checked in the other
  // builds only.
  GTEST_SKIP() << "signal handler path not checked under ThreadSanitizer";
#endif
  EXPECT_EXIT(
      {
        backend_->answer_boxes_with([](const platform::box_record& box) {
          std::fprintf(stderr, "BOX %s :: %s\n", box.caption.c_str(), box.text.c_str());
          return platform::kIdOk;
        });
        uint16_t control = 0;
        __asm__ volatile("fnstcw %0" : "=m"(control));
        control = static_cast<uint16_t>(control & ~0x0300);  // 24-bit precision
        __asm__ volatile("fldcw %0" : : "m"(control));
        rt::main_routine_enter();
        __asm__ volatile("fnstcw %0" : "=m"(control));
        std::fprintf(stderr, "precision bits %x\n", (control >> 8) & 3);
        std::raise(SIGFPE);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "precision bits 3\nBOX Critical Error :: Division by zero");
}

}  // namespace
