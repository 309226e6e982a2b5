// The page's 16 text colours on a terminal: the nearest of the colours the terminal has.
#pragma once

#include <cstdint>

namespace terminal {

// The terminal colour number nearest to `argb` (0xAARRGGBB, alpha ignored) for a terminal
// with `colours` colours: with 256 or more, one of 16-255 (the colour cube and the grey
// ramp, whose values every such terminal shares; 0-15 are the user's theme); with 16 to
// 255, one of 0-15; with 8 to 15, one of 0-7, each at the Linux console's value. Nearest is
// by the sum of squared channel differences; ties go to the lower number. -1 below 8
// colours. Pure.
int nearest_colour(uint32_t argb, int colours);

}  // namespace terminal
