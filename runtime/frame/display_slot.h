// The composition slot of display_thread: the entry into frame composition, which the
// executable sets (runtime/ does not include the display side), and the slot counter.
#pragma once

#include <atomic>
#include <cstdint>

namespace rt {

// Composes a frame from the visible page. Set by the executable (or a test) before
// start_threads; null: display_thread composes nothing. Atomic because tests change it
// while a display_thread of an earlier run may still be reading it.
using compose_fn = void (*)();
extern std::atomic<compose_fn> compose_entry;

// Counts composition slots; bit 3 (value 8) is the blink and cursor phase.
// Writer: display_thread (composition_slot). Readers: composition (same thread), tests.
extern std::atomic<uint32_t> composition_count;

constexpr uint32_t kPhaseBit = 8;  // composition_count bit of the blink and cursor phase

// One composition slot, run by display_thread on every second pass. When auto_display is
// non-zero: acknowledges a display_pause request, composes through compose_entry unless a
// page change holds the display (display_pause not idle), acknowledges again, and ends a
// kAutoDisplayOnce request that was there when the slot began. Then counts the slot either
// way. A front end's composer only composes: whatever it does, the program thread's waits
// for the display side end here.
void composition_slot();

}  // namespace rt
