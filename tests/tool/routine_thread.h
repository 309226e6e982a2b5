// The interpolation tool run headless: main_routine on a thread of its own, keys reported as
// the window reports them, and the shown page's rows. Free of the test framework, so the
// benchmarks drive the tool the same way as the tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "runtime/base/emulated_memory.h"
#include "runtime/base/flags.h"
#include "runtime/files/file_table.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keyboard_internal.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/screen_image.h"
#include "tests/support/runtime_reset.h"
#include "tool/main_routine.h"

namespace xytest {

// The runtime as start-up leaves it for the tool, without threads: storage, files, the text
// page, the keyboard and the routine's own state.
inline void fresh_tool_runtime() {
  fresh_runtime();
  rt::files_reset();
  fresh_text_screen();
  fresh_keyboard();
  rt::main_routine_reset();
}

// Starts main_routine on a detached thread as program_thread runs it: once the routine has
// ended it acknowledges, and the thread stays parked for good.
inline void start_main_routine() {
  std::thread([] {
    rt::main_routine();
    rt::exit_acknowledged.fetch_or(1);
  }).detach();
}

// The routine has ended: parked after the closing prompt or a No.
inline bool main_routine_ended() { return (rt::exit_acknowledged.load() & 1) != 0; }

// The answers to the disk and folder questions that reach `relative` (parts joined by '\')
// below the real folder `root`: on Linux drive D:, which the caller maps to `root`; on
// Windows, where drive letters are the machine's own, `root`'s real drive and path.
struct drive_answers {
  std::string disk;
  std::string folder;
};
inline drive_answers answers_for(const std::string& root, const std::string& relative) {
#ifdef _WIN32
  const std::string below_root = root.substr(3);  // after "C:\"
  return {root.substr(0, 1), relative.empty() ? below_root : below_root + "\\" + relative};
#else
  (void)root;
  return {"D", relative};
#endif
}

// Reports each byte as a key going down and up (13 is Enter), each once the ring has room
// for it (up to 30 s): an answer longer than the ring would otherwise lose its tail.
inline void type_keys(const std::string& keys) {
  for (unsigned char c : keys) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (rt::key_ring_room() == 0 &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rt::key_down_event(c);
    rt::key_up_event(c);
  }
}

// Row `row` (1-based) of the page shown, read as the display side reads it (the tool prints
// to the shown page), trailing spaces cut.
inline std::string shown_row(int row) {
  const rt::screen_image& page = *rt::visible_page_record();
  std::string text;
  for (int col = 1; col <= page.width; ++col) {
    text += static_cast<char>(
        rt::cell_load(page, static_cast<size_t>(row - 1) * page.width + (col - 1)) & 0xFF);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

inline bool closing_prompt_shown() {
  return shown_row(rt::visible_page_record()->height) == "Press any key to continue";
}

}  // namespace xytest
