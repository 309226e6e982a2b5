// Where the frame goes in the window (compute_destination, map_to_window), the padding of a
// refused texture, and the batch's growth rule: plain arithmetic, no window needed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/keyboard/full_screen.h"
#include "window/gl_draw.h"
#include "window/hardware_image.h"
#include "window/window_state.h"

namespace {

using window::rect;

// Both resets run before and after each test, so the window state and the full-screen flags set by
// one case never reach another test.
class WindowGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window::window_state_reset();
    rt::full_screen_reset();
  }
  void TearDown() override {
    window::window_state_reset();
    rt::full_screen_reset();
  }
};

std::string text(const rect& r) {
  return "(" + std::to_string(r.x0) + "," + std::to_string(r.y0) + ")-(" + std::to_string(r.x1) +
         "," + std::to_string(r.y1) + ")";
}

TEST_F(WindowGeometryTest, DestinationFollowsWindowFrameAndFullScreenState) {
  struct destination_case {
    const char* name;
    int32_t window_w, window_h, frame_w, frame_h;
    int32_t full_screen, smoothing, resize_mode;
    rect destination;
    float scale_x, scale_y;
    int32_t bar_mode, smooth;
  };
  // Worked case: aspect kept on 1920x1080 takes the smaller scale, 1080/400 = 2.7 against 1920/640
  // = 3, so 640 times 2.7 gives 1728 columns and (1920 - 1728) / 2 = 96 on each side, hence x0 =
  // 96 and x1 = 96 + 1728 - 1 = 1823. On the tall screen 400 times 1.6875 gives 675 rows, 623 to
  // 1297. Smoothing is reported only where the picture is scaled: equal sizes keep smooth at 0
  // even when it is asked for.
  const destination_case cases[] = {
      {"equal sizes", 640, 400, 640, 400, 0, 0, 0, {0, 0, 639, 399}, 1.0f, 1.0f, 0, 0},
      {"equal sizes in full screen, smoothing asked", 640, 400, 640, 400, 1, 1, 0,
       {0, 0, 639, 399}, 1.0f, 1.0f, 0, 0},
      {"windowed, larger window: own size at top-left", 800, 600, 640, 400, 0, 0, 0,
       {0, 0, 639, 399}, 1.0f, 1.0f, 0, 0},
      {"windowed, smaller window", 320, 200, 640, 400, 0, 0, 0, {0, 0, 639, 399}, 1.0f, 1.0f,
       0, 0},
      {"resizable window stretches", 800, 600, 640, 400, 0, 0, 1, {0, 0, 799, 599}, 1.25f,
       1.5f, 0, 0},
      {"resizable mode 2 smooths", 1280, 800, 640, 400, 0, 0, 2, {0, 0, 1279, 799}, 2.0f, 2.0f,
       0, 1},
      {"full screen stretched", 1920, 1080, 640, 400, 1, 0, 0, {0, 0, 1919, 1079}, 3.0f, 2.7f,
       0, 0},
      {"full screen stretched, smoothed", 1920, 1080, 640, 400, 1, 1, 0, {0, 0, 1919, 1079},
       3.0f, 2.7f, 0, 1},
      {"aspect kept on 1920x1080: 1728 wide, centred, bars left and right", 1920, 1080, 640,
       400, 2, 0, 0, {96, 0, 1823, 1079}, 2.7f, 2.7f, 1, 0},
      {"aspect kept, smoothed", 1920, 1080, 640, 400, 2, 1, 0, {96, 0, 1823, 1079}, 2.7f, 2.7f,
       1, 1},
      {"aspect kept on a tall screen: bars top and bottom", 1080, 1920, 640, 400, 2, 0, 0,
       {0, 623, 1079, 1297}, 1.6875f, 1.6875f, 2, 0},
      {"aspect kept, equal ratios: whole screen", 1280, 800, 640, 400, 2, 0, 0,
       {0, 0, 1279, 799}, 2.0f, 2.0f, 0, 0},
      {"aspect kept, odd widths centre by halves", 1001, 400, 640, 400, 2, 0, 0,
       {180, 0, 819, 399}, 1.0f, 1.0f, 1, 0},
  };
  // Every input compute_destination reads is set anew for each case, so no case depends on the one
  // before it.
  for (const destination_case& c : cases) {
    SCOPED_TRACE(c.name);
    window::window_state& w = window::state;
    w.width = c.window_w;
    w.height = c.window_h;
    w.frame_width = c.frame_w;
    w.frame_height = c.frame_h;
    w.resize_mode = c.resize_mode;
    rt::full_screen_state.store(c.full_screen);
    rt::full_screen_smoothing.store(c.smoothing);
    window::compute_destination();
    EXPECT_EQ(text(w.destination), text(c.destination));
    // The corners are inclusive, so a width is x1 - x0 + 1, for example 1823 - 96 + 1 = 1728.
    EXPECT_EQ(w.destination_width, c.destination.x1 - c.destination.x0 + 1);
    EXPECT_EQ(w.destination_height, c.destination.y1 - c.destination.y0 + 1);
    EXPECT_FLOAT_EQ(w.scale_x, c.scale_x);
    EXPECT_FLOAT_EQ(w.scale_y, c.scale_y);
    EXPECT_EQ(w.bar_mode, c.bar_mode);
    EXPECT_EQ(w.smooth_scaling, c.smooth);
  }
}

// Only the window size and the full-screen state are set here; the frame size is whatever
// window_state_reset leaves.
TEST_F(WindowGeometryTest, FramePixelsMapIntoTheDestination) {
  struct map_case {
    const char* name;
    int32_t window_w, window_h, full_screen;
    rect frame_rect;
    rect window_rect;
  };
  // Worked case: stretched, one cell: columns 8 to 15 times 3 give 24 to 47, and rows 16 to 31
  // times 2.7 cover 43.2 up to 86.4, so the rows are 43 to 86.
  const map_case cases[] = {
      {"1:1, the whole frame", 640, 400, 0, {0, 0, 639, 399}, {0, 0, 639, 399}},
      {"1:1, one cell", 640, 400, 0, {8, 16, 15, 31}, {8, 16, 15, 31}},
      {"1:1, corners given backwards", 640, 400, 0, {15, 31, 8, 16}, {15, 31, 22, 46}},
      {"stretched 3 x 2.7, the whole frame", 1920, 1080, 1, {0, 0, 639, 399},
       {0, 0, 1919, 1079}},
      {"stretched, one cell: 2.7 rows a pixel round up", 1920, 1080, 1, {8, 16, 15, 31},
       {24, 43, 47, 86}},
      {"aspect kept: offset by the left bar", 1920, 1080, 2, {0, 0, 639, 399},
       {96, 0, 1823, 1079}},
      {"aspect kept, a single pixel", 1920, 1080, 2, {1, 1, 1, 1}, {99, 3, 101, 5}},
      {"tall screen: offset by the top bar", 1080, 1920, 2, {0, 0, 639, 399},
       {0, 623, 1079, 1297}},
  };
  for (const map_case& c : cases) {
    SCOPED_TRACE(c.name);
    window::state.width = c.window_w;
    window::state.height = c.window_h;
    rt::full_screen_state.store(c.full_screen);
    // map_to_window works from the destination and the scales, so compute_destination has to run
    // first for each window size.
    window::compute_destination();
    EXPECT_EQ(text(window::map_to_window(c.frame_rect)), text(c.window_rect));
  }
}

// Each side grows to the next power of two (5 to 8, 3 to 4, 400 to 512), and sides that already
// are powers of two come back unchanged.
TEST(PadToPowerOfTwoTest, GrowsEachSideRepeatingTheLastColumnAndRowOnce) {
  struct pad_case {
    int32_t width, height, padded_width, padded_height;
  };
  for (const pad_case& c : {pad_case{5, 3, 8, 4}, pad_case{640, 400, 1024, 512},
                            pad_case{4, 3, 4, 4}, pad_case{5, 4, 8, 4}, pad_case{1, 1, 1, 1},
                            pad_case{16, 16, 16, 16}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height);
    // Every pixel gets its own value, so a copy from the wrong column or row cannot match by
    // chance.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u + static_cast<uint32_t>(i);
    int32_t pw = 0, ph = 0;
    const uint32_t* out = window::pad_to_power_of_two(c.width, c.height, pixels.data(), &pw, &ph);
    EXPECT_EQ(pw, c.padded_width);
    EXPECT_EQ(ph, c.padded_height);
    if (pw == c.width && ph == c.height) {
      EXPECT_EQ(out, pixels.data()) << "an image of power-of-two sides is used as it is";
      continue;
    }
    auto at = [&](int x, int y) { return out[static_cast<size_t>(y) * pw + x]; };
    auto src = [&](int x, int y) { return pixels[static_cast<size_t>(y) * c.width + x]; };
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) wrong += at(x, y) != src(x, y);
      // Only the first padding column and row are checked: each must repeat the last source column
      // or row, and the corner must repeat the last source pixel.
      if (pw > c.width) wrong += at(c.width, y) != src(c.width - 1, y);
    }
    if (ph > c.height) {
      for (int x = 0; x < c.width; ++x) wrong += at(x, c.height) != src(x, c.height - 1);
      if (pw > c.width) wrong += at(c.width, c.height) != src(c.width - 1, c.height - 1);
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(TriangleBatchTest, CapacitiesGrowByTheRuleBeforeEachQuad) {
  // The batch is global, so it is reset here and again at the end, and no other test sees these
  // capacities.
  window::batch = window::triangle_batch{};
  // Capacity after each of the first quads: positions 2c + 18 once used + 17 reaches c,
  // coordinates 2c + 12 once used + 11 does; a quad adds 12 floats to each.
  std::vector<size_t> position_caps, coord_caps;
  // Traced against the rule: with 0 floats used, 0 + 17 reaches capacity 0, giving 18; then 12 +
  // 17 = 29 reaches 18, giving 54; 24 and 36 stay below it; 48 + 17 = 65 reaches it, giving 126.
  // Coordinates go 12, then 36 at 12 used, then 84 at 36 used.
  for (int quad = 0; quad < 6; ++quad) {
    window::batch_make_room();
    position_caps.push_back(window::batch.position_capacity);
    coord_caps.push_back(window::batch.coord_capacity);
    // The vector's reserved storage must cover the recorded capacity, so the pushes that follow do
    // not reallocate.
    EXPECT_GE(window::batch.positions.capacity(), window::batch.position_capacity);
    window::batch.positions.resize(window::batch.positions.size() + 12);
    window::batch.coords.resize(window::batch.coords.size() + 12);
  }
  EXPECT_EQ(position_caps, (std::vector<size_t>{18, 54, 54, 54, 126, 126}));
  EXPECT_EQ(coord_caps, (std::vector<size_t>{12, 36, 36, 84, 84, 84}));
  window::batch = window::triangle_batch{};
}

}  // namespace
