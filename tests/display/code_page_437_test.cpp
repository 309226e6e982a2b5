// The page as text: each byte as the character its glyph shows, a row as UTF-8 with its
// trailing blanks dropped.
#include <gtest/gtest.h>

#include <string>

#include "display/code_page_437.h"
#include "tests/screen/screen_testing.h"

namespace {

using PageText = xytest::ScreenTest;

TEST_F(PageText, ARowIsItsGlyphsCharactersInUtf8WithoutTrailingBlanks) {
  const struct {
    const char* what;
    std::string bytes;     // written from column 1 of row 3
    std::string expected;  // row_text of row 3
  } rows[] = {
      {"ASCII as it stands", "SiteA.csv,1,-1.9", "SiteA.csv,1,-1.9"},
      {"pictures, not control characters", "\x01\x02\x0D\x18\x7F", "☺☻♪↑⌂"},
      {"letters and signs above 127", "\x81\x84\xE1\xF8\x9C", "üäß°£"},
      {"box drawing and shades", "\xC9\xCD\xBB\xB0\xDB", "╔═╗░█"},
      {"blanks inside are kept, 255 as the no-break space", std::string("a \x00\xFF" "b", 5),
       "a  \u00A0b"},
      {"trailing spaces, empty bytes and 255 are dropped", std::string("x  \x00\xFF  ", 7),
       "x"},
      {"a blank row is empty", "   ", ""},
  };
  for (const auto& row : rows) {
    SetUp();
    write_row(3, row.bytes);
    EXPECT_EQ(display::row_text(page(), 3), row.expected) << row.what;
  }
}

TEST_F(PageText, RowsOutsideThePageAreEmpty) {
  write_row(1, "first");
  write_row(25, "last");
  EXPECT_EQ(display::row_text(page(), 1), "first");
  EXPECT_EQ(display::row_text(page(), 25), "last");
  EXPECT_EQ(display::row_text(page(), 0), "");
  EXPECT_EQ(display::row_text(page(), 26), "");
}

}  // namespace
