// Shared by the frame tests: the screen tests' fresh runtime and text page set, with the frame
// table empty and composition driven as display_thread drives it; the expected pixels of a
// cell; and a picture of the newest frame left behind when a test fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/compose.h"
#include "display/frame_table.h"
#include "display/glyphs.h"
#include "runtime/base/flags.h"
#include "runtime/frame/display_slot.h"
#include "tests/display/frame_picture.h"
#include "tests/screen/screen_testing.h"
#include "tests/support/scripted.h"

namespace xytest {

constexpr int kCellW = 8;
constexpr int kCellH = 16;
constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr int kFrameW = kCols * kCellW;
constexpr int kFrameH = kRows * kCellH;
constexpr uint32_t kBlack = 0xFF000000;

// A copy of a frame's picture and number.
struct frame_copy {
  int64_t number = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Pages are written through ScreenTest::page(), the output page, which is the visible page in
// every frame test.
class FrameTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(rt::visible_page_record(), &page());
    display::frame_table_reset();
    display::composition_reset();
    rt::composition_count.store(0);
    rt::compare_valid.store(0);
    rt::display_pause.store(rt::kPauseIdle);
    rt::front_end composing = xytest::test_front_end();
    composing.compose = display::compose_frame;
    xytest::install_test_front_end(composing);
  }

  void TearDown() override {
    if (!HasFailure()) return;
    const display::pixel_frame* f = display::frame_newest_drawn();
    if (f == nullptr || f->pixels == nullptr) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto file = save_frame_picture(std::string(info->test_suite_name()) + "." +
                                             info->name(),
                                         f->pixels, f->frame_width, f->frame_height);
    std::printf("newest frame written to %s\n", file.string().c_str());
  }

  void put(int col, int row, uint8_t code, uint8_t attr) {
    rt::cell_store(page(), static_cast<size_t>(row - 1) * page().width + (col - 1),
                   static_cast<uint16_t>(code | attr << 8));
  }
  void cursor(int col, int row, bool visible) {
    rt::cursor_state c = rt::cursor_read(page());
    c.col = static_cast<int16_t>(col);
    c.row = static_cast<int16_t>(row);
    c.visible = visible ? 1 : 0;
    rt::cursor_write(page(), c);
  }

  // compose_frame in composition slot `slot` (composition_count before the slot's count).
  void compose_in_slot(uint32_t slot) {
    rt::composition_count.store(slot);
    display::compose_frame();
  }

  // The newest finished frame (ready or shown); number 0 and no pixels when there is none.
  static frame_copy newest() {
    frame_copy out;
    const display::pixel_frame* f = display::frame_newest_drawn();
    if (f == nullptr) return out;
    out.number = f->number;
    out.width = f->frame_width;
    out.height = f->frame_height;
    out.pixels.assign(f->pixels, f->pixels + static_cast<size_t>(f->frame_width) * f->frame_height);
    return out;
  }

  static uint32_t colour(int index) { return rt::default_palette[index]; }

  // The expected pixel (x, y) of a cell (0..7, 0..15) holding `code` drawn in palette
  // colours `fg` on `bg`, from the one-byte-per-pixel glyph table.
  static uint32_t glyph_pixel(uint8_t code, int x, int y, int fg, int bg) {
    return display::font_8x16[(code * kCellH + y) * kCellW + x] ? colour(fg) : colour(bg);
  }

  // The pixels of cell (col, row) (1-based) that differ from `expected(x, y)`, as text.
  template <typename F>
  static std::string block_mismatches(const frame_copy& f, int col, int row, F expected) {
    std::string out;
    for (int y = 0; y < kCellH; ++y) {
      for (int x = 0; x < kCellW; ++x) {
        const uint32_t got = f.at((col - 1) * kCellW + x, (row - 1) * kCellH + y);
        const uint32_t want = expected(x, y);
        if (got != want && out.size() < 400) {
          char text[64];
          std::snprintf(text, sizeof text, " (%d,%d) %08X!=%08X", x, y, got, want);
          out += text;
        }
      }
    }
    return out;
  }
};

}  // namespace xytest
