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

#include "runtime/errors/errors.h"
#include "runtime/errors/statements.h"
#include "runtime/files/file_table.h"
#include "runtime/frame/emulated_memory.h"
#include "runtime/frame/flags.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/palettes.h"
#include "runtime/screen/screen_image.h"
#include "runtime/strings/strings.h"
#include "tool/main_routine.h"

namespace bench {

namespace fs = std::filesystem;

// A scratch folder under /tmp with D: mapped to its "drive" subfolder; removed at exit.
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
  }
  ~scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void write(const std::string& relative, const std::string& bytes) const {
    const fs::path file = drive / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
};

// The runtime as start-up leaves it, without threads: storage, files, the text page, keys.
inline void fresh_runtime() {
  rt::flags_reset();
  rt::error_state_reset();
  rt::return_stack_init();
  rt::string_storage_init();
  rt::var_area_init(1048576);
  rt::emulated_memory_clear();
  rt::low_string_area_init();
  rt::strings_create_constants();
  rt::files_reset();
  rt::font_metrics_init();
  rt::palettes_load();
  rt::screen_tables_init();
  rt::screen_mode_set(rt::kTextMode, 0, 0, rt::kModeGiven);
  rt::keyboard_reset();
  rt::keyboard_state_init();
  rt::main_routine_reset();
}

// main_routine on a detached thread, as program_thread runs it; it parks at its end.
inline void start_routine() {
  std::thread([] {
    rt::main_routine();
    rt::exit_acknowledged.fetch_or(1);
  }).detach();
}

inline void type(const std::string& keys) {
  for (unsigned char c : keys) {
    rt::key_down_event(c);
    rt::key_up_event(c);
  }
}

// Row `row` (1-based) of the page shown, read as the display side reads it, trailing
// spaces cut.
inline std::string row(int row) {
  const rt::screen_image& page = *rt::visible_page_record();
  std::string text;
  for (int col = 1; col <= page.width; ++col) {
    text += static_cast<char>(
        rt::cell_load(page, static_cast<size_t>(row - 1) * page.width + (col - 1)) & 0xFF);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

inline bool closing_prompt_shown() {
  return row(rt::visible_page_record()->height) == "Press any key to continue";
}

// Presses keys at the closing prompt until the routine has parked (a key that comes while the
// prompt still discards earlier keys does not count).
inline void end_at_prompt();

// Polls `condition` every millisecond; ends the benchmark with a message after a minute.
template <typename F>
void wait_or_die(F condition, const char* what) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) {
      std::fprintf(stderr, "gave up waiting for %s\n", what);
      std::_Exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline void end_at_prompt() {
  wait_or_die(
      [] {
        type(" ");
        for (int i = 0; i < 200 && (rt::exit_acknowledged.load() & 1) == 0; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return (rt::exit_acknowledged.load() & 1) != 0;
      },
      "the end of the run");
}

}  // namespace bench
