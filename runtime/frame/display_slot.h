// The composition slot of display_thread, where the front end's composer runs, and the slot
// counter.
#pragma once

#include <atomic>
#include <cstdint>

namespace rt {

// Counts composition slots; bit 3 (value 8) is the blink and cursor phase.
// Writer: display_thread (composition_slot). Readers: composition (same thread), tests.
extern std::atomic<uint32_t> composition_count;

constexpr uint32_t kPhaseBit = 8;  // composition_count bit of the blink and cursor phase

// One composition slot, run by display_thread on every second pass. When auto_display is
// non-zero: acknowledges a display_pause request, composes through the front end (front_end::compose) unless a
// page change holds the display (display_pause not idle), acknowledges again, and ends a
// kAutoDisplayOnce request that was there when the slot began. Then counts the slot either
// way. A front end's composer only composes: whatever it does, the program thread's waits
// for the display side end here.
void composition_slot();

}  // namespace rt
