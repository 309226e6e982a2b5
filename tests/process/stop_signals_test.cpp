// The real executables under the stop signals: SIGINT, SIGTERM and SIGHUP end a running
// program through the orderly exit with status 0, and the program runs in its own folder
// whatever bytes that folder's name holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr auto kGenerousLimit = std::chrono::seconds(30);  // for the machine to get going
constexpr auto kPollStep = std::chrono::milliseconds(5);
constexpr auto kStopLimit = std::chrono::seconds(5);  // "about a second", on a loaded box
// The window thread with the timer and display threads; the program thread may be over.
constexpr int kRuntimeThreads = 3;

// Polls `ready` until it holds or `limit` has passed; true when it held.
bool wait_for(const std::function<bool()>& ready, clock_type::duration limit = kGenerousLimit) {
  const auto end = clock_type::now() + limit;
  while (!ready()) {
    if (clock_type::now() > end) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started child process; killed and reaped if a test gives up on it.
class child {
 public:
  explicit child(std::vector<std::string> argv) {
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    if (posix_spawn(&pid_, raw[0], nullptr, nullptr, raw.data(), environ) != 0) pid_ = -1;
  }
  ~child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  child(const child&) = delete;
  child& operator=(const child&) = delete;

  pid_t pid() const { return pid_; }

  // Whether the process now catches SIGINT, SIGTERM and SIGHUP (its start-up routed them).
  bool catches_stop_signals() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      const unsigned long long wanted =
          (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
      return (caught & wanted) == wanted;
    }
    return false;
  }

  // Whether start-up is over: the threads it starts are running.
  bool runs_its_threads() const {
    std::error_code ignored;
    const fs::directory_iterator tasks("/proc/" + std::to_string(pid_) + "/task", ignored);
    return std::distance(fs::begin(tasks), fs::end(tasks)) >= kRuntimeThreads;
  }

  std::string current_directory() const {
    std::error_code ignored;
    return fs::read_symlink("/proc/" + std::to_string(pid_) + "/cwd", ignored).string();
  }

  // The wait status once the process has ended within `limit`; nothing when it has not.
  std::optional<int> wait_for_end(clock_type::duration limit) {
    wait_for([&] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      return status_.has_value();
    }, limit);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

const char* signal_name(int signal_number) {
  return signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// Sends `signal_number` to a running child and expects it to end with status 0 in time.
void expect_orderly_end(child& process, int signal_number) {
  const auto sent = clock_type::now();
  ASSERT_EQ(kill(process.pid(), signal_number), 0);
  const std::optional<int> status = process.wait_for_end(kGenerousLimit);
  const double seconds = std::chrono::duration<double>(clock_type::now() - sent).count();
  ASSERT_TRUE(status.has_value()) << "still running " << seconds << " s after the signal";
  std::printf("%s: ended after %.3f s\n", signal_name(signal_number), seconds);
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  if (WIFEXITED(*status)) {
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  EXPECT_LT(seconds, std::chrono::duration<double>(kStopLimit).count());
}

// The xyraster executable, copied into folders with awkward names: each copy runs in its
// own folder and ends in order on a stop signal.
TEST(stop_signals, xyraster_runs_in_its_folder_and_ends_with_status_zero) {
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
    child process({program});
    ASSERT_GT(process.pid(), 0);
    ASSERT_TRUE(wait_for([&] {
      return process.catches_stop_signals() && process.runs_its_threads();
    }));
    EXPECT_EQ(process.current_directory(), top.at(row.folder));
    expect_orderly_end(process, row.signal_number);
  }
}

// A program that has a file open and works through statements: each stop signal ends it
// with its line on disk and the file closed before the exit handlers ran.
TEST(stop_signals, a_working_program_ends_with_its_files_closed) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_name(signal_number));
    xytest::temp_dir dir;
    const std::string output = dir.at("out.csv");
    child process({XY_STOP_PROGRAM, output});
    ASSERT_GT(process.pid(), 0);
    ASSERT_TRUE(wait_for([&] {
      return process.catches_stop_signals() && !read_file(output).empty();
    }));
    expect_orderly_end(process, signal_number);
    EXPECT_EQ(read_file(output), "written before the stop\r\n");
    EXPECT_EQ(read_file(output + ".exit"), "file 1 closed\n");
  }
}

}  // namespace
