// The line editor on the string path: keys typed in through key_down_event, the screen cells
// and the variable read back; wrapping and the take-back across rows; the 255-byte limit;
// the stop request; the one-frame wait over the real composition.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/base/errors.h"
#include "tests/input/editor_fixture.h"

namespace xytest {
namespace {

using Editor = EditorTest;

// Typing after the prompt "? " on row 1 into one variable-length string, line end set.
TEST_F(Editor, TypedLinesGiveTheVariableAndTheEchoAfterThePrompt) {
  const std::vector<int32_t> kArrows{rt::kKeyLeft, rt::kKeyRight, rt::kKeyUp, rt::kKeyDelete,
                                     rt::kKeyHome, rt::kKeyF1};
  const struct {
    const char* what;
    std::vector<int32_t> typed;
    std::string value;  // the variable afterwards; the echo after the prompt is the same text
    std::string echo;   // when the screen shows something else (quotes)
  } rows[] = {
      {"one key", keys("C") + kEnterKey, "C", ""},
      {"Enter alone", kEnterKey, "", ""},
      {"Backspace mid-line", keys("abc") + kBackspaceKey + keys("d") + kEnterKey, "abd", ""},
      {"Backspace on an empty line", kBackspaceKey + keys("x") + kEnterKey, "x", ""},
      {"comma refused with one variable", keys("a,b") + kEnterKey, "ab", ""},
      {"quoted comma; nothing after the closing quote",
       keys("\"a,b\"c,") + kEnterKey, "a,b", "\"a,b\""},
      {"closing quote taken back by Backspace", keys("\"a,b\"") + kBackspaceKey + keys("c") +
       kEnterKey, "a,bc", "\"a,bc"},
      {"quote after other characters is kept", keys("12\"") + kEnterKey, "12\"", ""},
      {"spaces kept at both ends", keys("  x  ") + kEnterKey, "  x  ", ""},
      {"space before a quote makes it ordinary", keys(" \"a,") + kEnterKey, " \"a", ""},
      {"Tab at the start: 8 spaces", kTabKey + keys("x") + kEnterKey, "        x", ""},
      {"Tab after 3 characters: 5 spaces", keys("abc") + kTabKey + keys("x") + kEnterKey,
       "abc     x", ""},
      {"cursor and function keys do nothing", keys("a") + kArrows + keys("b") + kEnterKey, "ab",
       ""},
      {"bell is not part of the line", keys("a") + std::vector<int32_t>{7} + keys("b") +
       kEnterKey, "ab", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    FrameTest::SetUp();
    rt::keyboard_reset();
    rt::keyboard_state_init();
    rt::rt_string* var = string_slot(1);
    ASSERT_TRUE(edit("? ", 1, 1, r.typed));
    EXPECT_EQ(text_of(var), r.value);
    const std::string echo = r.echo.empty() ? r.value : r.echo;
    const std::string shown = "? " + echo;
    EXPECT_EQ(row_text(1), shown.substr(0, shown.find_last_not_of(' ') + 1));
    EXPECT_EQ(row_text(2), "");
    EXPECT_EQ(cursor(), std::make_pair(1, 2));
    EXPECT_EQ(rt::cursor_read(page()).visible, 0) << "cursor visibility restored";
    EXPECT_EQ(ring_count(), 0);
  }
}

// Without the line end the cursor stays right after the echo.
TEST_F(Editor, WithoutLineEndTheCursorStaysAfterTheEcho) {
  rt::rt_string* var = string_slot(1);
  ASSERT_TRUE(edit("Name? ", 1, 0, keys("abc") + kEnterKey));
  EXPECT_EQ(text_of(var), "abc");
  EXPECT_EQ(row_text(1), "Name? abc");
  EXPECT_EQ(cursor(), std::make_pair(10, 1));
}

// A line that wrapped onto the next row and is shortened by Backspace is redrawn across the
// row boundary; the next key lands right after the remaining text. At the bottom row the
// wrap scrolled the page; taking it back brings the rows above back too.
TEST_F(Editor, WrappedLineShortenedByBackspaceIsRedrawnAcrossTheRowBoundary) {
  const struct {
    int prompt_row;
  } rows[] = {{1}, {25}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.prompt_row);
    FrameTest::SetUp();
    rt::keyboard_reset();
    rt::keyboard_state_init();
    write_row(24, "row above");
    place_cursor(1, r.prompt_row);
    rt::rt_string* var = string_slot(1);
    const std::string a79(79, 'a');
    ASSERT_TRUE(edit("? ", 1, 0,
                     keys(a79) + kBackspaceKey + kBackspaceKey + keys("b") + kEnterKey));
    const std::string line = std::string(77, 'a') + "b";
    EXPECT_EQ(text_of(var), line);
    EXPECT_EQ(row_text(r.prompt_row), "? " + line);
    if (r.prompt_row < 25) {
      EXPECT_EQ(row_text(r.prompt_row + 1), "");
    }
    EXPECT_EQ(row_text(24), "row above");
    const rt::cursor_state c = rt::cursor_read(page());
    EXPECT_EQ(c.col, 80);
    EXPECT_EQ(c.row, r.prompt_row);
    EXPECT_NE(c.wrap_pending, 0) << "the last column is filled, the line end owed";
  }
}

// After 255 bytes further keys are neither echoed nor kept; Backspace still works.
TEST_F(Editor, LineStopsAt255BytesAndBackspaceStillWorks) {
  rt::rt_string* var = string_slot(1);
  ASSERT_TRUE(edit("? ", 1, 1,
                   keys(std::string(260, 'x')) + kBackspaceKey + keys("yz") + kEnterKey));
  EXPECT_EQ(text_of(var), std::string(254, 'x') + "y");
  // 2 + 255 bytes: three full rows and 17 cells of the fourth.
  EXPECT_EQ(row_text(1), "? " + std::string(78, 'x'));
  EXPECT_EQ(row_text(2), std::string(80, 'x'));
  EXPECT_EQ(row_text(3), std::string(80, 'x'));
  EXPECT_EQ(row_text(4), std::string(16, 'x') + "y");
  EXPECT_EQ(cursor(), std::make_pair(1, 5));
}

// A stop request while waiting returns at once: the values typed so far are stored, nothing
// is restored (the cursor stays shown).
TEST_F(Editor, StopRequestWhileWaitingReturnsAtOnce) {
  rt::rt_string* var = string_slot(1);
  std::atomic<bool> done{false};
  std::thread program([&] {
    rt::input_statement(1, 1);
    done.store(true);
  });
  // The arrow key, ignored, is taken off the ring only after "b" has been dealt with.
  type(keys("ab") + std::vector<int32_t>{rt::kKeyLeft});
  while (ring_count() != 0) std::this_thread::yield();
  rt::stop_request.store(1);
  const bool returned = wait_for(done);
  program.join();
  ASSERT_TRUE(returned);
  EXPECT_EQ(text_of(var), "ab");
  EXPECT_EQ(rt::cursor_read(page()).visible, 1);
  EXPECT_EQ(cursor(), std::make_pair(3, 1)) << "no line end";
}

// With an error pending the editor does nothing: no clearing, no echo, no key taken.
TEST_F(Editor, PendingErrorAtEntryDoesNothing) {
  rt::rt_string* var = string_slot(1);
  rt::str_assign(var, rt::str_from_cstr("kept"));
  type(keys("z"));
  rt::raise_error(53);
  rt::input_statement(1, 1);
  EXPECT_EQ(text_of(var), "kept");
  EXPECT_EQ(row_text(1), "");
  EXPECT_EQ(ring_count(), 1);
}

// With auto_display 0 before the call, the editor composes while the user types and, after
// Enter, waits until the display side has composed one more frame (showing the finished
// line) and turned composition off again.
TEST_F(Editor, AutoDisplayOffBeforeTheCallGetsOneLastFrameOfTheLine) {
  rt::auto_display.store(0);
  rt::display_started.store(1);
  std::atomic<bool> stop_display{false};
  std::thread display([&] {
    while (!stop_display.load()) {
      rt::composition_slot();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  });
  rt::rt_string* var = string_slot(1);
  const bool returned = edit("? ", 1, 1, keys("Q") + kEnterKey);
  stop_display.store(true);
  display.join();
  ASSERT_TRUE(returned);
  EXPECT_EQ(text_of(var), "Q");
  EXPECT_EQ(rt::auto_display.load(), 0);
  EXPECT_EQ(block_mismatches(newest(), 3, 1,
                             [](int x, int y) { return glyph_pixel('Q', x, y, 7, 0); }),
            "");
}

}  // namespace
}  // namespace xytest
