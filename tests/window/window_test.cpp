// The real window: its client area and title at start, the picture of coloured text at the
// cells it was printed to, the snap-back after a resize from outside, and the close button
// that asks for the end but keeps the window.
#include "tests/window/window_testing.h"

#include "display/glyphs.h"
#include "runtime/base/errors.h"
#include "runtime/screen/print.h"
#include "window/window_state.h"

namespace xytest {
namespace {

using WindowStartTest = WindowTest;

TEST_F(WindowStartTest, ClientAreaIs640By400TitledUntitledAtTheOrigin) {
  EXPECT_EQ(probe_.title(window_), "Untitled");
  EXPECT_EQ(size(), std::make_pair(640, 400));
  int x = -1, y = -1;
  Window child;
  XTranslateCoordinates(probe_.display(), window_, probe_.root(), 0, 0, &x, &y, &child);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
  EXPECT_EQ(rt::window_ready.load(), 1);
  EXPECT_EQ(window::window_id.load(), window_) << "boxes are owned by the window";
  for (const platform::box_record& box : window_environment::backend().boxes()) {
    ADD_FAILURE() << "start-up showed a box: " << box.caption << ": " << box.text;
  }
}

// Each row prints a text in its colours at a place; every pixel of every printed cell must
// show the glyph in the foreground colour over the background colour of the palette, and
// the cell after the text the page's blank.
TEST_F(WindowStartTest, PrintedColouredTextShowsItsGlyphsInPaletteColoursAtItsCells) {
  struct print_case {
    int col, row;
    int fg, bg;
    std::string text;
  };
  const print_case cases[] = {
      {1, 1, 14, 1, "Hello"},       // yellow on blue, top-left corner
      {40, 12, 15, 4, "Xy@#"},      // bright white on red, mid-screen
      {75, 25, 10, 0, "end"},       // light green on black, bottom row
      {20, 7, 0, 7, "\xDB\xB1g"},   // black on light grey: full block, shade, descender
  };
  fill_page(' ', 0x07);
  rt::screen_image& p = page();
  for (const print_case& c : cases) {
    p.fg_colour = c.fg;
    p.bg_colour = static_cast<uint32_t>(c.bg);
    rt::cursor_state cursor = rt::cursor_read(p);
    cursor.col = static_cast<int16_t>(c.col);
    cursor.row = static_cast<int16_t>(c.row);
    rt::cursor_write(p, cursor);
    rt::print_text(rt::str_from_text(c.text.data(), static_cast<int32_t>(c.text.size())), 0);
  }
  p.fg_colour = 7;
  p.bg_colour = 0;
  ASSERT_TRUE(wait_new_picture());
  const screenshot& shot = shoot();
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 400);
  auto colour = [](int index) { return rt::default_palette[index] & 0xFFFFFFu; };
  for (const print_case& c : cases) {
    SCOPED_TRACE(c.text);
    for (size_t i = 0; i <= c.text.size() && c.col + static_cast<int>(i) <= 80; ++i) {
      const bool blank = i == c.text.size();
      const uint8_t code = blank ? ' ' : static_cast<uint8_t>(c.text[i]);
      const int x0 = (c.col - 1 + static_cast<int>(i)) * 8;
      const int y0 = (c.row - 1) * 16;
      int wrong = 0;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool on = display::font_8x16[(code * 16 + y) * 8 + x] != 0;
          const uint32_t want = blank ? (on ? colour(7) : colour(0))
                                      : (on ? colour(c.fg) : colour(c.bg));
          if (shot.at(x0 + x, y0 + y) != want) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << "cell " << i << " ('" << static_cast<char>(code) << "') at pixel "
                          << x0 << "," << y0;
    }
  }
}

TEST_F(WindowStartTest, AWindowResizedFromOutsideSnapsBackTo640By400) {
  struct resize_case {
    unsigned width, height;
  };
  for (const resize_case& c : {resize_case{800, 600}, resize_case{320, 200},
                               resize_case{641, 400}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    XResizeWindow(probe_.display(), window_, c.width, c.height);
    XSync(probe_.display(), False);
    EXPECT_TRUE(wait_until([&] { return size() == std::make_pair(640, 400); }))
        << "still " << size().first << "x" << size().second;
    ASSERT_TRUE(wait_new_picture());
    const screenshot& shot = shoot();
    EXPECT_EQ(shot.width, 640);
  }
}

TEST_F(WindowStartTest, TheCloseButtonAsksForTheEndAndTheWindowStays) {
  rt::exit_request.store(0);
  probe_.request_close(window_);
  EXPECT_TRUE(wait_until([] { return (rt::exit_request.load() & 1) != 0; }));
  // The window goes on drawing and stays on screen.
  ASSERT_TRUE(wait_new_picture());
  EXPECT_TRUE(probe_.viewable(window_));
  EXPECT_EQ(size(), std::make_pair(640, 400));
  // A second request is as harmless.
  probe_.request_close(window_);
  ASSERT_TRUE(wait_redraw_ticks(3));
  EXPECT_TRUE(probe_.viewable(window_));
  rt::exit_request.store(0);
}

}  // namespace
}  // namespace xytest
