// The page set, image handles and the image operations with their errors.
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/base/emulated_memory.h"
#include "runtime/files/file_ops.h"
#include "runtime/frame/startup.h"
#include "runtime/screen/builtin_images.h"
#include "runtime/screen/images.h"
#include "runtime/screen/print.h"
#include "tests/screen/screen_testing.h"
#include "tests/support/temp_dir.h"

namespace {

using xytest::ScreenTest;

// The sixteen text colours with full alpha; the first sixteen entries of each page's palette and
// of default_palette are checked against them.
constexpr std::array<uint32_t, 16> kTextColours = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
    0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
    0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Page n's record, reached through the table index that page_table holds for it.
rt::screen_image& page_record(int n) { return rt::image_at(rt::page_table.at(n)); }
// A handle is the negated table index, so handle -9 reads record 9.
rt::screen_image& handle_record(int32_t handle) {
  return rt::image_at(static_cast<uint32_t>(-handle));
}

using Pages = ScreenTest;

TEST_F(Pages, StartUpLeavesEightBlankTextPagesWithPageZeroSelected) {
  const char* argv[] = {"xyraster"};
  xytest::cwd_override keep_cwd(platform::native_services().current_directory());
  // The tables are set up before start-up, which fills them.
  rt::runtime_tables_init();
  rt::startup_before_threads(1, const_cast<char**>(argv));

  ASSERT_EQ(rt::page_table.size(), 8u);
  for (int n = 0; n < 8; ++n) {
    const rt::screen_image& p = page_record(n);
    SCOPED_TRACE("page " + std::to_string(n));
    EXPECT_EQ(p.in_use, 1);
    EXPECT_EQ(p.text, 1);
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(p.width, 80);
    EXPECT_EQ(p.height, 25);
    EXPECT_EQ(p.bytes_per_pixel, 2);
    EXPECT_EQ(p.bits_per_pixel, 16);
    EXPECT_EQ(p.colour_mask, 0xFFFFu);
    EXPECT_EQ(p.font, 16u);
    EXPECT_EQ(p.fg_colour, 7);
    EXPECT_EQ(p.bg_colour, 0u);
    EXPECT_EQ(p.default_colour, 7u);
    EXPECT_EQ(p.cursor_col, 1);
    EXPECT_EQ(p.cursor_row, 1);
    EXPECT_EQ(p.view_top, 1);
    EXPECT_EQ(p.view_bottom, 24);
    EXPECT_EQ(p.cursor_visible, 0);
    EXPECT_EQ(p.cursor_start, 4);
    EXPECT_EQ(p.cursor_end, 4);
    EXPECT_EQ(p.wrap_pending, 0);
    EXPECT_EQ(p.print_mode, 3);
    EXPECT_EQ(p.transparent_colour, 0xFFFFFFFFu);
    EXPECT_EQ(p.flags, rt::kImagePage | rt::kImageOwnPalette);
    EXPECT_EQ(p.graphics.draw_position, 0.0);
    EXPECT_EQ(p.graphics.draw_scale, 1.0);
    // Page n's cells sit in a 4096-byte slot from 0xB8000, e.g. page 3 at 0xBB000; 80 × 25 cells
    // of 2 bytes use 4000 of those bytes.
    EXPECT_EQ(p.data, rt::emulated_memory + 0xB8000 + n * 4096);
    ASSERT_NE(p.palette, nullptr);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(p.palette[i], i < 16 ? kTextColours[i] : 0u) << "palette entry " << i;
    }
    // Page 0's palette is the reference: every later page must point somewhere else.
    if (n > 0) {
      EXPECT_NE(p.palette, page_record(0).palette) << "each page owns its palette";
    }
  }
  int not_blank = 0;
  // 65536 bytes are sixteen 4096-byte slots, twice the eight pages, and each byte pair must be the
  // blank cell.
  for (size_t i = 0; i < 65536; i += 2) {
    not_blank += rt::emulated_memory[0xB8000 + i] != 0x20 ||
                 rt::emulated_memory[0xB8000 + i + 1] != 0x07;
  }
  EXPECT_EQ(not_blank, 0);

  // Page 0's handle is its negated index, and output, source and visible page all start on it.
  const int32_t page0 = -static_cast<int32_t>(rt::page_table[0]);
  EXPECT_EQ(rt::current_output_page(), page0);
  EXPECT_EQ(rt::current_source_page(), page0);
  EXPECT_EQ(rt::current_visible_page(), page0);
  EXPECT_EQ(rt::visible_page_record(), &page_record(0));
  EXPECT_EQ(rt::active_page, 0);

  // The two built-in 32-bit images.
  struct image_row {
    int32_t handle;
    int side;
    uint32_t corner;  // pixel (0, 0)
  } images[] = {{rt::builtin_pointer_image, 16, 0xFF000000},
                {rt::builtin_emblem_image, 32, 0xFFFFFFFF}};
  for (const auto& im : images) {
    // Below -1, since 0 and -1 are never handles.
    ASSERT_LT(im.handle, -1);
    const rt::screen_image& r = handle_record(im.handle);
    EXPECT_EQ(r.width, im.side);
    EXPECT_EQ(r.height, im.side);
    EXPECT_EQ(r.mode, 32);
    EXPECT_EQ(r.bytes_per_pixel, 4);
    EXPECT_EQ(r.palette, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(r.data)[0], im.corner);
    EXPECT_EQ(r.flags & rt::kImagePage, 0u);
  }

  // Font metrics, the palettes with their alpha, and printing through the file layer.
  struct font_row {
    // Font number, width, height: in each pair (8/9, 14/15, 16/17) the odd font is twice as wide
    // as the even one at the same height.
    int font, width, height;
  } fonts[] = {{8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16}};
  for (const auto& f : fonts) {
    EXPECT_EQ(rt::font_width[f.font], f.width) << f.font;
    EXPECT_EQ(rt::font_height[f.font], f.height) << f.font;
    EXPECT_EQ(rt::font_flags[f.font], 0x10u) << f.font;
  }
  // Font 10 has no metrics and font 32 no flags; both are refused later as fonts.
  EXPECT_EQ(rt::font_width[10], 0);
  EXPECT_EQ(rt::font_flags[32], 0u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rt::default_palette[i], kTextColours[i]) << i;
  // A sample of the 256 default entries beyond the sixteen text colours.
  const std::pair<int, uint32_t> more_default[] = {
      {16, 0xFF000000}, {23, 0xFF616161}, {31, 0xFFFFFFFF}, {32, 0xFF0000FF},
      {40, 0xFFFF0000}, {48, 0xFF00FF00}, {104, 0xFF000071}, {247, 0xFF2C3041},
      {248, 0xFF000000}, {255, 0xFF000000},
  };
  for (const auto& [i, colour] : more_default) EXPECT_EQ(rt::default_palette[i], colour) << i;
  const std::pair<int, uint32_t> ega[] = {
      {0, 0xFF000000}, {1, 0xFF0000AA}, {6, 0xFFAAAA00}, {20, 0xFFAA5500},
      {56, 0xFF555555}, {63, 0xFFFFFFFF},
  };
  for (const auto& [i, colour] : ega) EXPECT_EQ(rt::ega_palette[i], colour) << i;
  // Printing through the file layer goes to the screen by print_bytes.
  EXPECT_EQ(rt::file_screen_print, rt::print_bytes);
}

TEST_F(Pages, HandlesAreNeverZeroOrMinusOneAndFreedOnesAreReusedLastFirst) {
  std::vector<int32_t> handles;
  // Five 4 × 4 images with a mode given, so each takes a fresh index.
  for (int i = 0; i < 5; ++i) handles.push_back(rt::image_new(4, 4, 32, true));
  for (int32_t h : handles) {
    EXPECT_LT(h, -1);
    EXPECT_EQ(rt::image_of_handle(h), static_cast<uint32_t>(-h));
  }
  EXPECT_EQ(rt::image_of_handle(0), 0u);
  EXPECT_EQ(rt::image_of_handle(-1), 0u);

  // Freeing 1 then 3 puts both on the free list; the next two images take them last freed first,
  // handles[3] then handles[1].
  rt::image_free(handles[1], true);
  rt::image_free(handles[3], true);
  EXPECT_EQ(rt::image_of_handle(handles[1]), 0u);
  EXPECT_EQ(rt::image_new(2, 2, 32, true), handles[3]);
  EXPECT_EQ(rt::image_new(2, 2, 32, true), handles[1]);
  // With the free list empty, the next handle is a never-used index past handles[4], so more
  // negative.
  EXPECT_LT(rt::image_new(2, 2, 32, true), handles[4]) << "then never-used indexes again";
  EXPECT_FALSE(rt::error_pending());
}

TEST_F(Pages, RecordsStayInPlaceWhileTheTableGrows) {
  rt::screen_image* shown = rt::visible_page_record();
  const int32_t first = rt::image_new(3, 3, 0, true);
  rt::screen_image* first_record = &handle_record(first);
  std::vector<int32_t> handles;
  // One block plus ten images forces the table past its first block; the checks below show records
  // already handed out, and pointers held to them, do not move.
  for (uint32_t i = 0; i < rt::kImageBlock + 10; ++i) handles.push_back(rt::image_new(1, 1, 32, true));
  EXPECT_GT(rt::image_table.capacity, rt::kImageBlock);
  EXPECT_LT(handles.back(), -static_cast<int32_t>(rt::kImageBlock));
  EXPECT_EQ(rt::visible_page_record(), shown);
  EXPECT_EQ(&handle_record(first), first_record);
  EXPECT_EQ(first_record->width, 3);
  // output_page_ref still points at page 0's record after the growth.
  EXPECT_EQ(rt::output_page_ref, &page_record(0));
  EXPECT_FALSE(rt::error_pending());
}

TEST_F(Pages, BadHandlesShapesModesAndPagesRaiseTheirErrorsAndChangeNothing) {
  // `freed` is freed at once, so it stands for a handle that was valid and is no more.
  const int32_t small = rt::image_new(16, 16, 32, true);
  const int32_t text40 = rt::image_new(40, 25, 0, true);
  const int32_t page0 = -static_cast<int32_t>(rt::page_table[0]);
  const int32_t freed = rt::image_new(2, 2, 32, true);
  rt::image_free(freed, true);
  struct row {
    const char* name;
    std::function<void()> act;
    uint32_t error;
  } rows[] = {
      {"free a page", [&] { rt::image_free(page0, true); }, 5},
      {"free the output page when it is a page", [] { rt::image_free(0, false); }, 5},
      {"free a non-negative handle", [] { rt::image_free(3, true); }, 5},
      {"free an unknown handle", [] { rt::image_free(-4000, true); }, 258},
      {"free the reserved handle -1", [] { rt::image_free(-1, true); }, 258},
      {"free a freed handle", [&] { rt::image_free(freed, true); }, 258},
      {"new with width 0", [] { rt::image_new(0, 10, 0, true); }, 5},
      {"new with height -1", [] { rt::image_new(10, -1, 0, true); }, 5},
      {"new in mode 3", [] { rt::image_new(10, 10, 3, true); }, 5},
      {"new in mode 14", [] { rt::image_new(10, 10, 14, true); }, 5},
      {"new in mode 33", [] { rt::image_new(10, 10, 33, true); }, 5},
      {"copy an unknown handle", [] { rt::image_copy(-4000, 0, false); }, 258},
      {"copy into another mode", [&] { rt::image_copy(text40, 32, true); }, 5},
      {"page copy from an unknown handle", [] { rt::page_copy(-4000, 0); }, 5},
      {"page copy onto an unknown handle", [] { rt::page_copy(0, -4000); }, 5},
      {"page copy onto another shape", [&] { rt::page_copy(0, text40); }, 5},
      {"page copy onto another depth", [&] { rt::page_copy(small, text40); }, 5},
      {"select an unknown output image", [] { rt::select_output_page(-4000); }, 258},
      {"select the reserved source handle", [] { rt::select_source_page(-1); }, 258},
      {"select a page beyond any", [] { rt::select_output_page(70000); }, 5},
      {"font 10", [] { rt::image_set_font(10, 0, false); }, 258},
      {"font 32, no loaded fonts", [] { rt::image_set_font(32, 0, false); }, 258},
      {"font on an unknown handle", [] { rt::image_set_font(8, -4000, true); }, 258},
      {"mode 3", [] { rt::screen_mode_set(3, 0, 0, rt::kModeGiven); }, 5},
      {"mode 14", [] { rt::screen_mode_set(14, 0, 0, rt::kModeGiven); }, 5},
      {"mode -1", [] { rt::screen_mode_set(-1, 0, 0, rt::kModeGiven); }, 5},
      {"graphics mode 12", [] { rt::screen_mode_set(12, 0, 0, rt::kModeGiven); }, 5},
  };
  for (const auto& r : rows) {
    // Reset before each row, since a pending error would turn every later operation into a no-op.
    rt::error_state_reset();
    // Recording next_index shows a refused call took no table index.
    const uint32_t table_next = rt::image_table.next_index;
    r.act();
    EXPECT_EQ(rt::error_state.error_number, r.error) << r.name;
    EXPECT_EQ(rt::current_output_page(), page0) << r.name;
    EXPECT_EQ(rt::current_source_page(), page0) << r.name;
    EXPECT_EQ(rt::current_visible_page(), page0) << r.name;
    EXPECT_EQ(rt::page_table.size(), 8u) << r.name;
    EXPECT_EQ(rt::image_table.next_index, table_next) << r.name << ": no index taken";
    EXPECT_EQ(page_record(0).font, 16u) << r.name;
  }

  // While an error is pending the operations do nothing and return 0.
  rt::error_state_reset();
  // With error 5 pending, new and copy return 0, free and select change nothing, and the error
  // number stays 5.
  rt::raise_error(5);
  const uint32_t free_before = rt::image_free_list.count;
  EXPECT_EQ(rt::image_new(4, 4, 32, true), 0);
  EXPECT_EQ(rt::image_copy(page0, 0, false), 0);
  rt::image_free(small, true);
  rt::select_output_page(small);
  EXPECT_EQ(rt::image_free_list.count, free_before);
  EXPECT_EQ(rt::image_of_handle(small), static_cast<uint32_t>(-small));
  EXPECT_EQ(rt::current_output_page(), page0);
  EXPECT_EQ(rt::error_state.error_number, 5u);
}

TEST_F(Pages, PageCopyCopiesExactlyTheCellsOfTheSameShape) {
  rt::screen_image& from = page_record(0);
  // 2000 cells are the whole 80 × 25 page.
  for (size_t i = 0; i < 2000; ++i) rt::cell_store(from, i, static_cast<uint16_t>(i * 7 + 1));
  uint8_t* slot1 = rt::emulated_memory + 0xB8000 + 4096;
  // A marker in the slot's last 96 bytes shows the copy stops at 4000 bytes.
  std::memset(slot1 + 4000, 0xAB, 96);  // the rest of page 1's 4096-byte slot

  // Page numbers are non-negative, so 0 and 1 name pages 0 and 1.
  rt::page_copy(0, 1);
  EXPECT_FALSE(rt::error_pending());
  EXPECT_EQ(std::memcmp(slot1, rt::emulated_memory + 0xB8000, 4000), 0);
  int touched = 0;
  for (int i = 4000; i < 4096; ++i) touched += slot1[i] != 0xAB;
  EXPECT_EQ(touched, 0);

  // Onto a program image of the same shape, and the same page onto itself.
  const int32_t h = rt::image_new(80, 25, 0, true);
  // page_copy takes a page number on one side and a negative handle on the other.
  rt::page_copy(1, h);
  EXPECT_EQ(std::memcmp(handle_record(h).data, rt::emulated_memory + 0xB8000, 4000), 0);
  // A page copied onto itself is accepted with no error.
  rt::page_copy(2, 2);
  EXPECT_FALSE(rt::error_pending());
}

TEST_F(Pages, PagesMadeOnDemandSharePageZerosPalette) {
  // Selecting page 9 makes it on demand, leaving page 8 unmade with table index 0.
  rt::select_output_page(9);
  ASSERT_FALSE(rt::error_pending());
  ASSERT_EQ(rt::page_table.size(), 10u);
  rt::screen_image& p9 = page_record(9);
  EXPECT_EQ(rt::output_page_ref, &p9);
  EXPECT_EQ(rt::active_page, 9);
  EXPECT_EQ(p9.width, 80);
  EXPECT_EQ(p9.height, 25);
  // The page owns its data but not its palette, which it shares with page 0.
  EXPECT_EQ(p9.flags, rt::kImagePage | rt::kImageOwnData);
  EXPECT_EQ(rt::page_table[8], 0u) << "only the page asked for is made";

  // A change in page 0's palette shows in page 9 but not in page 1, which owns its own.
  rt::palette_store(page_record(0), 1, 0xFF123456);
  EXPECT_EQ(p9.palette[1], 0xFF123456u);
  EXPECT_EQ(page_record(1).palette[1], 0xFF0000AAu);

  // Printing goes to page 9 only; freeing it is refused like any page.
  rt::print_text(rt::str_from_cstr("nine"), 0);
  // "nine" went to page 9's first cell; page 0's first cell stays blank.
  EXPECT_EQ(rt::cell_load(p9, 0), 0x076E);
  EXPECT_EQ(rt::cell_load(page_record(0), 0), 0x0720);
  // Page 9 is now the output image, so the handle-less free is refused with 5.
  rt::image_free(0, false);
  EXPECT_EQ(rt::error_state.error_number, 5u);
}

TEST_F(Pages, FreeingTheOutputOrSourceImageFallsBackToTheVisiblePage) {
  const int32_t visible = rt::current_visible_page();
  const int32_t h = rt::image_new(80, 25, 0, true);
  // Output and source both on h; freeing h returns both to the visible page, and output_page_ref
  // follows.
  rt::select_output_page(h);
  rt::select_source_page(h);
  ASSERT_EQ(rt::current_output_page(), h);
  rt::image_free(h, true);
  EXPECT_FALSE(rt::error_pending());
  EXPECT_EQ(rt::current_output_page(), visible);
  EXPECT_EQ(rt::current_source_page(), visible);
  EXPECT_EQ(rt::output_page_ref, rt::visible_page_record());

  // Without a handle the output image is freed.
  const int32_t h2 = rt::image_new(10, 10, 0, true);
  rt::select_output_page(h2);
  // With the flag false the handle argument is ignored and the selected output image, h2, is
  // freed.
  rt::image_free(0, false);
  EXPECT_FALSE(rt::error_pending());
  EXPECT_EQ(rt::image_of_handle(h2), 0u);
  EXPECT_EQ(rt::current_output_page(), visible);
}

TEST_F(Pages, CopyIsAnOwnedNonPageImageWithDataAndPalette) {
  rt::print_text(rt::str_from_cstr("copied"), 0);
  rt::palette_store(page_record(0), 2, 0xFF010203);
  // A copy of the output page; printing "copied" (six cells) from column 1 leaves the cursor at
  // column 7, which the copy keeps.
  const int32_t h = rt::image_copy(0, 0, false);
  ASSERT_LT(h, -1);
  rt::screen_image& copy = handle_record(h);
  EXPECT_EQ(copy.flags, rt::kImageOwnData | rt::kImageOwnPalette);
  EXPECT_NE(copy.data, page_record(0).data);
  EXPECT_EQ(std::memcmp(copy.data, page_record(0).data, 4000), 0);
  EXPECT_NE(copy.palette, page_record(0).palette);
  EXPECT_EQ(copy.palette[2], 0xFF010203u);
  EXPECT_EQ(copy.cursor_col, 7);

  // Writing the copy's first cell leaves the page's cell alone, showing the data is not shared.
  rt::cell_store(copy, 0, 0x0758);
  EXPECT_EQ(rt::cell_load(page_record(0), 0), 0x0763) << "the page keeps its 'c'";
  rt::image_free(h, true);
  EXPECT_FALSE(rt::error_pending());

  // A copy of a 32-bit image has no palette.
  const int32_t pixels = rt::image_copy(rt::image_new(2, 2, 32, true), 32, true);
  ASSERT_LT(pixels, -1);
  EXPECT_EQ(handle_record(pixels).palette, nullptr);
  EXPECT_EQ(handle_record(pixels).flags, rt::kImageOwnData);
}

TEST_F(Pages, NewImageWithoutAModeTakesOverTheOutputPagesSettings) {
  rt::screen_image& p = page_record(0);
  p.fg_colour = 14;
  p.bg_colour = 1;
  rt::palette_store(p, 3, 0xFF0A0B0C);
  // Mode 0 not given: the new image takes the output page's colours and palette, changed above,
  // instead of its own defaults.
  const int32_t h = rt::image_new(10, 5, 0, false);
  ASSERT_LT(h, -1);
  const rt::screen_image& im = handle_record(h);
  EXPECT_EQ(im.mode, 0);
  EXPECT_EQ(im.text, 1);
  EXPECT_EQ(im.fg_colour, 14);
  EXPECT_EQ(im.bg_colour, 1u);
  EXPECT_EQ(im.palette[3], 0xFF0A0B0Cu);
  EXPECT_EQ(im.font, 16u);
  // view_bottom is height minus one, as with 25 and 24 on the pages, so 4 for height 5.
  EXPECT_EQ(im.view_bottom, 4);
  EXPECT_EQ(im.flags, rt::kImageOwnData | rt::kImageOwnPalette);
  // All 10 × 5 = 50 cells start blank.
  for (size_t i = 0; i < 50; ++i) EXPECT_EQ(rt::cell_load(im, i), 0x0720);

  // With a mode given the image keeps its own defaults.
  const int32_t g = rt::image_new(10, 5, 0, true);
  EXPECT_EQ(handle_record(g).fg_colour, 7);
  EXPECT_EQ(handle_record(g).palette[3], 0xFF00AAAAu);
}

TEST_F(Pages, FontChangeOnAPageChangesEveryPageOtherImagesAreReset) {
  rt::select_output_page(9);
  // compare_valid is set so its reset to 0 by the font change can be seen.
  rt::compare_valid.store(1);
  // The output page is page 9; a font change on any page reaches every page made, skipping the
  // unmade page 8 whose index is 0.
  rt::image_set_font(8, 0, true);
  EXPECT_FALSE(rt::error_pending());
  for (uint32_t index : rt::page_table) {
    if (index != 0) {
      EXPECT_EQ(rt::image_at(index).font, 8u);
    }
  }
  EXPECT_EQ(rt::compare_valid.load(), 0);

  const int32_t h = rt::image_new(80, 50, 0, true);
  handle_record(h).cursor_col = 30;
  // On an ordinary image the font change resets the cursor to column 1 and the view to height
  // minus one, 49, and no page is touched.
  rt::image_set_font(14, h, true);
  EXPECT_EQ(handle_record(h).font, 14u);
  EXPECT_EQ(handle_record(h).cursor_col, 1);
  EXPECT_EQ(handle_record(h).view_bottom, 49);
  EXPECT_EQ(page_record(0).font, 8u);
}

// Sizes at and around what a record holds. A text image's cursor and print region are signed
// 16-bit, so a side of 32,767 or more is refused with error 5 and nothing is taken; the sides
// that are accepted print and scroll on their last row and column within their cells.
TEST_F(Pages, ImageSizesBeyondWhatTheRecordHoldsAreRefused) {
  constexpr int32_t kText = 0;
  constexpr int32_t kTrueColour = 32;
  const struct row {
    int32_t width, height, mode;
    bool mode_given;
    bool accepted;
  } rows[] = {
      {32766, 3, kText, true, true},
      {32767, 3, kText, true, false},
      {40000, 3, kText, true, false},
      {65535, 3, kText, true, false},
      {3, 32766, kText, true, true},
      {3, 32767, kText, true, false},
      {3, 40000, kText, true, false},
      {3, 65535, kText, true, false},
      {3, 40000, kText, false, false},  // the text output page's mode
      {1, 1, kText, true, true},
      {65535, 1, kTrueColour, true, true},  // pixel images keep the full 16-bit sides
      {1, 65535, kTrueColour, true, true},
      {65536, 1, kTrueColour, true, false},
      {1, 65536, kTrueColour, true, false},
  };
  const int32_t page0 = rt::current_output_page();
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height) + " mode " +
                 std::to_string(r.mode) + (r.mode_given ? "" : " (not given)"));
    rt::error_state_reset();
    const uint32_t table_next = rt::image_table.next_index;
    const uint32_t free_count = rt::image_free_list.count;
    // Refused sizes return handle 0 with error 5; image_create_on with no record refuses them too,
    // and neither takes an index or a free-list entry.
    const int32_t handle = rt::image_new(r.width, r.height, r.mode, r.mode_given);
    if (!r.accepted) {
      EXPECT_EQ(handle, 0);
      EXPECT_EQ(rt::error_state.error_number, 5u);
      EXPECT_EQ(rt::image_create_on(nullptr, r.width, r.height, r.mode), 0u);
      EXPECT_EQ(rt::image_table.next_index, table_next) << "no index taken";
      EXPECT_EQ(rt::image_free_list.count, free_count);
      continue;
    }
    ASSERT_LT(handle, -1);
    ASSERT_FALSE(rt::error_pending());
    if (r.mode == kText) {
      // A whole line of A, then Z with a line end, from column 1 of the last row with the
      // whole page as print region: the A line wraps and scrolls, the Z line scrolls.
      rt::select_output_page(handle);
      // All zeros give the whole image as print region.
      rt::set_scroll_region(0, 0, 0);
      place_cursor(1, r.height);
      const std::string full(static_cast<size_t>(r.width), 'A');
      // A full row of A from column 1 fills the last row, wraps and scrolls once; Z with a line
      // end scrolls again, leaving an empty last row with Z above and the A row above that, e.g.
      // rows 1, 2, 3 of the 32766 × 3 image.
      rt::print_text(rt::str_from_text(full.data(), r.width), 0);
      rt::print_text(rt::str_from_text("Z", 1), 1);
      ASSERT_FALSE(rt::error_pending());
      const rt::cursor_state c = rt::cursor_read(page());
      EXPECT_EQ(c.col, 1);
      EXPECT_EQ(c.row, r.height);
      EXPECT_EQ(page().view_bottom, r.height);
      EXPECT_EQ(row_text(r.height), "");
      // Below three rows the A line has scrolled off.
      if (r.height >= 3) {
        EXPECT_EQ(row_text(r.height - 1), "Z");
        EXPECT_EQ(row_text(r.height - 2), full);
      }
      rt::select_output_page(page0);
    }
    rt::image_free(handle, true);
    EXPECT_FALSE(rt::error_pending());
  }
}

}  // namespace
