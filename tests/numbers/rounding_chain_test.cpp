// The rounding step of the interpolation tool built from the numeric primitives: magnitude,
// scale by ten and round half up in double, truncate to 32 bits, divide back, negate, narrow
// to single and write as trimmed text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "runtime/numbers/conversion.h"
#include "runtime/numbers/number_text.h"
#include "runtime/strings/strings.h"
#include "tests/support/scripted.h"

namespace {

// The text the tool writes for an interpolated y.
std::string rounded_text(float y) {
  const float magnitude = rt::abs_single(y);
  const double scaled = 0.5 + static_cast<double>(magnitude) * 10.0;
  const long double whole = std::floor(scaled);
  const int32_t scaled_y = static_cast<int32_t>(static_cast<uint32_t>(rt::round_to_integer(&whole)));
  const float result_y = static_cast<float>(-(static_cast<double>(scaled_y) / 10.0));
  rt::rt_string* s = rt::str_ltrim(rt::str_rtrim(rt::number_to_text_single(result_y)));
  return xytest::text_of(s);
}

TEST(RoundingChain, NegatedMagnitudeToOneDecimal) {
  rt::string_storage_init();
  const uint32_t mark = rt::temp_mark();
  const struct {
    float y;
    const char* expected;
  } cases[] = {
      {3.25f, "-3.3"},
      {-3.25f, "-3.3"},
      {2.25f, "-2.3"},
      {2.35f, "-2.3"},  // stored slightly below 2.35
      {2.04f, "-2"},
      {0.5f, "-.5"},
      {0.05f, "-.1"},  // stored slightly above 0.05
      {0.04f, "0"},    // negative zero has the text of zero
      {100.0f, "-100"},
      {50.0f, "-50"},
      // A non-finite y (two data points with the same X) gives the top-bit pattern, whose
      // low 32 bits are 0.
      {std::numeric_limits<float>::infinity(), "0"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(rounded_text(c.y), c.expected) << "y " << c.y;
  rt::str_release_temps(mark, 0);
}

}  // namespace
