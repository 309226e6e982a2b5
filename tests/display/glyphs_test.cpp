// The built-in glyph tables: size, the code page 437 mapping shown by shapes that only the
// right characters have, and no character left without a glyph.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "display/glyphs.h"

namespace {

constexpr int kRows16 = 16;
constexpr int kRows8 = 8;

// Row `row` of glyph `glyph` as a picture: '#' foreground, '.' background.
std::string row_picture(const uint8_t* font, int rows, int glyph, int row) {
  std::string out;
  for (int x = 0; x < display::kGlyphWidth; ++x)
    out += font[(glyph * rows + row) * display::kGlyphWidth + x] ? '#' : '.';
  return out;
}

int lit_pixels(const uint8_t* font, int rows, int glyph) {
  int n = 0;
  for (int i = 0; i < rows * display::kGlyphWidth; ++i) n += font[glyph * rows * 8 + i] != 0;
  return n;
}

// The runs of foreground pixels in a row picture ("..##..#." has 2).
int runs(const std::string& row) {
  int n = 0;
  for (size_t i = 0; i < row.size(); ++i) n += row[i] == '#' && (i == 0 || row[i - 1] == '.');
  return n;
}

TEST(Glyphs, TablesHoldOneBytePerPixelOfAllGlyphs) {
  EXPECT_EQ(sizeof(display::font_8x8), 16384u);
  EXPECT_EQ(sizeof(display::font_8x16), 32768u);
  for (uint8_t v : display::font_8x16) ASSERT_LE(v, 1);
  for (uint8_t v : display::font_8x8) ASSERT_LE(v, 1);
}

// 'A': a narrow apex, then two legs joined once by a full crossbar, in both sizes.
TEST(Glyphs, LetterAHasApexLegsAndOneCrossbar) {
  const struct {
    const uint8_t* font;
    int rows;
  } fonts[] = {{display::font_8x16.data(), kRows16}, {display::font_8x8.data(), kRows8}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.rows);
    int first = -1, crossbars = 0, two_legs = 0;
    for (int r = 0; r < f.rows; ++r) {
      const std::string row = row_picture(f.font, f.rows, 'A', r);
      if (row == "........") continue;
      if (first < 0) {
        first = r;
        EXPECT_EQ(runs(row), 1) << row;  // the apex is one stroke
      }
      if (runs(row) == 2) ++two_legs;
      // A crossbar: one run spanning from the left leg to the right leg.
      if (runs(row) == 1 && row.find("#####") != std::string::npos && r > first) ++crossbars;
    }
    EXPECT_GE(first, 0);
    EXPECT_EQ(crossbars, 1);
    EXPECT_GE(two_legs, 3);
  }
}

// 201 is the double corner: a top-left corner of two nested strokes that run right and down.
// Its neighbours 205 (double horizontal) and 186 (double vertical) must join it.
TEST(Glyphs, Character201IsTheDoubleTopLeftCornerJoiningItsLines) {
  const uint8_t* f = display::font_8x16.data();
  int top = -1;
  for (int r = 0; r < kRows16 && top < 0; ++r)
    if (row_picture(f, kRows16, 201, r) != "........") top = r;
  ASSERT_GT(top, 0);
  const std::string outer = row_picture(f, kRows16, 201, top);
  const std::string last = row_picture(f, kRows16, 201, kRows16 - 1);
  EXPECT_EQ(outer.back(), '#') << "the outer stroke runs to the right edge: " << outer;
  EXPECT_EQ(outer.front(), '.') << outer;
  EXPECT_EQ(runs(last), 2) << "two strokes run down to the bottom edge: " << last;
  for (int r = 0; r < top; ++r) EXPECT_EQ(row_picture(f, kRows16, 201, r), "........");
  // Rows where 205 has its two lines are the rows where 201's strokes reach the right edge.
  for (int r = 0; r < kRows16; ++r) {
    const bool line = row_picture(f, kRows16, 205, r) == "########";
    EXPECT_EQ(line, row_picture(f, kRows16, 201, r).back() == '#') << "row " << r;
  }
  // 186's two columns are the columns of 201's strokes on the bottom row.
  EXPECT_EQ(row_picture(f, kRows16, 186, kRows16 - 1), last);
}

TEST(Glyphs, Character219IsTheFullBlockAndTheBlanksAreEmpty) {
  const struct {
    int glyph;
    int lit_16;  // of 128
    int lit_8;   // of 64
  } rows[] = {{219, 128, 64}, {0, 0, 0}, {32, 0, 0}, {255, 0, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(lit_pixels(display::font_8x16.data(), kRows16, r.glyph), r.lit_16) << r.glyph;
    EXPECT_EQ(lit_pixels(display::font_8x8.data(), kRows8, r.glyph), r.lit_8) << r.glyph;
  }
  // The half blocks of 220-223: lower, left, right, upper.
  const uint8_t* f = display::font_8x16.data();
  EXPECT_EQ(row_picture(f, kRows16, 220, 15), "########");
  EXPECT_EQ(row_picture(f, kRows16, 220, 0), "........");
  EXPECT_EQ(row_picture(f, kRows16, 221, 7), "####....");
  EXPECT_EQ(row_picture(f, kRows16, 222, 7), "....####");
  EXPECT_EQ(row_picture(f, kRows16, 223, 0), "########");
  EXPECT_EQ(row_picture(f, kRows16, 223, 15), "........");
}

// Every code other than the three blanks draws something, and no two codes of the symbols,
// letters and box-drawing ranges share a glyph: a character missing from the source font or
// mapped onto a look-alike would show here.
TEST(Glyphs, EveryCharacterHasADistinctGlyph) {
  const struct {
    const uint8_t* font;
    int rows;
  } fonts[] = {{display::font_8x16.data(), kRows16}, {display::font_8x8.data(), kRows8}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.rows);
    const size_t size = static_cast<size_t>(f.rows) * display::kGlyphWidth;
    for (int g = 1; g < 255; ++g) {
      if (g == 32) continue;
      EXPECT_GT(lit_pixels(f.font, f.rows, g), 0) << "glyph " << g;
      for (int h = g + 1; h < 255; ++h) {
        if (h == 32) continue;
        EXPECT_NE(std::string(f.font + g * size, f.font + (g + 1) * size),
                  std::string(f.font + h * size, f.font + (h + 1) * size))
            << "glyphs " << g << " and " << h;
      }
    }
  }
}

}  // namespace
