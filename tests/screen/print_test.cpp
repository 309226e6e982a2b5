// Printing on the 80x25 text page: text in, cells and cursor out.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/screen/print.h"
#include "tests/screen/screen_testing.h"
#include "tests/support/scripted.h"

namespace {

using xytest::ScreenTest;

// Exactly 80 characters, one full row of the 80-column page, made of four 20-character groups that
// differ, so a shifted or wrapped cell shows up in the row text.
const std::string k80 =
    "0123456789abcdefghij0123456789ABCDEFGHIJ0123456789klmnopqrst0123456789KLMNOPQRST";

// One print call: `text` is printed and `line_end` is passed as print_text's second argument,
// where a nonzero value asks for a line end after the text.
struct print_step {
  std::string text;
  int line_end;
};

// Steps run in order on the same page, so each one starts from the cursor and the owed line end
// (wrap_pending) that the previous step left.
void run_steps(const std::vector<print_step>& steps) {
  for (const print_step& s : steps) {
    rt::print_text(rt::str_from_text(s.text.data(), static_cast<int32_t>(s.text.size())),
                   s.line_end);
  }
}

// A temporary of the kind string operations hand out, which printing leaves to the statement.
rt::rt_string* temporary(const std::string& text) {
  // The temporary test below expects temp_mark to stand one above its mark after this call and the
  // print, so the true argument is what counts this string among the statement's temporaries.
  rt::rt_string* s = rt::str_new(static_cast<uint32_t>(text.size()), true);
  // Only the bytes are copied; the length comes from `text`, so no terminator is written.
  std::memcpy(s->data, text.data(), text.size());
  return s;
}

// "row 07": the text that marks row 7 before a scroll or clear moves it.
std::string row_label(int row) { return (row < 10 ? "row 0" : "row ") + std::to_string(row); }

using Print = ScreenTest;

// The rows a front end was told scrolling would discard, as they read at that moment.
std::vector<std::string> g_discarded;
// Installed as the front end's row_discarded hook, so it sees the row before the scroll overwrites
// it; each cell's low byte is its character.
void record_discarded(const rt::screen_image& page, int32_t row) {
  std::string text;
  // Rows are 1-based: with width 80, row 25 starts at cell 24 * 80 = 1920.
  const size_t first = static_cast<size_t>(row - 1) * page.width;
  for (size_t i = first; i < first + page.width; ++i) {
    text += static_cast<char>(rt::cell_load(page, i));
  }
  // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the recorded
  // text is "".
  g_discarded.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
}

// Tabs stop at columns 9, 17, ...: from column 1 or 8 a tab goes to 9, and from 9 it goes to 17.
// Text reaching column 80 without a line end leaves the cursor on 80 with wrap_pending 1, and the
// next glyph, not an empty print, takes the owed line end.
TEST_F(Print, TextMovesCursorWrapsAndInterpretsControlBytes) {
  struct row {
    const char* name;
    int start_col, start_row;
    std::vector<print_step> steps;
    // Expected cursor afterwards; `wrap` is the expected wrap_pending.
    int col, row_, wrap;
    std::map<int, std::string> rows;  // expected text of rows; every other row stays blank
  } rows[] = {
      {"80 with line end", 1, 1, {{k80, 1}}, 1, 2, 0, {{1, k80}}},
      {"80 without line end", 1, 1, {{k80, 0}}, 80, 1, 1, {{1, k80}}},
      {"80 without, then empty with line end", 1, 1, {{k80, 0}, {"", 1}}, 1, 2, 0, {{1, k80}}},
      {"80 without, then empty without", 1, 1, {{k80, 0}, {"", 0}}, 80, 1, 1, {{1, k80}}},
      {"80 without, then text", 1, 1, {{k80, 0}, {"X", 0}}, 2, 2, 0, {{1, k80}, {2, "X"}}},
      {"81 without line end", 1, 1, {{k80 + "Z", 0}}, 2, 2, 0, {{1, k80}, {2, "Z"}}},
      {"81 with line end", 1, 1, {{k80 + "Z", 1}}, 1, 3, 0, {{1, k80}, {2, "Z"}}},
      {"short text with line end", 5, 2, {{"abc", 1}}, 1, 3, 0, {{2, "    abc"}}},
      {"tab at column 1", 1, 1, {{"\tX", 0}}, 10, 1, 0, {{1, "        X"}}},
      {"tab at column 8", 1, 1, {{"1234567\tX", 0}}, 10, 1, 0, {{1, "1234567 X"}}},
      {"tab at column 9", 1, 1, {{"12345678\tX", 0}}, 18, 1, 0, {{1, "12345678        X"}}},
      {"tab filling the last column", 75, 1, {{"\t", 0}}, 80, 1, 1, {}},
      {"CR LF gives two line ends", 1, 1, {{"A\r\nB", 0}}, 2, 3, 0, {{1, "A"}, {3, "B"}}},
      {"home", 5, 3, {{"\x0bH", 0}}, 2, 1, 0, {{1, "H"}}},
      {"cursor moves", 1, 1, {{"AB\x1d\x1d" "C\x1f\x1c" "D\x1e", 0}}, 4, 1, 0,
       {{1, "CB"}, {2, "  D"}}},
      {"left stays at column 1 of the region's top row", 1, 1, {{"\x1d", 0}}, 1, 1, 0, {}},
      {"left from column 1 goes to the row above", 1, 3, {{"\x1d", 0}}, 80, 2, 0, {}},
      {"right stays at the region's last cell", 80, 24, {{"\x1c", 0}}, 80, 24, 0, {}},
      {"right from the last column goes to the next row", 80, 3, {{"\x1c", 0}}, 1, 4, 0, {}},
      {"up stays on the region's top row", 4, 1, {{"\x1e", 0}}, 4, 1, 0, {}},
      {"down stays on the region's last row", 4, 24, {{"\x1f", 0}}, 4, 24, 0, {}},
      {"down from row 25 (below the region) stays", 4, 25, {{"\x1f", 0}}, 4, 25, 0, {}},
      {"form feed clears and homes", 1, 1, {{"AB\x0c" "C", 0}}, 2, 1, 0, {{1, "C"}}},
      {"other control bytes are glyphs", 1, 1, {{"\x01\x1b\x08", 0}}, 4, 1, 0,
       {{1, "\x01\x1b\x08"}}},
      {"bytes above 127 are glyphs", 1, 1, {{"\xc9\xdb", 0}}, 3, 1, 0, {{1, "\xc9\xdb"}}},
  };
  // SetUp runs again for every row because the cursor, the cells and the error state are shared
  // runtime state that the earlier row changed.
  for (const auto& r : rows) {
    SetUp();
    place_cursor(r.start_col, r.start_row);
    run_steps(r.steps);
    const rt::cursor_state c = rt::cursor_read(page());
    EXPECT_EQ(c.col, r.col) << r.name;
    EXPECT_EQ(c.row, r.row_) << r.name;
    EXPECT_EQ(c.wrap_pending, r.wrap) << r.name;
    // Every one of the 25 rows is checked, so text that spills onto an unexpected row fails the
    // row with no map entry, which must read "".
    for (int y = 1; y <= 25; ++y) {
      const auto it = r.rows.find(y);
      EXPECT_EQ(row_text(y), it == r.rows.end() ? "" : it->second) << r.name << ", row " << y;
    }
    EXPECT_FALSE(rt::error_pending()) << r.name;
  }
}

// Rows 1-25 start as "row 01" ... "row 25"; the expectation names, for every row, the
// original row now shown there (0: blank), with texts that differ given apart.
TEST_F(Print, LineEndsScrollOnlyThePrintRegionAndClearsFillTheirRows) {
  // Each row sets up the page with act() and then checks the discarded rows, the cursor and the 25
  // row texts.
  struct row {
    const char* name;
    std::vector<std::string> discarded;  // the rows the front end is told of, in order
    std::function<void()> act;
    int col, row_;
    // A positive entry names the "row NN" label expected there, 0 means blank, and a negative
    // entry takes its text from `other` at that row.
    std::vector<int> shown;  // 25 entries
    std::map<int, std::string> other;
  } rows[] = {
      {"line end on row 24 scrolls rows 2-24, row 25 stays", {"row 01"},
       [this] { place_cursor(1, 24); run_steps({{"", 1}}); }, 1, 24,
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 0, 25},
       {}},
      {"line end on row 25, below the region, scrolls the region", {"row 01"},
       [this] { place_cursor(7, 25); run_steps({{"", 1}}); }, 1, 24,
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 0, 25},
       {}},
      {"wrapping past the last cell of row 24 scrolls once", {"row 01"},
       [this] { place_cursor(79, 24); run_steps({{"PQR", 0}}); }, 2, 24,
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, -1, -1, 25},
       {{23, "row 24" + std::string(72, ' ') + "PQ"}, {24, "R"}}},
      {"bottom-row region: line end blanks row 25, the prompt goes there", {"row 25"},
       [] {
         // The expected result puts the cursor on row 25, so the line end scrolls the one-row
         // region: "row 25" is discarded and blanked, and the 13-character prompt leaves the
         // cursor on column 14.
         rt::set_scroll_region(25, 25, 1);
         run_steps({{"", 1}, {"Press any key", 0}});
       },
       14, 25,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, -1},
       {{25, "Press any key"}}},
      {"region 5-10: a line end on row 10 scrolls rows 6-10 only", {"row 05"},
       [] {
         rt::set_scroll_region(5, 10, 1);
         // The downs carry the cursor to row 10, the region's last row, and hold it there, so the
         // line end scrolls rows 5-10 and discards "row 05".
         run_steps({{"\x1f\x1f\x1f\x1f\x1f\x1f", 1}});
       },
       1, 10,
       {1, 2, 3, 4, 6, 7, 8, 9, 10, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
       {}},
      {"whole-page region: a line end on row 25 scrolls all rows", {"row 01"},
       [] {
         // With 0, 0, 0 the region becomes the whole page, so 24 downs reach row 25 and its line
         // end scrolls all 25 rows.
         rt::set_scroll_region(0, 0, 0);
         run_steps({{"\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f"
                     "\x1f\x1f\x1f\x1f\x1f\x1f\x1f", 1}});
       },
       1, 25,
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 0},
       {}},
      {"clear, no kind: region and last row", {},
       [this] { place_cursor(9, 9); rt::screen_clear(0, 0, 0); }, 1, 1,
       std::vector<int>(25, 0), {}},
      {"clear, no kind, region 5-10: rows 5-10 and 25", {},
       [] { rt::set_scroll_region(5, 10, 1); rt::screen_clear(0, 0, 0); }, 1, 5,
       {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 0},
       {}},
      {"clear kind 0, region 5-10: the whole page", {},
       [] { rt::set_scroll_region(5, 10, 1); rt::screen_clear(0, 0, rt::kClearKindGiven); },
       1, 5, std::vector<int>(25, 0), {}},
      {"clear kind 2, region 5-10: the region only", {},
       [] { rt::set_scroll_region(5, 10, 1); rt::screen_clear(2, 0, rt::kClearKindGiven); },
       1, 5,
       {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
       {}},
      {"clear kind 1: only the cursor goes home", {},
       [this] { place_cursor(9, 9); rt::screen_clear(1, 0, rt::kClearKindGiven); }, 1, 1,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
       {}},
  };
  for (const auto& r : rows) {
    SetUp();
    for (int y = 1; y <= 25; ++y) write_row(y, row_label(y));
    g_discarded.clear();
    // The recording hook is installed only around act(), after the labels are written. The plain
    // front end is put back at once so that no later row or test records into g_discarded.
    rt::front_end keeping = xytest::test_front_end();
    keeping.row_discarded = record_discarded;
    xytest::install_test_front_end(keeping);
    r.act();
    xytest::install_test_front_end(xytest::test_front_end());
    EXPECT_EQ(g_discarded, r.discarded) << r.name;
    const rt::cursor_state c = rt::cursor_read(page());
    EXPECT_EQ(c.col, r.col) << r.name;
    EXPECT_EQ(c.row, r.row_) << r.name;
    for (int y = 1; y <= 25; ++y) {
      std::string expected;
      // Example: in the first row, shown[0] is 2, so row 1 must read "row 02" after the scroll.
      if (r.shown[y - 1] > 0) {
        expected = row_label(r.shown[y - 1]);
      } else if (r.shown[y - 1] < 0) {
        expected = r.other.at(y);
      }
      EXPECT_EQ(row_text(y), expected) << r.name << ", row " << y;
    }
  }
}

// The expected attributes follow (fg & 15) | bg << 4, with 0x80 added when fg is 16 or more.
// Example: fg 17 and bg 2 give 0x01 | 0x20 | 0x80 = 0xA1, so a printed 'A' (0x41) is 0xA141 and a
// blank (0x20) is 0xA120.
TEST_F(Print, CellsTakeTheColoursOfThePageAndBlanksTheirFill) {
  struct row {
    int32_t fg;
    uint32_t bg;
    uint16_t printed;    // cell of a printed 'A'
    uint16_t scrolled;   // blank cell a scroll leaves
  } rows[] = {
      {7, 0, 0x0741, 0x0720},  {15, 1, 0x1F41, 0x1F20}, {17, 2, 0xA141, 0xA120},
      {31, 7, 0xFF41, 0xFF20}, {16, 0, 0x8041, 0x8020},
  };
  for (const auto& r : rows) {
    SetUp();
    page().fg_colour = r.fg;
    page().bg_colour = r.bg;
    place_cursor(1, 24);
    // The line end on row 24 scrolls the default region of rows 1-24, so the 'A' moves to row 23
    // and row 24 gets the fill cell.
    run_steps({{"A", 1}});  // prints on row 24, then scrolls it to row 23
    EXPECT_EQ(cell(1, 23), r.printed) << r.fg << "/" << r.bg;
    EXPECT_EQ(cell(1, 24), r.scrolled) << r.fg << "/" << r.bg;
    EXPECT_EQ(rt::blank_cell(), r.scrolled) << r.fg << "/" << r.bg;
  }

  // A clear with a colour given fills with that background, keeping the foreground.
  SetUp();
  page().fg_colour = 14;
  // Background 4 with foreground 14 gives attribute 0x4E. Afterwards the page's bg_colour is still
  // 0, so the given colour only fills this clear.
  rt::screen_clear(0, 4, rt::kClearKindGiven | rt::kClearColourGiven);
  EXPECT_EQ(cell(1, 1), 0x4E20);
  EXPECT_EQ(cell(80, 25), 0x4E20);
  EXPECT_EQ(page().fg_colour, 14);
  EXPECT_EQ(page().bg_colour, 0u);
}

// print_make_fit only moves the cursor. From column 71, ten characters end exactly on column 80
// and fit, while eleven start a new line. Column 1 never moves, and an owed line end (wrap_pending
// 1) also leaves the cursor where it is.
TEST_F(Print, MakeFitStartsANewLineOnlyWhenTheTextWouldNotFit) {
  struct row {
    int col;
    uint8_t wrap;
    std::string text;
    int col_after, row_after;
  } rows[] = {
      {1, 0, std::string(100, 'x'), 1, 3},  // column 1 never starts a new line
      {71, 0, "0123456789", 71, 3},         // ends exactly on column 80
      {71, 0, "0123456789A", 1, 4},
      {75, 0, "0123456789", 1, 4},
      {80, 1, "0123456789", 80, 3},         // a line end is owed already
  };
  for (const auto& r : rows) {
    SetUp();
    // The cursor, including wrap_pending, is written directly to set each starting state.
    rt::cursor_state c = rt::cursor_read(page());
    c.col = static_cast<int16_t>(r.col);
    c.row = 3;
    c.wrap_pending = r.wrap;
    rt::cursor_write(page(), c);
    rt::rt_string* s = rt::str_from_text(r.text.data(), static_cast<int32_t>(r.text.size()));
    rt::print_make_fit(s);
    c = rt::cursor_read(page());
    EXPECT_EQ(c.col, r.col_after) << r.col << " " << r.text;
    EXPECT_EQ(c.row, r.row_after) << r.col << " " << r.text;
    EXPECT_EQ(row_text(3), "") << "nothing is printed";
  }
}

// Every bad call must set error 5 and leave the cells, the cursor and the default view rows 1-24
// from the fresh text screen as they were.
TEST_F(Print, BadClearAndRegionArgumentsRaiseFiveAndChangeNothing) {
  struct row {
    const char* name;
    std::function<void()> act;
  } rows[] = {
      {"clear kind 3", [] { rt::screen_clear(3, 0, rt::kClearKindGiven); }},
      {"clear kind -1", [] { rt::screen_clear(-1, 0, rt::kClearKindGiven); }},
      {"clear colour beyond the mask",
       [] { rt::screen_clear(0, 0x10000, rt::kClearKindGiven | rt::kClearColourGiven); }},
      {"clear colour -1", [] { rt::screen_clear(0, -1, rt::kClearColourGiven); }},
      {"region top 0", [] { rt::set_scroll_region(0, 5, 1); }},
      {"region bottom beyond the rows", [] { rt::set_scroll_region(3, 26, 1); }},
      {"region top below bottom", [] { rt::set_scroll_region(6, 5, 1); }},
  };
  for (const auto& r : rows) {
    SetUp();
    write_row(1, "kept");
    place_cursor(7, 3);
    r.act();
    EXPECT_EQ(rt::error_state.error_number, 5u) << r.name;
    EXPECT_EQ(row_text(1), "kept") << r.name;
    const rt::cursor_state c = rt::cursor_read(page());
    EXPECT_EQ(c.col, 7) << r.name;
    EXPECT_EQ(c.row, 3) << r.name;
    EXPECT_EQ(page().view_top, 1) << r.name;
    EXPECT_EQ(page().view_bottom, 24) << r.name;
  }
}

// The clear homes the cursor; it must also drop the owed line end, or "first" would take it and
// land on row 2.
TEST_F(Print, ClearForgetsALineEndOwedByTheClearedText) {
  run_steps({{k80, 0}});
  ASSERT_EQ(rt::cursor_read(page()).wrap_pending, 1);
  rt::screen_clear(0, 0, 0);
  run_steps({{"first", 0}});
  EXPECT_EQ(row_text(1), "first");
  EXPECT_EQ(row_text(2), "");
}

TEST_F(Print, PrintLeavesTemporariesToTheStatementAndDoesNothingWhileAnErrorIsPending) {
  // Releasing back to this mark later must drop exactly the temporary made below.
  const uint32_t mark = rt::temp_mark();
  rt::rt_string* abc = temporary("abc");
  rt::print_make_fit(abc);
  rt::print_text(abc, 1);
  // Printing neither frees the temporary nor changes its text; the statement releases it
  // afterwards through str_release_temps.
  EXPECT_EQ(rt::temp_mark(), mark + 1);
  EXPECT_EQ(xytest::text_of(abc), "abc");
  EXPECT_EQ(row_text(1), "abc");
  rt::str_release_temps(mark, 0);
  EXPECT_EQ(rt::temp_mark(), mark);

  // While error 5 is pending, the print, the clear and the region change all do nothing. The
  // cursor stays on column 1 of row 2, where the line end after "abc" put it, and view_top stays
  // 1.
  rt::raise_error(5);
  rt::print_text(temporary("def"), 1);
  rt::screen_clear(0, 0, 0);
  rt::set_scroll_region(25, 25, 1);
  // This releases the "def" temporary made while the error was pending.
  rt::str_release_temps(mark, 0);
  EXPECT_EQ(row_text(1), "abc");
  EXPECT_EQ(row_text(2), "");
  const rt::cursor_state c = rt::cursor_read(page());
  EXPECT_EQ(c.col, 1);
  EXPECT_EQ(c.row, 2);
  EXPECT_EQ(page().view_top, 1);

  // A text the caller keeps is printed and left alone.
  rt::error_state_reset();
  // Assigning into a string made with false gives a string the caller keeps, not a temporary of
  // the statement.
  rt::rt_string* kept = rt::str_new(0, false);
  kept = rt::str_assign(kept, rt::str_from_cstr("xyz"));
  rt::print_text(kept, 0);
  EXPECT_EQ(xytest::text_of(kept), "xyz");
  EXPECT_EQ(row_text(2), "xyz");
}

TEST_F(Print, BellPausesThePrintForAQuarterSecondAndPrintsNothing) {
  // Only sleeps made while recording is on are kept, which limits the check to this print.
  backend_->record_sleeps(true);
  run_steps({{"A\aB", 0}});
  backend_->record_sleeps(false);
  EXPECT_EQ(row_text(1), "AB");
  std::vector<std::string> sleeps;
  // Of the backend's recorded calls, only the sleeps are collected: the bell is expected to make
  // exactly one sleep of 250 and no glyph, so 'A' and 'B' stay adjacent.
  for (const auto& c : backend_->calls()) {
    if (c.kind == platform::call::sleep) sleeps.push_back(c.detail);
  }
  EXPECT_EQ(sleeps, std::vector<std::string>{"250"});
}

}  // namespace
