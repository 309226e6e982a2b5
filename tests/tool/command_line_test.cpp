// The executable's answers on the terminal: --help and --version print and end with status 0
// before any of the runtime starts (no window, no threads, nothing asked).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 20s;  // the runtime would never end on its own: this is the tell

struct outcome {
  bool exited = false;
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `argument` and no X display, standard output and error into files.
outcome run_with(const std::string& argument) {
  xytest::temp_dir scratch;
  const std::string out_path = scratch.at("out"), err_path = scratch.at("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env_text.emplace_back(*e);
  }
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string program = XY_PROGRAM;
  std::string arg = argument;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = -1;
  outcome o;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) return o;
  posix_spawn_file_actions_destroy(&actions);
  const auto until = std::chrono::steady_clock::now() + kLimit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return o;
    }
    std::this_thread::sleep_for(5ms);
  }
  o.exited = WIFEXITED(status);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = scratch.read("out").value_or("");
  o.err = scratch.read("err").value_or("");
  return o;
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithStatusZero) {
  const struct {
    const char* argument;
    std::vector<const char*> mentions;  // what the text must say
  } rows[] = {
      {"--help",
       {"Usage: xyraster", "Raster.csv", "~/.config/xyraster/drives/d", "XDG_CONFIG_HOME",
        "B.CSV", "same folder"}},
      {"--version", {"xyraster " XY_VERSION_TEXT "\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.argument);
    const outcome o = run_with(row.argument);
    ASSERT_TRUE(o.exited) << "still running after " << kLimit.count() << " s: the runtime started";
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    for (const char* text : row.mentions) EXPECT_NE(o.out.find(text), std::string::npos) << text;
  }
}

}  // namespace
