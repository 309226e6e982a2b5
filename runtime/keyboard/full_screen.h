// The full-screen request state: the Alt+Enter chord writes it, the window's drawing reads
// it and carries the request out. It lives in the runtime so that the keyboard never
// includes the window side.
#pragma once

#include <atomic>
#include <cstdint>

namespace rt {

constexpr int32_t kFullScreenNone = -1;      // full_screen_request: nothing pending
constexpr int32_t kFullScreenWindowed = 0;   // full_screen_state values
constexpr int32_t kFullScreenStretched = 1;
constexpr int32_t kFullScreenAspect = 2;     // aspect ratio kept, bars beside the frame

// Writer: the window's drawing once a request is carried out. Readers: the drawing,
// compute_destination, full_screen_step. Both run on the front end's thread; atomic so tests and
// other threads may look.
extern std::atomic<int32_t> full_screen_state;
// Writers: full_screen_step (a new state differing from full_screen_state, or
// kFullScreenNone when the cycle comes back to the state shown); the drawing puts it back to
// kFullScreenNone once carried out. Reader: the drawing.
extern std::atomic<int32_t> full_screen_request;
// Writer: full_screen_step. Reader: compute_destination (linear filtering in full screen).
extern std::atomic<int32_t> full_screen_smoothing;
// Writer: full_screen_step sets it; the composer clears it after every composition. Asks the
// next composition to redraw a graphics page in full (text pages do not read it).
extern std::atomic<uint8_t> graphics_full_redraw;

// The Alt+Enter cycle over (state, smoothing): (0,0) -> (1,0) -> (1,1) -> (2,0) -> (2,1) ->
// (0,0). Starts from the pending request, or from full_screen_state when none is pending;
// stores the new smoothing choice, requests the new state when it differs from
// full_screen_state (and withdraws a pending request when it does not), and sets
// graphics_full_redraw. The front end's thread.
void full_screen_step();

// Start values: windowed, no request, no smoothing.
void full_screen_reset();

}  // namespace rt
