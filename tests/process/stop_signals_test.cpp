// The real executables under the stop signals: SIGINT, SIGTERM and SIGHUP end a running
// program through the orderly exit with status 0, and the program runs in its own folder
// whatever bytes that folder's name holds.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using xytest::wait_for;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr auto kGenerousLimit = std::chrono::seconds(30);  // for the machine to get going
constexpr auto kStopLimit = std::chrono::seconds(5);  // "about a second", on a loaded box
// The window thread with the timer and display threads; the program thread may be over.
constexpr int kRuntimeThreads = 3;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string proc_path(pid_t pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

// Whether start-up is over: the threads it starts are running.
bool runs_its_threads(pid_t pid) {
  std::error_code ignored;
  const fs::directory_iterator tasks(proc_path(pid, "task"), ignored);
  return std::distance(fs::begin(tasks), fs::end(tasks)) >= kRuntimeThreads;
}

std::string current_directory(pid_t pid) {
  std::error_code ignored;
  return fs::read_symlink(proc_path(pid, "cwd"), ignored).string();
}

const char* signal_name(int signal_number) {
  return signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// An X display that never answers: a TCP listener on the port of display 127.0.0.1:N that
// takes connections and says nothing, so an X client opening it waits for ever.
class silent_display {
 public:
  silent_display() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    for (int number = 40; listener_ >= 0 && number < 100; ++number) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(kFirstPort + number));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(listener_, 4) == 0) {
        name_ = "127.0.0.1:" + std::to_string(number);
        return;
      }
    }
  }
  ~silent_display() {
    for (int fd : clients_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  silent_display(const silent_display&) = delete;
  silent_display& operator=(const silent_display&) = delete;

  const std::string& name() const { return name_; }  // empty when no port was free
  // Whether a client has connected (it is kept connected, unanswered).
  bool client_connected() {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    clients_.push_back(fd);
    return true;
  }

 private:
  static constexpr int kFirstPort = 6000;
  int listener_ = -1;
  std::string name_;
  std::vector<int> clients_;
};

// Sends `signal_number` to a running child and expects it to end with status 0 in time.
void expect_orderly_end(xytest::child_process& process, int signal_number) {
  const auto sent = clock_type::now();
  ASSERT_TRUE(process.signal(signal_number));
  const std::optional<int> status = process.wait_for_end(kGenerousLimit);
  const double seconds = std::chrono::duration<double>(clock_type::now() - sent).count();
  ASSERT_TRUE(status.has_value()) << "still running " << seconds << " s after the signal";
  std::printf("%s: ended after %.3f s\n", signal_name(signal_number), seconds);
  EXPECT_EQ(process.describe(), "status 0");
  EXPECT_LT(seconds, std::chrono::duration<double>(kStopLimit).count());
}

// The xyraster executable, copied into folders with awkward names: each copy runs in its
// own folder, with its window on a private X server, and ends in order on a stop signal.
// Whatever allocations the window library and the GL driver keep to the end are theirs:
// leak checking (in a sanitizer build) is left to the headless program below.
TEST(stop_signals, xyraster_runs_in_its_folder_and_ends_with_status_zero) {
  xytest::private_display display;
  ASSERT_TRUE(display.ok()) << "no private X server (Xvfb) could be started";
  const xytest::env_changes env = {{"DISPLAY", display.name().c_str()},
                                   {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
  xytest::temp_dir top;
  const struct {
    const char* folder;
    int signal_number;
  } rows[] = {
      {"with:colon", SIGINT}, {"q?mark", SIGTERM}, {"trail space ", SIGHUP},
      {"dots...", SIGINT},    {"trailing.", SIGTERM},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder);
    top.make_folder(row.folder);
    const std::string program = top.at(row.folder) + "/xyraster";
    fs::copy_file(XY_PROGRAM, program);
    fs::permissions(program, fs::perms::owner_all);
    xytest::child_process process({program}, env);
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(wait_for([&] {
      return xytest::catches_stop_signals(process.pid()) && runs_its_threads(process.pid());
    })) << process.describe();
    EXPECT_EQ(current_directory(process.pid()), top.at(row.folder));
    expect_orderly_end(process, row.signal_number);
  }
}

// A stop in the first moments, while the program still looks for its X display and the
// display does not answer: the run ends at once with status 0, not by the signal's default
// action and not after the display answers.
TEST(stop_signals, a_stop_while_the_display_is_looked_for_ends_the_run) {
  silent_display display;
  ASSERT_FALSE(display.name().empty()) << "no free port for a display";
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_name(signal_number));
    xytest::child_process process({XY_PROGRAM}, {{"DISPLAY", display.name().c_str()}});
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(wait_for([&] { return display.client_connected() || process.ended(); }))
        << "the program never looked for its display";
    ASSERT_FALSE(process.ended()) << process.describe();
    expect_orderly_end(process, signal_number);
  }
}

// Stops from 50 ms after launch on, sent as a plain shell sends them (nothing blocked),
// while the program looks for its display, records its clock base, loads the GL driver or
// opens its window: each run ends with status 0 within the stop limit. Before the program's
// first instruction (the dynamic loader, a sanitizer's runtime) no program can catch a
// signal: the plain build is past that within 50 ms (about 10 ms here), the sanitizer build
// may not be (40 to 110 ms for --version on a quiet machine), so a stop waits for that point
// where it comes earlier. That the stops are caught from main's first line on, before the
// display is looked for, is the test above.
TEST(stop_signals, stops_in_the_first_moments_end_every_run_with_status_zero) {
  xytest::private_display display;
  ASSERT_TRUE(display.ok()) << "no private X server (Xvfb) could be started";
  // Whatever the window library and the GL driver keep to the end is theirs, as above.
  const xytest::env_changes env = {{"DISPLAY", display.name().c_str()},
                                   {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  const int delays_ms[] = {50, 100, 200, 400, 800, 1500};
  for (size_t i = 0; i < std::size(delays_ms); ++i) {
    const int signal_number = signals[i % std::size(signals)];
    SCOPED_TRACE(std::to_string(delays_ms[i]) + " ms, " + signal_name(signal_number));
    xytest::child_process process({XY_PROGRAM}, env);
    ASSERT_TRUE(process.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(delays_ms[i]));  // the stimulus
    ASSERT_TRUE(wait_for([&] {
      return xytest::catches_stop_signals(process.pid()) || process.ended();
    })) << "the program never reached its first line";
    ASSERT_FALSE(process.ended()) << process.describe();
    expect_orderly_end(process, signal_number);
  }
}

// A program without a window that has a file open and works through statements: each stop
// signal ends it with its line on disk and the file closed before the exit handlers ran.
// It asks the X server nothing, whatever DISPLAY the test runs under.
TEST(stop_signals, a_working_program_ends_with_its_files_closed) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_name(signal_number));
    xytest::temp_dir dir;
    const std::string output = dir.at("out.csv");
    xytest::child_process process({XY_STOP_PROGRAM, output}, {{"DISPLAY", nullptr}});
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(wait_for([&] {
      return xytest::catches_stop_signals(process.pid()) && !read_file(output).empty();
    })) << process.describe();
    expect_orderly_end(process, signal_number);
    EXPECT_EQ(read_file(output), "written before the stop\r\n");
    EXPECT_EQ(read_file(output + ".exit"), "file 1 closed\n");
  }
}

// A critical error ends the process from program_thread. The display thread must be parked
// before the exit handlers run: one that still composes reads what they free. The program's
// own handler is slow, as the GL driver's are, and counts the display passes meanwhile.
TEST(stop_signals, a_critical_error_parks_the_runtime_before_the_exit_handlers_run) {
  xytest::temp_dir dir;
  const std::string output = dir.at("out.csv");
  xytest::child_process process({XY_STOP_PROGRAM, output, "critical"}, {{"DISPLAY", nullptr}},
                                {.stderr_file = dir.at("err"), .stdin_file = "/dev/null"});
  ASSERT_TRUE(process.started());
  ASSERT_TRUE(process.wait_for_end(kGenerousLimit).has_value()) << "still running";
  EXPECT_EQ(process.describe(), "status 0") << read_file(dir.at("err"));
  EXPECT_EQ(read_file(output), "written before the stop\r\n");
  EXPECT_EQ(read_file(output + ".exit"),
            "file 1 open\ncompositions during the exit handlers: 0\n");
}

}  // namespace
