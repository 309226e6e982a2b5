// The tool's arithmetic: the single-precision interpolation step and the rounding of a
// magnitude to tenths. Compiled without floating-point contraction, so every operation is
// rounded on its own exactly as written.
#pragma once

#include <cstdint>

namespace rt {

// offset_x x (span_y / span_x) + y1 in binary32: the quotient first, then the product,
// then the sum, each rounded to single precision. A zero span_x gives an infinity or NaN,
// never a trap.
float interpolated_y(float offset_x, float span_y, float span_x, float y1);

// The magnitude `magnitude` (not negative) times ten, rounded half up: widened exactly to
// double, times 10.0, 0.5 added, floor taken, extended exactly and rounded with
// round_to_integer; the low 32 bits of that 64-bit integer (two's complement wrap). A
// non-finite magnitude gives 0.
int32_t scaled_tenths(float magnitude);

// -(scaled / 10) computed in double and narrowed to single with round-to-nearest.
float negated_tenths(int32_t scaled);

}  // namespace rt
