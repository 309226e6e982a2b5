// The window's presentation state (sizes, reshape and redraw requests, the destination
// rectangle and its scale) and the geometry that maps frame pixels into the window.
// No GL or window-library header: the geometry is plain arithmetic, testable headless.
#pragma once

#include <cstdint>

namespace window {

constexpr int32_t kFrameStartWidth = 640;   // the 80x25 page in the 8x16 font
constexpr int32_t kFrameStartHeight = 400;

// bar_mode: which strips the drawn frame leaves uncovered.
enum bar_mode_value : int32_t {
  kBarsNone = 0,
  kBarsLeftRight = 1,  // the window is wider than the frame's aspect ratio
  kBarsTopBottom = 2,  // the window is taller
};

struct rect {
  int32_t x0, y0, x1, y1;  // first and last column and row, inclusive
};

// One instance, `state`. Every field is window_thread's alone (the drawing, the reshape
// callback and the key callbacks run there one at a time); tests set it directly.
struct window_state {
  int32_t width = kFrameStartWidth;            // the window's client area now
  int32_t height = kFrameStartHeight;
  int32_t previous_width = kFrameStartWidth;   // before the last reshape
  int32_t previous_height = kFrameStartHeight;
  int32_t frame_width = kFrameStartWidth;      // the frame drawn last
  int32_t frame_height = kFrameStartHeight;
  float frame_aspect = 1.6f;                   // frame_width / frame_height
  float adjusted_aspect = 1.6f;                // the window's ratio when last adjusted
  int32_t window_follows_frame = 1;            // put the window back to the frame's size
  int32_t resize_mode = 0;                     // 0 fixed; 1, 2 resizable (2 smooths)
  int32_t reshape_pending = 1;                 // a size change asked for, not yet reported
  int32_t asked_width = 0;                     // the size asked for since the last reshape
  int32_t asked_height = 0;                    //   callback (0: none asked)
  int64_t asked_at_ms = 0;                     // platform clock_ms of that request
  int32_t force_redraw = 0;                    // draw at the next redisplay whatever else
  int64_t shown_number = 0;                    // number of the frame drawn last (0: none)
  rect destination = {0, 0, kFrameStartWidth - 1, kFrameStartHeight - 1};
  int32_t destination_width = kFrameStartWidth;
  int32_t destination_height = kFrameStartHeight;
  float scale_x = 1.0f;  // window pixels per frame pixel
  float scale_y = 1.0f;
  int32_t smooth_scaling = 0;   // 1: linear filtering of the frame
  int32_t bar_mode = kBarsNone;
};

extern window_state state;

// Sets state.destination, its width and height, the scale factors, smooth_scaling and
// bar_mode from the window size, state.frame_width/height and the full-screen state
// (rt::full_screen_state, rt::full_screen_smoothing):
//   - equal sizes: the frame 1:1 at the top-left, no smoothing;
//   - windowed and fixed: the frame at its own size at the top-left;
//   - stretched (full screen, or a resizable window): the whole window;
//   - full screen keeping the aspect ratio: the largest centred rectangle of the frame's
//     ratio, bars left and right (wider window) or top and bottom (taller window).
void compute_destination();

// The window rectangle covering frame pixels (x0, y0)-(x1, y1) under the current scale
// and offset. Width and height round up only past 0.01 of a pixel, so a rectangle never
// loses a pixel column to a float error.
rect map_to_window(rect frame_rect);

// Back to the start values (tests, and start-up before the window exists).
void window_state_reset();

}  // namespace window
