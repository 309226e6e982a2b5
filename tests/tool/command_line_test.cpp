// The executable's answers on the terminal: --help and --version print and end with status 0
// before any of the runtime starts (no window, no threads, nothing asked), in any place
// among the options; an unknown option is refused with the usage and status 2; without an
// X display it says what to do and ends with status 1, as promptly.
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

// Runs the program with `arguments` and the environment changed by `env`, standard output
// and error into files.
outcome run_with(const std::vector<std::string>& arguments, const xytest::env_changes& env) {
  xytest::temp_dir scratch;
  std::vector<std::string> argv = {XY_PROGRAM};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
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
  const std::vector<const char*> usage = {
      "Usage: xyraster", "Raster.csv", "~/.config/xyraster/drives/d", "XDG_CONFIG_HOME",
      "B.CSV", "same folder", "--batch", "--terminal", "Exit status 0, 2", "3 when", "--fast",
      "each input file is read once per", "is not seen"};
  const struct {
    std::vector<std::string> arguments;
    std::vector<const char*> mentions;  // what the text must say
  } rows[] = {
      {{"--help"}, usage},
      {{"--fast", "--help"}, usage},
      {{"--batch", "--help"}, usage},
      {{"--version"}, {"xyraster " XY_VERSION_TEXT "\n"}},
      {{"--terminal", "--version"}, {"xyraster " XY_VERSION_TEXT "\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.back() + " after " + std::to_string(row.arguments.size() - 1));
    const outcome o = run_with(row.arguments, kNoDisplay);
    ASSERT_TRUE(o.exited) << "still running after " << kLimit.count() << " s: the runtime started";
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    for (const char* text : row.mentions) EXPECT_NE(o.out.find(text), std::string::npos) << text;
  }
}

// An option the program does not know, in any place, or two front ends at once: nothing
// runs; standard error names the fault and gives the usage; the status is 2.
TEST(CommandLine, AnUnknownOptionIsRefusedWithTheUsageAndStatusTwo) {
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } rows[] = {
      {{"--bogus"}, "xyraster: unknown option '--bogus'"},
      {{"--batch", "--bogus"}, "xyraster: unknown option '--bogus'"},
      {{"-x", "--help"}, "xyraster: unknown option '-x'"},
      {{"--fast", "--batchh"}, "xyraster: unknown option '--batchh'"},
      {{"--batch", "--terminal"}, "xyraster: --batch and --terminal exclude each other"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.says);
    const outcome o = run_with(row.arguments, kNoDisplay);
    ASSERT_TRUE(o.exited) << "still running after " << kLimit.count() << " s: the runtime started";
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind(row.says + "\n\nUsage: xyraster", 0), 0u) << o.err;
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
    const outcome o = run_with({}, row.env);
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
