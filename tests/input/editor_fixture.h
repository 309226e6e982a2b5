// The line editor tests' fixture: the frame tests' page set and composition, a clean
// keyboard, the editor run on a program thread of its own, and keys typed into it from the
// test's thread as the window would report them.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/emulated_memory.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keyboard_internal.h"
#include "runtime/keyboard/line_input.h"
#include "runtime/screen/print.h"
#include "tests/display/display_testing.h"

namespace xytest {

constexpr auto kEditorLimit = std::chrono::seconds(30);

// Key codes typed as text: every byte is a character key.
inline std::vector<int32_t> keys(const std::string& text) {
  std::vector<int32_t> out;
  for (char c : text) out.push_back(static_cast<uint8_t>(c));
  return out;
}
inline std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline const std::vector<int32_t> kEnterKey{13};
inline const std::vector<int32_t> kBackspaceKey{8};
inline const std::vector<int32_t> kTabKey{9};

class EditorTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    rt::keyboard_reset();
    rt::keyboard_state_init();
    rt::display_started.store(0);
  }
  void TearDown() override {
    FrameTest::TearDown();
    rt::keyboard_reset();
  }

  // Pairs waiting in the ring.
  static int ring_count() {
    return rt::kKeyRingCapacity - static_cast<int>(rt::key_ring_room());
  }

  // Presses and releases each key in turn, waiting for room in the ring so none is dropped.
  static void type(const std::vector<int32_t>& codes) {
    for (int32_t code : codes) {
      const auto give_up = std::chrono::steady_clock::now() + kEditorLimit;
      while (rt::key_ring_room() == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      rt::key_down_event(code);
      rt::key_up_event(code);
    }
  }

  // Waits up to the limit for `done`; true when it came.
  static bool wait_for(const std::atomic<bool>& done) {
    const auto give_up = std::chrono::steady_clock::now() + kEditorLimit;
    while (!done.load() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done.load();
  }

  // Prints `prompt` at the cursor, then runs input_statement(count, line_end) on a program
  // thread while `typed` is typed. Returns whether it returned within the limit; if it did
  // not, stop_request makes it return so the thread can be joined.
  bool edit(const std::string& prompt, int32_t count, uint8_t line_end,
            const std::vector<int32_t>& typed) {
    const uint32_t mark = rt::temp_mark();
    rt::print_text(rt::str_from_cstr(prompt.c_str()), 0);
    rt::str_release_temps(mark, 0);
    std::atomic<bool> done{false};
    std::thread program([&] {
      rt::input_statement(count, line_end);
      done.store(true);
    });
    type(typed);
    const bool returned = wait_for(done);
    if (!returned) rt::stop_request.store(1);
    program.join();
    return returned;
  }

  // One string variable in slot 1 of the input tables.
  rt::rt_string* string_slot(int slot, uint32_t type = rt::kInputTypeString) {
    rt::rt_string* s = rt::str_new(0, false);
    rt::input_targets[slot] = s;
    rt::input_types[slot] = type;
    return s;
  }
  // The cursor of the output page as (col, row).
  std::pair<int, int> cursor() {
    const rt::cursor_state c = rt::cursor_read(page());
    return {c.col, c.row};
  }
};

}  // namespace xytest
