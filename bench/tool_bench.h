// Shared by the tool's benchmarks: a fresh runtime with its text page, a scratch folder the
// tool is told about by its answers (on Linux drive D: mapped to it through a private
// configuration, on Windows its real drive and path), main_routine on a thread of its own,
// keys reported as the window reports them, and the page's rows.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <process.h>
#endif

#include "tests/tool/routine_thread.h"

namespace bench {

namespace fs = std::filesystem;

struct scratch;
// The scratch folder of the running benchmark, if any.
inline scratch* live_scratch = nullptr;

// A scratch folder in the temporary folder, its "drive" subfolder reached by the tool's
// answers (D: mapped to it on Linux); removed at exit, and by give_up.
struct scratch {
  fs::path root;
  fs::path drive;
  scratch() {
#ifdef _WIN32
    root = fs::temp_directory_path() / ("bench_tool-" + std::to_string(::_getpid()));
    fs::create_directories(root);
    drive = root / "drive";
    fs::create_directories(drive);
#else
    char pattern[] = "/tmp/bench_tool-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root = pattern;
    drive = root / "drive";
    fs::create_directories(drive);
    fs::create_directories(root / "config" / "xyraster" / "drives");
    fs::create_symlink(drive, root / "config" / "xyraster" / "drives" / "d");
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
#endif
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
  // The answers to the tool's first two questions, each ending in Enter, that name the
  // folder `folder` of the drive.
  std::string answers(const std::string& folder) const {
    const xytest::drive_answers a = xytest::answers_for(drive.string(), folder);
    return a.disk + "\r" + a.folder + "\r";
  }
  // The real path of a name the tool opened: on Linux "D:\" stands for the drive folder.
  std::string real_path(std::string name) const {
#ifdef _WIN32
    return name;
#else
    name = name.substr(3);  // "D:\"
    std::replace(name.begin(), name.end(), '\\', '/');
    return (drive / name).string();
#endif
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
