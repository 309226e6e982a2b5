// The shared cell accessors against a plain array of cells: moves and fills that start, end
// or run inside a 64-bit word, on an image whose cell count is not a multiple of four.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/screen/image_table.h"
#include "runtime/screen/screen_image.h"
#include "tests/support/runtime_reset.h"
#include "tests/support/scripted.h"

namespace {

// Seven cells per row keeps rows from lining up with the four-cell 64-bit words, so row ends and
// word ends fall at different cells.
constexpr int kWidth = 7;
constexpr int kHeight = 3;  // 21 cells: the last word holds one cell and padding
constexpr size_t kCells = kWidth * kHeight;

// One table row; `what` is its description and, with the non-alphanumerics dropped, its test name.
// Every move has `to` below `from`, so the forward reference loop in the test gives the same
// result as an overlapping move would.
struct cells_case {
  const char* what;
  bool move;  // a move from `from` to `to`, else a fill from `to`
  size_t to, from, count;
};

// Lets gtest show a failing case by its description instead of its raw bytes.
void PrintTo(const cells_case& c, std::ostream* out) { *out << c.what; }

const cells_case kCases[] = {
    {"move of whole words", true, 0, 4, 12},
    {"move that starts inside a word", true, 1, 5, 11},
    {"move between different places in a word", true, 2, 7, 14},
    {"move from a word's start to the middle of one", true, 2, 8, 8},
    {"move onto the next cell, overlapping", true, 0, 1, 20},
    {"move into the last, partly used word", true, 17, 18, 3},
    {"move of nothing", true, 3, 9, 0},
    {"fill of whole words", false, 4, 0, 8},
    {"fill inside one word", false, 5, 0, 2},
    {"fill across words with ragged ends", false, 3, 0, 14},
    {"fill of every cell", false, 0, 0, kCells},
    {"fill of the last cell alone", false, 20, 0, 1},
};

class Cells : public ::testing::TestWithParam<cells_case> {
 protected:
  // The runtime and text screen are reset before each case, so the image is created on a fresh
  // table; an index of 0 means creation failed and the case stops there.
  void SetUp() override {
    xytest::scripted();
    xytest::fresh_runtime();
    xytest::fresh_text_screen();
    index_ = rt::image_create(kWidth, kHeight, 0);
    ASSERT_NE(index_, 0u);
  }
  void TearDown() override { rt::image_discard(index_); }

  uint32_t index_ = 0;
};

TEST_P(Cells, MovesAndFillsChangeExactlyTheirCells) {
  const cells_case& c = GetParam();
  rt::screen_image& image = rt::image_at(index_);
  // With the data 8-byte aligned, word boundaries fall exactly before cells 0, 4, 8, 12, 16 and
  // 20.
  ASSERT_EQ(reinterpret_cast<uintptr_t>(image.data) % 8, 0u);
  std::vector<uint16_t> expected(kCells);
  for (size_t i = 0; i < kCells; ++i) {
    // Each cell gets a distinct value with both bytes changing, e.g. cell 2 holds 0x1E41 + 0x0202
    // = 0x2043.
    expected[i] = static_cast<uint16_t>(0x1E41 + i * 0x0101);
    rt::cell_store(image, i, expected[i]);
  }
  constexpr uint16_t kFill = 0x4F2A;
  if (c.move) {
    rt::cells_move(image, c.to, c.from, c.count);
    for (size_t i = 0; i < c.count; ++i) expected[c.to + i] = expected[c.from + i];
  } else {
    rt::cells_fill(image, c.to, c.count, kFill);
    for (size_t i = 0; i < c.count; ++i) expected[c.to + i] = kFill;
  }

  std::vector<uint8_t> bytes(kCells * 2);
  rt::cells_read(image, bytes.data());
  for (size_t i = 0; i < kCells; ++i) {
    EXPECT_EQ(rt::cell_load(image, i), expected[i]) << "cell " << i;
    // cells_read writes each cell low byte first; `<<` binds tighter than `|`, so the pair is
    // rebuilt as low | high << 8.
    EXPECT_EQ(bytes[2 * i] | bytes[2 * i + 1] << 8, expected[i]) << "read cell " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Cells, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<cells_case>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
