// The frame hand-over: which frame each side takes, and the states it leaves, step by step.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "display/frame_table.h"

namespace {

using display::frame_table;

enum op { kTake, kFinishDrawn, kFinishEmpty, kPick };

std::string states() {
  std::string s;
  for (const auto& f : frame_table) s += static_cast<char>('0' + f.state);
  return s;
}

TEST(FrameTable, EachSideTakesTheFrameTheProtocolNamesAndNeverTheOther) {
  display::frame_table_reset();
  EXPECT_EQ(display::frame_pick(), nullptr);  // nothing ready yet
  display::pixel_frame* composing = nullptr;
  const struct {
    op what;
    int frame;             // index taken or picked; -1: none
    const char* after;     // states of frames 0, 1, 2 (1 free, 2 composing, 3 ready, 4 shown)
    int64_t number;        // number of that frame
  } rows[] = {
      {kTake, 2, "112", 1},         // the free frame with the highest index
      {kFinishDrawn, 2, "113", 1},
      {kPick, 2, "114", 1},
      {kTake, 1, "124", 2},
      {kFinishDrawn, 1, "134", 2},
      {kTake, 0, "234", 3},
      {kFinishDrawn, 0, "334", 3},
      {kTake, 1, "324", 4},         // none free: the oldest ready one, never the shown one
      {kFinishEmpty, 1, "314", 4},  // given back
      {kPick, 0, "411", 3},         // the newest ready one; older ready and shown are freed
      {kPick, 0, "411", 3},         // nothing newer: the shown frame stays
      {kTake, 2, "412", 5},
      {kFinishDrawn, 2, "413", 5},
      {kTake, 1, "423", 6},
      {kFinishDrawn, 1, "433", 6},
      {kPick, 1, "141", 6},         // the highest number wins, 5 is dropped unshown
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    SCOPED_TRACE(i);
    const display::pixel_frame* acted = nullptr;
    switch (r.what) {
      case kTake:
        acted = composing = display::frame_take();
        break;
      case kFinishDrawn:
      case kFinishEmpty:
        acted = composing;
        display::frame_finish(composing, r.what == kFinishDrawn);
        EXPECT_EQ(display::latest_frame_number.load(), r.number);
        break;
      case kPick:
        acted = display::frame_pick();
        break;
    }
    ASSERT_NE(acted, nullptr);
    EXPECT_EQ(acted - frame_table, r.frame);
    EXPECT_EQ(acted->number, r.number);
    EXPECT_EQ(states(), r.after);
  }
  EXPECT_EQ(display::frame_counter, 7);
}

TEST(FrameTable, NoFrameToTakeWhenEveryOneIsComposingOrShown) {
  display::frame_table_reset();
  for (auto& f : frame_table) f.state = display::kFrameShown;
  frame_table[1].state = display::kFrameComposing;
  EXPECT_EQ(display::frame_take(), nullptr);
  EXPECT_EQ(states(), "424");
  EXPECT_EQ(display::frame_counter, 1);
  display::frame_table_reset();
}

TEST(FrameTable, PixelBuffersGrowOnlyWhenTooSmall) {
  display::frame_table_reset();
  display::pixel_frame* f = display::frame_take();
  const struct {
    int w, h, capacity;
    bool same_buffer;
  } rows[] = {{640, 400, 1024000, false}, {640, 350, 1024000, true}, {640, 400, 1024000, true},
              {1280, 400, 2048000, false}};
  const uint32_t* last = nullptr;
  for (const auto& r : rows) {
    display::frame_reserve(f, r.w, r.h);
    EXPECT_EQ(f->capacity, r.capacity);
    EXPECT_EQ(f->frame_width, r.w);
    EXPECT_EQ(f->frame_height, r.h);
    if (last != nullptr) {
      EXPECT_EQ(f->pixels == last, r.same_buffer) << r.w << "x" << r.h;
    }
    last = f->pixels;
  }
  display::frame_table_reset();
}

}  // namespace
