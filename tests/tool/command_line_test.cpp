// The executable's answers on the terminal: --help and --version print and end with status 0
// before any of the runtime starts (no window, no threads, nothing asked); without an X
// display it says what to do and ends with status 1, as promptly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 20s;  // a runtime that started would not end on its own: the tell

struct outcome {
  bool exited = false;
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `argument` (none when empty) and the environment changed by `env`,
// standard output and error into files.
outcome run_with(const std::string& argument, const xytest::env_changes& env) {
  xytest::temp_dir scratch;
  std::vector<std::string> argv = {XY_PROGRAM};
  if (!argument.empty()) argv.push_back(argument);
  xytest::child_process program(argv, env, {.stderr_file = scratch.at("err"), .stdout_file = scratch.at("out")});
  outcome o;
  if (!program.wait_for_end(kLimit)) return o;
  o.exited = program.exit_status() >= 0;
  o.status = program.exit_status();
  o.out = scratch.read("out").value_or("");
  o.err = scratch.read("err").value_or("");
  return o;
}

const xytest::env_changes kNoDisplay = {{"DISPLAY", nullptr}};

TEST(CommandLine, HelpAndVersionPrintAndEndWithStatusZero) {
  const struct {
    const char* argument;
    std::vector<const char*> mentions;  // what the text must say
  } rows[] = {
      {"--help",
       {"Usage: xyraster", "Raster.csv", "~/.config/xyraster/drives/d", "XDG_CONFIG_HOME",
        "B.CSV", "same folder", "--batch", "--terminal", "Exit status 0, 2", "3 when", "--fast",
        "from the next raster value on"}},
      {"--version", {"xyraster " XY_VERSION_TEXT "\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.argument);
    const outcome o = run_with(row.argument, kNoDisplay);
    ASSERT_TRUE(o.exited) << "still running after " << kLimit.count() << " s: the runtime started";
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    for (const char* text : row.mentions) EXPECT_NE(o.out.find(text), std::string::npos) << text;
  }
}

}  // namespace

namespace {

// A display name no X server answers to: no socket and no lock file of a server.
const std::string& unused_display() {
  static const std::string name = [] {
    for (int n = 90; n < 200; ++n) {
      const std::string number = std::to_string(n);
      if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
          !std::filesystem::exists("/tmp/.X" + number + "-lock")) {
        return ":" + number;
      }
    }
    return std::string(":199");
  }();
  return name;
}

// Without an X display there is no window to run in: the program says so and what to do,
// and ends at once with status 1 before any of the runtime starts.
TEST(CommandLine, WithoutAnXDisplayItSaysWhatToDoAndEndsWithStatusOne) {
  constexpr auto kPromptly = 2s;
  const struct {
    const char* situation;
    xytest::env_changes env;
    std::vector<std::string> mentions;
  } rows[] = {
      {"DISPLAY unset", kNoDisplay,
       {"xyraster: no X display: DISPLAY is not set.", "desktop session", "DISPLAY=:0",
        "--terminal", "--batch"}},
      {"DISPLAY empty", {{"DISPLAY", ""}},
       {"DISPLAY is not set", "DISPLAY=:0", "--terminal", "--batch"}},
      {"no server there", {{"DISPLAY", unused_display().c_str()}},
       {"xyraster: cannot open X display \"" + unused_display() + "\".", "DISPLAY, XAUTHORITY",
        "--terminal", "--batch"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.situation);
    const auto started = std::chrono::steady_clock::now();
    const outcome o = run_with("", row.env);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(o.exited) << "still running after " << kLimit.count() << " s";
    EXPECT_EQ(o.status, 1);
    EXPECT_LT(took, kPromptly);
    EXPECT_EQ(o.out, "");
    for (const std::string& text : row.mentions) {
      EXPECT_NE(o.err.find(text), std::string::npos) << text << "\n" << o.err;
    }
  }
}

}  // namespace
