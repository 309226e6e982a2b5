// The window's presentation state and the frame-to-window geometry.
#include "window/window_state.h"

#include <cmath>
#include <cstdlib>

#include "runtime/keyboard/full_screen.h"

namespace window {

window_state state;

// Worked example, keeping the aspect ratio in full screen with a 1280x720 window and a 640x400
// frame: e = 1.777, f = 1.6 and e > f, so drawn = floor(1.6 * 720) = 1152 and x0 = 640 - 576 = 64.
// The destination is then {64, 0, 1215, 719}, both scales are 1152 / 640 = 1.8, and the bars are
// left and right.
void compute_destination() {
  window_state& w = state;
  const int32_t fs = rt::full_screen_state.load();
  const int32_t fw = w.frame_width;
  const int32_t fh = w.frame_height;
  // Windowed with resize_mode 0 is never stretched.
  const bool stretch = fs > 0 || (fs == rt::kFullScreenWindowed && w.resize_mode > 0);
  const bool keep_aspect = fs == rt::kFullScreenAspect;
  w.bar_mode = kBarsNone;
  w.smooth_scaling = 0;
  // Smoothing follows the full-screen setting, or resize_mode 2 in a window; the equal-size case
  // below clears it again.
  if (fs > 0) {
    w.smooth_scaling = rt::full_screen_smoothing.load() != 0 ? 1 : 0;
  } else if (w.resize_mode == 2) {
    w.smooth_scaling = 1;
  }

  // This start value stays when the sizes differ but nothing stretches, which puts the frame at
  // its own size at the top-left.
  rect d = {0, 0, fw - 1, fh - 1};
  if (fw == w.width && fh == w.height) {
    w.smooth_scaling = 0;
  } else if (stretch) {
    // Ratios in single precision, as the frame's ratio is kept.
    const float e = static_cast<float>(w.width) / static_cast<float>(w.height);
    const float f = static_cast<float>(fw) / static_cast<float>(fh);
    if (keep_aspect && e != f) {
      if (e > f) {
        const int32_t drawn = static_cast<int32_t>(std::floor(f * static_cast<float>(w.height)));
        const int32_t x0 = w.width / 2 - drawn / 2;
        d = {x0, 0, x0 + drawn - 1, w.height - 1};
        w.bar_mode = kBarsLeftRight;
      } else {
        // Taller case: an 800x800 window with a 640x400 frame gives drawn = floor(800 / 1.6) = 500
        // and y0 = 400 - 250 = 150, so d = {0, 150, 799, 649}.
        const int32_t drawn = static_cast<int32_t>(std::floor(static_cast<float>(w.width) / f));
        const int32_t y0 = w.height / 2 - drawn / 2;
        d = {0, y0, w.width - 1, y0 + drawn - 1};
        w.bar_mode = kBarsTopBottom;
      }
    } else {
      d = {0, 0, w.width - 1, w.height - 1};
    }
  }
  w.destination = d;
  w.destination_width = d.x1 - d.x0 + 1;
  w.destination_height = d.y1 - d.y0 + 1;
  w.scale_x = static_cast<float>(w.destination_width) / static_cast<float>(fw);
  w.scale_y = static_cast<float>(w.destination_height) / static_cast<float>(fh);
}

// Example at scale 1.8 with destination.x0 64 and frame columns 8..15: x0 = lround(14.4) + 64 =
// 78, width = floor(0.99 + 8 * 1.8) = 15, x1 = 92. Because of abs, a reversed rectangle keeps its
// size, but its origin is still taken from r.x0.
rect map_to_window(rect r) {
  const window_state& w = state;
  const int32_t x0 = static_cast<int32_t>(std::lround(w.scale_x * static_cast<float>(r.x0))) +
                     w.destination.x0;
  const int32_t y0 = static_cast<int32_t>(std::lround(w.scale_y * static_cast<float>(r.y0))) +
                     w.destination.y0;
  const int32_t width = static_cast<int32_t>(
      std::floor(0.99f + static_cast<float>(std::abs(r.x1 - r.x0) + 1) * w.scale_x));
  const int32_t height = static_cast<int32_t>(
      std::floor(0.99f + static_cast<float>(std::abs(r.y1 - r.y0) + 1) * w.scale_y));
  return {x0, y0, x0 + width - 1, y0 + height - 1};
}

void window_state_reset() { state = window_state{}; }

}  // namespace window
