// The full-screen request state and the Alt+Enter cycle over it.
#include "runtime/keyboard/full_screen.h"

namespace rt {

std::atomic<int32_t> full_screen_state{kFullScreenWindowed};
std::atomic<int32_t> full_screen_request{kFullScreenNone};
std::atomic<int32_t> full_screen_smoothing{0};
std::atomic<uint8_t> graphics_full_redraw{0};

namespace {

struct full_screen_pair {
  int32_t state;
  int32_t smoothing;
};

// The cycle's stops in order; the step after the last wraps to the first.
constexpr full_screen_pair kCycle[] = {
    {kFullScreenWindowed, 0}, {kFullScreenStretched, 0}, {kFullScreenStretched, 1},
    {kFullScreenAspect, 0},   {kFullScreenAspect, 1},
};
constexpr int kCycleLength = sizeof(kCycle) / sizeof(kCycle[0]);

// The stop matching (state, smoothing); windowed counts as the first whatever its smoothing.
int cycle_position(int32_t state, int32_t smoothing) {
  if (state == kFullScreenWindowed) return 0;
  for (int i = 0; i < kCycleLength; ++i) {
    if (kCycle[i].state == state && kCycle[i].smoothing == (smoothing != 0 ? 1 : 0)) return i;
  }
  return 0;
}

}  // namespace

void full_screen_step() {
  const int32_t request = full_screen_request.load();
  const int32_t current = request != kFullScreenNone ? request : full_screen_state.load();
  const full_screen_pair next =
      kCycle[(cycle_position(current, full_screen_smoothing.load()) + 1) % kCycleLength];
  full_screen_smoothing.store(next.smoothing);
  // A step back to the state already shown withdraws a request still pending, so a late
  // request cannot carry the window away from the state the cycle now stands on.
  full_screen_request.store(next.state != full_screen_state.load() ? next.state
                                                                     : kFullScreenNone);
  graphics_full_redraw.store(1);
}

void full_screen_reset() {
  full_screen_state.store(kFullScreenWindowed);
  full_screen_request.store(kFullScreenNone);
  full_screen_smoothing.store(0);
  graphics_full_redraw.store(0);
}

}  // namespace rt
