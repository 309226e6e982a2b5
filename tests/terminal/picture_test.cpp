// The hand-over from the composition to the terminal: only cells that changed since the
// last take are handed over, a cell changed twice before a take once with its newest value,
// and the whole page again when the comparison is not valid or the colours changed.
#include <gtest/gtest.h>

#include "runtime/screen/screen_image.h"
#include "terminal/picture.h"
#include "tests/support/scripted.h"

namespace {

constexpr size_t kPageCells = 80 * 25;
constexpr uint16_t kGreenA = 0x0241;  // 'A', green on black
constexpr uint16_t kRedB = 0x0442;    // 'B', red on black

class TerminalPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    xytest::scripted();
    xytest::fresh_runtime();
    xytest::fresh_text_screen();
    terminal::picture_reset();
    page_ = rt::visible_page_record();
    ASSERT_NE(page_, nullptr);
    terminal::picture_compose();
    ASSERT_TRUE(terminal::picture_take(&changes_));
    ASSERT_TRUE(changes_.whole);
    ASSERT_EQ(changes_.cells.size(), kPageCells);
  }

  // One composition, then what the terminal's thread takes (false: nothing).
  bool compose_and_take() {
    terminal::picture_compose();
    return terminal::picture_take(&changes_);
  }

  rt::screen_image* page_ = nullptr;
  terminal::picture_changes changes_;
};

TEST_F(TerminalPicture, AnUnchangedPageHandsOverNothing) {
  EXPECT_FALSE(compose_and_take());
  EXPECT_FALSE(compose_and_take());
}

TEST_F(TerminalPicture, OnlyTheChangedCellsAreHandedOver) {
  rt::cell_store(*page_, 81, kGreenA);
  rt::cell_store(*page_, kPageCells - 1, kRedB);
  ASSERT_TRUE(compose_and_take());
  EXPECT_FALSE(changes_.whole);
  ASSERT_EQ(changes_.cells.size(), 2u);
  EXPECT_EQ(changes_.cells[0].index, 81u);
  EXPECT_EQ(changes_.cells[0].value, kGreenA);
  EXPECT_EQ(changes_.cells[1].index, kPageCells - 1);
  EXPECT_EQ(changes_.cells[1].value, kRedB);
}

TEST_F(TerminalPicture, ACellChangedInSeveralCompositionsBeforeATakeIsHandedOverOnce) {
  rt::cell_store(*page_, 5, kGreenA);
  terminal::picture_compose();
  rt::cell_store(*page_, 5, kRedB);
  terminal::picture_compose();
  ASSERT_TRUE(terminal::picture_take(&changes_));
  ASSERT_EQ(changes_.cells.size(), 1u);
  EXPECT_EQ(changes_.cells[0].index, 5u);
  EXPECT_EQ(changes_.cells[0].value, kRedB);
}

TEST_F(TerminalPicture, TheWholePageAgainWhenTheComparisonIsNotValidOrAColourChanged) {
  rt::compare_valid.store(0);
  ASSERT_TRUE(compose_and_take());
  EXPECT_TRUE(changes_.whole);
  EXPECT_EQ(changes_.cells.size(), kPageCells);
  EXPECT_EQ(rt::compare_valid.load(), 1);

  rt::palette_store(*page_, 1, 0xFF123456);
  ASSERT_TRUE(compose_and_take());
  EXPECT_TRUE(changes_.whole);
  EXPECT_EQ(changes_.cells.size(), kPageCells);
  EXPECT_EQ(changes_.palette[1], 0xFF123456u);
}

TEST_F(TerminalPicture, ACursorThatMovedOrHidIsHandedOverWithoutCells) {
  rt::cursor_state cursor = rt::cursor_read(*page_);
  cursor.col = 10;
  cursor.row = 3;
  cursor.visible = 1;
  rt::cursor_write(*page_, cursor);
  ASSERT_TRUE(compose_and_take());
  EXPECT_TRUE(changes_.cells.empty());
  EXPECT_EQ(changes_.cursor_col, 9);
  EXPECT_EQ(changes_.cursor_row, 2);
  EXPECT_TRUE(changes_.cursor_visible);

  cursor.visible = 0;
  rt::cursor_write(*page_, cursor);
  ASSERT_TRUE(compose_and_take());
  EXPECT_FALSE(changes_.cursor_visible);
}

}  // namespace
