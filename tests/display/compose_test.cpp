// Composition of the visible text page: cells in, a block of pixels out; blinking and the
// cursor by composition slot; frames given back when nothing changed; the display_pause
// hand-shake; the two alert boxes.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "display/cursor_shape.h"
#include "runtime/screen/images.h"
#include "tests/display/display_testing.h"

namespace {

using xytest::frame_copy;
using xytest::kBlack;
using xytest::kCellH;
using xytest::kCellW;
using xytest::kFrameH;
using xytest::kFrameW;

using Compose = xytest::FrameTest;

// Pixels outside cell (col, row) that differ between two frames.
int changes_outside(const frame_copy& a, const frame_copy& b, int col, int row) {
  int n = 0;
  for (int y = 0; y < kFrameH; ++y) {
    for (int x = 0; x < kFrameW; ++x) {
      const bool inside = x / kCellW == col - 1 && y / kCellH == row - 1;
      if (!inside && a.at(x, y) != b.at(x, y)) ++n;
    }
  }
  return n;
}

int ready_frames() {
  int n = 0;
  for (const auto& f : display::frame_table) n += f.state == display::kFrameReady;
  return n;
}

TEST_F(Compose, FirstFrameOfABlankPageIsOpaqueBlackEverywhere) {
  compose_in_slot(0);
  const frame_copy f = newest();
  ASSERT_EQ(f.number, 1);
  EXPECT_EQ(f.width, kFrameW);
  EXPECT_EQ(f.height, kFrameH);
  int other = 0;
  for (uint32_t p : f.pixels) other += p != kBlack;
  EXPECT_EQ(other, 0);
  EXPECT_EQ(display::latest_frame_number.load(), 1);
  EXPECT_EQ(rt::compare_valid.load(), 1);
  EXPECT_EQ(display::frame_table[2].state, display::kFrameReady);  // highest free index first
}

// One character changes exactly its own 8x16 block, drawn from the glyph table in the
// palette's colours; every other pixel is the previous frame's.
TEST_F(Compose, OneCharacterChangesExactlyItsBlockInGlyphAndPaletteColours) {
  const struct {
    int col, row;
    uint8_t code, attr;
  } rows[] = {
      {1, 1, 'A', 0x07},    // grey on black, top-left corner
      {80, 25, 201, 0x1E},  // yellow on blue, bottom-right corner
      {40, 12, 219, 0x4F},  // white block on red
      {2, 3, 'g', 0x70},    // black on grey
      {5, 5, 'A', 0x8E},    // blink bit set, shown in the phase where glyphs are on
  };
  compose_in_slot(0);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.col * 100 + r.row);
    const frame_copy before = newest();
    put(r.col, r.row, r.code, r.attr);
    compose_in_slot(0);
    const frame_copy after = newest();
    ASSERT_GT(after.number, before.number);
    EXPECT_EQ(changes_outside(before, after, r.col, r.row), 0);
    const int fg = r.attr & 15;
    const int bg = (r.attr >> 4) & 7;
    EXPECT_EQ(block_mismatches(after, r.col, r.row,
                               [&](int x, int y) { return glyph_pixel(r.code, x, y, fg, bg); }),
              "");
  }
}

// Every built-in font draws its own glyph rows: 8 from font_8x8, 14 from font_8x16 one row
// in, 16 from font_8x16, and 9, 15, 17 the same with each pixel doubled in width.
TEST_F(Compose, EachBuiltInFontDrawsItsGlyphRowsIntoCellsOfItsSize) {
  const struct {
    uint32_t font;
    int cell_w, cell_h;
    const uint8_t* glyphs;
    int glyph_rows, skip;
  } rows[] = {
      {8, 8, 8, display::font_8x8.data(), 8, 0},     {9, 16, 8, display::font_8x8.data(), 8, 0},
      {14, 8, 14, display::font_8x16.data(), 16, 1}, {15, 16, 14, display::font_8x16.data(), 16, 1},
      {16, 8, 16, display::font_8x16.data(), 16, 0}, {17, 16, 16, display::font_8x16.data(), 16, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.font);
    rt::auto_display.store(0);  // no display thread runs here to acknowledge the change
    rt::image_set_font(r.font, 0, false);
    rt::auto_display.store(1);
    ASSERT_EQ(page().font, r.font);
    put(3, 2, 'M', 0x1F);
    compose_in_slot(0);
    const frame_copy f = newest();
    ASSERT_EQ(f.width, 80 * r.cell_w);
    ASSERT_EQ(f.height, 25 * r.cell_h);
    int wrong = 0;
    for (int y = 0; y < r.cell_h; ++y) {
      for (int x = 0; x < r.cell_w; ++x) {
        const int gx = r.cell_w == 16 ? x / 2 : x;
        const bool lit = r.glyphs[('M' * r.glyph_rows + y + r.skip) * kCellW + gx] != 0;
        wrong += f.at(2 * r.cell_w + x, r.cell_h + y) != colour(lit ? 15 : 1);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Attribute 0x87 (blinking grey on black): the glyph shows while bit 3 of composition_count is
// clear and only the background while it is set. Without blinking the same attribute is grey
// on dark grey (background 8) in every slot.
TEST_F(Compose, BlinkingCellFollowsBitThreeOfTheCompositionCount) {
  const struct {
    int blink_enabled;
    uint32_t slot;
    int fg, bg;  // palette indexes the cell is expected in
  } rows[] = {
      {1, 0, 7, 0}, {1, 7, 7, 0}, {1, 8, 0, 0}, {1, 15, 0, 0},
      {1, 16, 7, 0}, {1, 24, 0, 0}, {0, 8, 7, 8}, {0, 16, 7, 8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "blink " << r.blink_enabled << " slot " << r.slot);
    display::blink_enabled.store(r.blink_enabled);
    rt::compare_valid.store(0);  // the switch itself is a redraw-everything change
    put(10, 4, 'W', 0x87);
    compose_in_slot(r.slot);
    const frame_copy f = newest();
    EXPECT_EQ(block_mismatches(f, 10, 4,
                               [&](int x, int y) { return glyph_pixel('W', x, y, r.fg, r.bg); }),
              "");
  }
}

// The default cursor (start 4, end 4) is one line on row 14 of its cell in the cell's
// foreground, present for 8 slots and absent for the next 8, composed slot by slot as
// display_thread does. The line keeps the foreground while a blinking glyph is hidden.
TEST_F(Compose, DefaultCursorIsOneLineOnRow14PresentEightSlotsAbsentEight) {
  const struct {
    uint8_t code, attr;
    int glyph_fg_when_on;  // the glyph's colour in slots where the phase is on
  } rows[] = {{'A', 0x1E, 14}, {'B', 0x8A, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.attr);
    SetUp();
    put(7, 9, r.code, r.attr);
    cursor(7, 9, true);
    const int fg = r.attr & 15;
    const int bg = (r.attr >> 4) & 7;
    int present = 0, absent = 0;
    for (uint32_t slot = 0; slot < 32; ++slot) {
      ASSERT_EQ(rt::composition_count.load(), slot);
      rt::composition_slot();
      const frame_copy f = newest();
      const bool on = (slot & 8) != 0;
      const int glyph_fg = on && (r.attr & 0x80) ? bg : fg;
      const std::string bad = block_mismatches(f, 7, 9, [&](int x, int y) {
        if (on && y == 14) return xytest::FrameTest::colour(fg);
        return glyph_pixel(r.code, x, y, glyph_fg, bg);
      });
      EXPECT_EQ(bad, "") << "slot " << slot;
      (on ? present : absent) += bad.empty();
    }
    EXPECT_EQ(present, 16);  // slots 8-15 and 24-31
    EXPECT_EQ(absent, 16);
  }
}

TEST(CursorLines, ShapesGiveTheirRows) {
  const struct {
    int start, end, height, first, last;  // first > last: nothing drawn
  } rows[] = {
      {0, 0, 16, 0, 0},    {5, 0, 16, 1, 0},    {6, 3, 16, 3, 15},  {2, 2, 16, 2, 2},
      {4, 4, 16, 14, 14},  {4, 4, 8, 7, 7},     {9, 9, 14, 13, 13}, {3, 4, 16, 13, 14},
      {3, 5, 16, 12, 14},  {3, 6, 16, 8, 15},   {6, 31, 8, 4, 7},   {0, 3, 16, 0, 3},
      {1, 7, 16, 1, 15},   {2, 3, 16, 2, 3},    {2, 4, 16, 12, 14}, {2, 9, 16, 2, 15},
      {25, 20, 16, 1, 0},  {31, 31, 16, 14, 14},
  };
  for (const auto& r : rows) {
    const display::cursor_band band = display::cursor_lines(r.start, r.end, r.height);
    if (r.first > r.last) {
      EXPECT_TRUE(band.empty()) << r.start << "," << r.end << "," << r.height;
    } else {
      EXPECT_EQ(band.first, r.first) << r.start << "," << r.end << "," << r.height;
      EXPECT_EQ(band.last, r.last) << r.start << "," << r.end << "," << r.height;
    }
  }
}

// The cursor moving within one phase: the cell it left and the cell it reached are both
// redrawn in the same composition.
TEST_F(Compose, CursorMovedWithinAPhaseIsDrawnAtItsNewCellAtOnce) {
  cursor(3, 3, true);
  compose_in_slot(8);
  cursor(4, 3, true);
  compose_in_slot(9);
  const frame_copy f = newest();
  EXPECT_EQ(block_mismatches(f, 3, 3, [](int, int) { return kBlack; }), "");
  EXPECT_EQ(block_mismatches(f, 4, 3, [](int, int y) {
              return y == 14 ? xytest::FrameTest::colour(7) : kBlack;
            }),
            "");
}

// Nothing visible changed: the taken frame is given back (no new ready frame), and
// latest_frame_number still moves to its number. A phase change makes a new frame only when
// it changes pixels: a cell with the blink bit, the cursor drawn now, or the cursor drawn in
// the newest frame (hidden since) to be taken away.
TEST_F(Compose, UnchangedPageGivesTheFrameBack) {
  struct step {
    uint32_t slot;
    bool new_frame;
  };
  const struct {
    const char* name;
    uint8_t attr;         // of the one printed cell
    bool cursor_shown;    // before the first composition
    bool hide_at_slot_9;  // the cursor is hidden before slot 9
    std::vector<step> steps;
  } cases[] = {
      {"nothing blinks, cursor hidden", 0x07, false, false,
       {{1, false}, {7, false}, {8, false}, {9, false}, {16, false}, {24, false}}},
      {"a blinking cell", 0x87, false, false,
       {{1, false}, {8, true}, {9, false}, {16, true}}},
      {"the cursor shown", 0x07, true, false,
       {{1, false}, {8, true}, {9, false}, {16, true}}},
      {"the cursor hidden while drawn", 0x07, true, true,
       {{8, true}, {9, false}, {16, true}, {24, false}, {32, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    put(1, 1, 'x', c.attr);
    cursor(3, 3, c.cursor_shown);
    compose_in_slot(0);
    const frame_copy first = newest();
    int64_t number = first.number;
    for (const step& r : c.steps) {
      SCOPED_TRACE(r.slot);
      if (c.hide_at_slot_9 && r.slot == 9) cursor(3, 3, false);
      const frame_copy before = newest();
      const int ready_before = ready_frames();
      compose_in_slot(r.slot);
      ++number;
      EXPECT_EQ(display::latest_frame_number.load(), number);
      const frame_copy now = newest();
      EXPECT_EQ(now.number, r.new_frame ? number : before.number);
      // A given-back frame is free again (it may have been the oldest ready one).
      EXPECT_LE(ready_frames(), ready_before + (r.new_frame ? 1 : 0));
      for (const auto& f : display::frame_table) EXPECT_NE(f.state, display::kFrameComposing);
      if (!r.new_frame) {
        EXPECT_EQ(now.pixels, before.pixels);
      }
    }
    // However the phases went, the last picture is the page as it stands with its phase.
    const bool on = (c.steps.back().slot & 8) != 0;
    const bool cursor_now = c.cursor_shown && !c.hide_at_slot_9;
    EXPECT_EQ(block_mismatches(newest(), 3, 3, [&](int, int y) {
                return on && cursor_now && y == 14 ? xytest::FrameTest::colour(7) : kBlack;
              }),
              "");
  }
}

// A page-set or font change on the program thread waits until composition acknowledges
// display_pause; the first frame after it redraws every cell (stale pixels in the old frames
// do not survive).
TEST_F(Compose, ChangeOfThePageSetWaitsForTheAcknowledgementThenEveryCellIsRedrawn) {
  const struct {
    const char* name;
    void (*change)();
    int frame_height;
  } rows[] = {
      {"page set", [] {
         // The page set is rebuilt only when the mode differs: pretend page 0 was another.
         rt::image_at(rt::page_table[0]).mode = 1;
         rt::screen_mode_set(rt::kTextMode, 0, 0, rt::kModeGiven);
       }, kFrameH},
      {"font 14", [] { rt::image_set_font(14, 0, false); }, 25 * 14},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    rt::display_started.store(1);
    put(1, 1, 'Q', 0x07);
    compose_in_slot(0);
    put(2, 1, 'R', 0x07);
    compose_in_slot(0);
    for (auto& f : display::frame_table) {
      if (f.pixels != nullptr) std::fill(f.pixels, f.pixels + f.capacity / 4, 0xFF123456u);
    }
    std::atomic<bool> done{false};
    std::thread program([&] {
      r.change();
      done.store(true);
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rt::display_pause.load() != rt::kPauseRequested &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::yield();
    }
    ASSERT_EQ(rt::display_pause.load(), rt::kPauseRequested);
    // Unacknowledged, the change does not go ahead.
    const auto unacknowledged = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < unacknowledged) {
      ASSERT_FALSE(done.load());
      std::this_thread::yield();
    }
    const int64_t before = newest().number;
    rt::composition_slot();  // acknowledges; composes only once the change is released
    const auto finish = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load() && std::chrono::steady_clock::now() < finish) std::this_thread::yield();
    if (!done.load()) rt::display_pause.store(rt::kPauseAcknowledged);  // release, then fail
    program.join();
    ASSERT_TRUE(done.load()) << "composition did not acknowledge display_pause";
    EXPECT_EQ(rt::display_pause.load(), rt::kPauseIdle);
    if (newest().number == before) compose_in_slot(0);
    const frame_copy f = newest();
    ASSERT_GT(f.number, before);
    EXPECT_EQ(f.height, r.frame_height);
    int stale = 0;
    for (uint32_t p : f.pixels) stale += p == 0xFF123456u;
    EXPECT_EQ(stale, 0);
    display::frame_table_reset();  // the stale frames are no picture to leave behind
  }
}

// Internal failures go to an "Alert" box and composition goes on.
TEST_F(Compose, FailuresOfTheFrameTableShowAlertBoxes) {
  // Every frame composing or shown: nothing can be taken.
  compose_in_slot(0);
  for (auto& f : display::frame_table) f.state = display::kFrameShown;
  backend_->forget_calls();
  const int64_t latest = display::latest_frame_number.load();
  compose_in_slot(0);
  ASSERT_EQ(backend_->boxes().size(), 1u);
  EXPECT_EQ(backend_->boxes()[0].text, "Software frame buffer: Failed to find available frame");
  EXPECT_EQ(backend_->boxes()[0].caption, "Alert");
  EXPECT_EQ(display::latest_frame_number.load(), latest);

  // The comparison state is valid but no finished frame exists to copy: the whole page is
  // drawn instead.
  SetUp();
  put(3, 3, 'K', 0x0A);
  compose_in_slot(0);
  display::frame_table_reset();
  put(4, 3, 'L', 0x0C);
  backend_->forget_calls();
  compose_in_slot(0);
  ASSERT_EQ(backend_->boxes().size(), 1u);
  EXPECT_EQ(backend_->boxes()[0].text,
            "Text Screen Update: Failed to locate previous frame's data for comparison");
  EXPECT_EQ(backend_->boxes()[0].caption, "Alert");
  const frame_copy f = newest();
  EXPECT_EQ(block_mismatches(f, 3, 3, [](int x, int y) { return glyph_pixel('K', x, y, 10, 0); }),
            "");
  EXPECT_EQ(block_mismatches(f, 4, 3, [](int x, int y) { return glyph_pixel('L', x, y, 12, 0); }),
            "");
}

// auto_display -1 asks for one composition: the slot composes, then turns it off.
TEST_F(Compose, AutoDisplayMinusOneComposesOnceThenStops) {
  rt::auto_display.store(rt::kAutoDisplayOnce);
  rt::composition_slot();
  EXPECT_EQ(newest().number, 1);
  EXPECT_EQ(rt::auto_display.load(), 0);
  put(1, 1, 'Z', 0x07);
  rt::composition_slot();
  EXPECT_EQ(newest().number, 1);
  EXPECT_EQ(rt::composition_count.load(), 2u);
}

// A request for one frame made while a composition is under way is met by the next
// composition, not by that one, which may have read the page before the requester's change.
TEST_F(Compose, AutoDisplayMinusOneSetMidCompositionWaitsForTheNextOne) {
  put(1, 1, 'A', 0x07);
  rt::composition_slot();
  // With no finished frame left to copy, composition stops mid-way at an "Alert" box; the
  // request comes in while it is open.
  display::frame_table_reset();
  put(2, 1, 'B', 0x07);
  backend_->answer_boxes_with([](const platform::box_record&) {
    rt::auto_display.store(rt::kAutoDisplayOnce);
    return platform::kIdOk;
  });
  rt::composition_slot();
  ASSERT_EQ(backend_->boxes().size(), 1u);
  EXPECT_EQ(rt::auto_display.load(), rt::kAutoDisplayOnce);
  rt::composition_slot();
  EXPECT_EQ(rt::auto_display.load(), 0);
}

}  // namespace
