// Frame composition: turns the visible text page into a 32-bit pixel frame, redrawing only
// the cells whose character, attribute, blink phase or cursor changed since the last frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/screen/screen_image.h"

namespace display {

// 1: attribute bit 7 blinks and backgrounds are 0-7; 0: bits 4-7 are a background 0-15 and
// nothing blinks. Writer: program features (none on this system's road). Reader:
// display_thread.
extern std::atomic<int32_t> blink_enabled;
// 0: the composed screen is not shown, and an unchanged comparison state gives no frame.
// Writer: program features (none here). Readers: display_thread, the window's drawing.
extern std::atomic<int32_t> software_layer;

// Composes one frame from the visible page (display_thread, through the composition slot,
// which holds it back while a page change holds the display: display_pause). Takes a frame from frame_table; when the page, its palette, the blink or cursor phase
// (bit 3 of composition_count) or the cursor cell changed, or compare_valid is 0, draws it
// (changed cells over a copy of the previous frame) and makes it ready; otherwise gives it
// back. Updates latest_frame_number. Failures show an "Alert" box and are not reported.
void compose_frame();

// Start-up and tests: the composition state back to its start (nothing kept of the page,
// phases 0, no cursor cell), blink_enabled and software_layer 1.
void composition_reset();

}  // namespace display
