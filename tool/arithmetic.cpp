// The tool's single-precision interpolation and its rounding to tenths.
#include "tool/arithmetic.h"

#include <cfloat>
#include <cmath>

#include "runtime/numbers/conversion.h"

// Float and double operations must be carried out in their own formats (SSE on x86-64), so
// the x87 precision setting of the routine's entry cannot reach them.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not use excess precision");

namespace rt {

namespace {
constexpr double kTen = 10.0;
constexpr double kHalf = 0.5;
}  // namespace

float interpolated_y(float offset_x, float span_y, float span_x, float y1) {
  const float quotient = span_y / span_x;
  const float product = offset_x * quotient;
  return product + y1;
}

int32_t scaled_tenths(float magnitude) {
  const double scaled = kHalf + static_cast<double>(magnitude) * kTen;
  const long double whole = std::floor(scaled);
  return static_cast<int32_t>(static_cast<uint32_t>(round_to_integer(&whole)));
}

float negated_tenths(int32_t scaled) {
  return static_cast<float>(-(static_cast<double>(scaled) / kTen));
}

}  // namespace rt
