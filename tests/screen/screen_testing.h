// Shared by the screen tests: a fresh runtime with the text page set made, and read-back of
// the output page's cells.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/base/errors.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/palettes.h"
#include "tests/support/scripted.h"

namespace xytest {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &scripted();
    fresh_runtime();
    fresh_text_screen();
    ASSERT_NE(rt::output_page_ref, nullptr);
  }

  rt::screen_image& page() { return *rt::output_page_ref; }

  // The characters of row `row` (1-based) with trailing spaces cut.
  std::string row_text(int row) {
    std::string text;
    for (int col = 1; col <= page().width; ++col) text += static_cast<char>(cell(col, row));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Character | attribute << 8 at (col, row).
  uint16_t cell(int col, int row) {
    return rt::cell_load(page(), static_cast<size_t>(row - 1) * page().width + (col - 1));
  }
  // Writes `text` from column 1 of `row` with attribute 7, leaving the cursor alone.
  void write_row(int row, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      rt::cell_store(page(), static_cast<size_t>(row - 1) * page().width + i,
                     static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | 0x0700));
    }
  }
  void place_cursor(int col, int row) {
    rt::cursor_state c = rt::cursor_read(page());
    c.col = static_cast<int16_t>(col);
    c.row = static_cast<int16_t>(row);
    rt::cursor_write(page(), c);
  }

  platform::scripted_backend* backend_ = nullptr;
};

}  // namespace xytest
