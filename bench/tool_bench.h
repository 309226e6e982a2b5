// Shared by the tool's benchmarks: a fresh runtime with its text page, drive D: mapped to a
// folder through a private configuration, main_routine on a thread of its own, keys reported
// as the window reports them, and the page's rows.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/tool/routine_thread.h"

namespace bench {

namespace fs = std::filesystem;

struct scratch;
// The scratch folder of the running benchmark, if any.
inline scratch* live_scratch = nullptr;

// A scratch folder under /tmp with D: mapped to its "drive" subfolder; removed at exit, and by
// give_up.
struct scratch {
  fs::path root;
  fs::path drive;
  scratch() {
    char pattern[] = "/tmp/bench_tool-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root = pattern;
    drive = root / "drive";
    fs::create_directories(drive);
    fs::create_directories(root / "config" / "xyraster" / "drives");
    fs::create_symlink(drive, root / "config" / "xyraster" / "drives" / "d");
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    live_scratch = this;
  }
  ~scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
    live_scratch = nullptr;
  }
  void write(const std::string& relative, const std::string& bytes) const {
    const fs::path file = drive / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
};

using xytest::closing_prompt_shown;
using xytest::fresh_tool_runtime;
using xytest::shown_row;
using xytest::start_main_routine;
using xytest::type_keys;

// Ends the benchmark with `message` on standard error, its scratch folder removed. Threads of
// the run may still be working, so nothing else is cleaned up.
[[noreturn]] inline void give_up(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  if (live_scratch != nullptr) {
    std::error_code ignored;
    fs::remove_all(live_scratch->root, ignored);
  }
  std::_Exit(1);
}

// Polls `condition` every millisecond; ends the benchmark with a message after a minute.
template <typename F>
void wait_or_die(F condition, const char* what) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) {
      give_up(std::string("gave up waiting for ") + what);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Presses keys at the closing prompt until the routine has parked (a key that comes while the
// prompt still discards earlier keys does not count).
inline void end_at_prompt() {
  wait_or_die(
      [] {
        type_keys(" ");
        for (int i = 0; i < 200 && !xytest::main_routine_ended(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return xytest::main_routine_ended();
      },
      "the end of the run");
}

}  // namespace bench
