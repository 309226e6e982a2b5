// The end of a run: the closing prompt on the bottom row with the files closed and the keys
// typed before it discarded; the stop request while it shows; and the orderly exit of the
// whole thread set after a close request or a stop chord, in the line editor or at the
// prompt.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/files/file_ops.h"
#include "runtime/files/file_table.h"
#include "runtime/frame/program_end.h"
#include "runtime/frame/startup.h"
#include "runtime/frame/statements.h"
#include "tests/input/editor_fixture.h"
#include "tests/support/scripted.h"
#include "tests/support/temp_dir.h"

namespace xytest {
namespace {

class ProgramEnd : public EditorTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EditorTest::SetUp();
    rt::files_reset();
  }
  void TearDown() override {
    EditorTest::TearDown();
    rt::files_reset();
  }

  // Runs program_end on a program thread of its own, left parked for good as the real one.
  static void start_program_end() { std::thread(rt::program_end).detach(); }

  // Row `row` of the shown page as the display side reads it (the program thread may be
  // changing its selections meanwhile), trailing spaces cut.
  static std::string shown_row(int row) {
    const rt::screen_image& shown = *rt::visible_page_record();
    std::string text;
    for (int col = 0; col < shown.width; ++col) {
      const size_t cell = static_cast<size_t>(row - 1) * shown.width + col;
      text += static_cast<char>(rt::cell_load(shown, cell));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // Waits up to the editor limit for `holds`.
  template <typename F>
  static bool until(F holds) {
    const auto give_up = std::chrono::steady_clock::now() + kEditorLimit;
    while (!holds() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return holds();
  }
};

TEST_F(ProgramEnd, PromptOnTheBottomRowWaitsForAKeyTypedAfterIt) {
  temp_dir folder;
  const std::string path = folder.at("out.txt");
  rt::rt_string name{};
  name.data = reinterpret_cast<uint8_t*>(const_cast<char*>(path.data()));
  name.len = static_cast<int32_t>(path.size());
  name.read_only = 1;
  rt::file_open(&name, rt::kModeOutput, 0, 0, 3, 0, false);
  ASSERT_EQ(rt::file_number_state(3), 1);
  for (int row = 1; row <= 24; ++row) write_row(row, "row " + std::to_string(row));
  write_row(25, "last row text");
  place_cursor(5, 10);
  rt::exit_claimed.store(1);
  rt::auto_display.store(0);
  type(keys("xy"));  // typed while the tool was still working

  start_program_end();
  // auto_display comes back on once the waiting keys are gone.
  ASSERT_TRUE(until([] { return rt::auto_display.load() == 1; }));
  EXPECT_EQ(ring_count(), 0);
  EXPECT_EQ(row_text(25), rt::kClosingPrompt);
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(row_text(row), "row " + std::to_string(row));
  EXPECT_EQ(page().view_top, 25);
  EXPECT_EQ(page().view_bottom, 25);
  EXPECT_EQ(cursor(), std::make_pair(26, 25));
  EXPECT_EQ(rt::file_number_state(3), 0) << "every file closed";
  EXPECT_EQ(rt::exit_claimed.load(), 0);

  // Three key polls later the discarded keys have still not answered the prompt.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_EQ(rt::program_ended.load(), 0);
  EXPECT_EQ(rt::exit_acknowledged.load(), 0);

  type(keys("k"));
  ASSERT_TRUE(until([] { return (rt::exit_acknowledged.load() & 1) != 0; }));
  EXPECT_EQ(rt::program_ended.load(), 1);
  EXPECT_EQ(ring_count(), 0) << "the answering key is consumed";
}

// With nobody to press a key (a batch run) the run ends at once: the files closed, no
// prompt, the page as the tool left it.
TEST_F(ProgramEnd, WithoutSomeoneToPressAKeyTheRunEndsWithoutThePrompt) {
  for (int row = 1; row <= 25; ++row) write_row(row, "row " + std::to_string(row));
  rt::front_end nobody_there = xytest::test_front_end();
  nobody_there.closing_prompt_waits = false;
  xytest::install_test_front_end(nobody_there);
  start_program_end();
  const bool ended = until([] { return (rt::exit_acknowledged.load() & 1) != 0; });
  xytest::install_test_front_end(xytest::test_front_end());
  ASSERT_TRUE(ended) << "the run waited at the end";
  EXPECT_EQ(rt::program_ended.load(), 1);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(row), "row " + std::to_string(row));
}

// The orderly exit's stop request reaches a program thread waiting at the prompt (its key
// poll looks every 100 ms; a loaded machine may be later, so no time is asserted here): the
// thread acknowledges without ending the run itself.
TEST_F(ProgramEnd, StopRequestAtThePromptIsAcknowledgedWithoutEndingTheRun) {
  rt::auto_display.store(0);
  start_program_end();
  ASSERT_TRUE(until([] { return rt::auto_display.load() == 1; }));
  EXPECT_EQ(rt::exit_acknowledged.load() & 1, 0) << "acknowledged before anyone asked";
  rt::stop_request.store(1);
  ASSERT_TRUE(until([] { return (rt::exit_acknowledged.load() & 1) != 0; }));
  EXPECT_EQ(rt::program_ended.load(), 0);
}

// A routine as the tool's dialogue ends: one typed answer, the stop check after it, then the
// closing prompt.
rt::rt_string* g_answer = nullptr;

// The status of a death-test child that had not ended after 30 s.
constexpr int kHung = 124;
void answer_then_end() {
  rt::input_targets[1] = g_answer;
  rt::input_types[1] = rt::kInputTypeString;
  rt::input_statement(1, 1);
  if (rt::stop_request.load() != 0) rt::stop_program_thread();
  rt::program_end();
}

// Every way of ending, at the two places where the program thread waits for the user, ends
// the process through the orderly exit with status 0. A run that hung is ended by the
// watchdog thread, with status kHung instead.
TEST_F(ProgramEnd, CloseRequestOrStopChordEndTheRunInTheEditorAndAtThePrompt) {
  enum moment { in_editor, at_prompt };
  enum trigger { close_request, stop_chord, key_at_prompt };
  const struct {
    const char* what;
    moment when;
    trigger how;
  } rows[] = {
      {"close request in the editor", in_editor, close_request},
      {"stop chord in the editor", in_editor, stop_chord},
      {"close request at the prompt", at_prompt, close_request},
      {"stop chord at the prompt", at_prompt, stop_chord},
      {"a key at the prompt", at_prompt, key_at_prompt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EXIT(
        {
          std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(kHung);
          }).detach();
          // Composition off before the answer, so the prompt's auto_display 1 marks the end
          // of the discarding of waiting keys.
          rt::auto_display.store(0);
          g_answer = rt::str_new(0, false);
          rt::program_entry = answer_then_end;
          rt::start_threads();
          if (r.when == at_prompt) {
            type(keys("C") + kEnterKey);
            until([] {
              return shown_row(25) == rt::kClosingPrompt && rt::auto_display.load() == 1;
            });
          } else {
            until([] { return rt::cursor_read(*rt::visible_page_record()).visible == 1; });
          }
          switch (r.how) {
            case close_request: rt::exit_request.store(1); break;
            case stop_chord: rt::key_down_event(rt::kKeyBreak); break;
            case key_at_prompt: type(keys(" ")); break;
          }
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        ::testing::ExitedWithCode(0), "^$");
  }
}

}  // namespace
}  // namespace xytest
