// The tool's arithmetic against plain references: the interpolation rounded to single after
// each of its three operations, and the rounding of a magnitude to tenths, bit for bit, with
// the x87 unit in the extended precision the routine's entry sets.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/platform.h"
#include "tool/arithmetic.h"

namespace {

// Each step stored through a volatile single, so each is rounded on its own whatever the
// compiler would otherwise keep in a register or fuse.
float reference_interpolation(float offset_x, float span_y, float span_x, float y1) {
  volatile float quotient = span_y / span_x;
  volatile float product = offset_x * quotient;
  volatile float sum = product + y1;
  return sum;
}

// The rounding chain with every value written out: magnitude times ten plus a half in double,
// floor, then the low 32 bits of the integer (0 for what has no 64-bit integer value).
int32_t reference_tenths(float magnitude) {
  volatile double times_ten = static_cast<double>(magnitude) * 10.0;
  volatile double shifted = 0.5 + times_ten;
  const double whole = std::floor(shifted);
  if (!(whole >= -9223372036854775808.0 && whole < 18446744073709551616.0)) return 0;
  const uint64_t bits = whole >= 9223372036854775808.0
                            ? static_cast<uint64_t>(whole - 9223372036854775808.0) | (1ull << 63)
                            : static_cast<uint64_t>(static_cast<int64_t>(whole));
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

float random_value(std::mt19937& gen) {
  // Data of the sizes data files hold, with some spread of exponents.
  std::uniform_real_distribution<float> mantissa(-1000.0f, 1000.0f);
  std::uniform_int_distribution<int> exponent(-6, 6);
  return std::ldexp(mantissa(gen), exponent(gen));
}

class Arithmetic : public ::testing::Test {
 protected:
  // The routine's entry sets the x87 unit to a 64-bit significand; single and double
  // arithmetic must not see it.
  void SetUp() override { platform::native_services().set_extended_precision(); }
};

TEST_F(Arithmetic, InterpolationRoundsQuotientProductAndSumEachToSingle) {
  std::mt19937 gen(20240610);
  int mismatches = 0;
  int fused_differs = 0;       // cases where a fused multiply-add would give other bits
  int multiplied_first = 0;    // cases where offset x span_y / span_x would
  for (int i = 0; i < 200000; ++i) {
    const float offset = random_value(gen);
    const float span_y = random_value(gen);
    const float span_x = random_value(gen);
    const float y1 = random_value(gen);
    const float got = rt::interpolated_y(offset, span_y, span_x, y1);
    const float want = reference_interpolation(offset, span_y, span_x, y1);
    if (std::bit_cast<uint32_t>(got) != std::bit_cast<uint32_t>(want)) {
      if (++mismatches <= 5) {
        ADD_FAILURE() << offset << " x (" << span_y << " / " << span_x << ") + " << y1
                      << ": got " << got << ", want " << want;
      }
    }
    volatile float quotient = span_y / span_x;
    if (std::fma(offset, static_cast<float>(quotient), y1) != want) ++fused_differs;
    volatile float product_first = offset * span_y;
    volatile float divided = product_first / span_x;
    if (static_cast<float>(divided + y1) != want) ++multiplied_first;
  }
  EXPECT_EQ(mismatches, 0);
  // The table tells the stated order apart from the other two computations.
  EXPECT_GT(fused_differs, 1000);
  EXPECT_GT(multiplied_first, 1000);
}

TEST_F(Arithmetic, NonFiniteIntervalsGiveNonFiniteValuesWithoutTrapping) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(rt::interpolated_y(5.0f, 1.0f, 0.0f, 2.0f), inf);   // 5 x (1 / 0) + 2
  EXPECT_EQ(rt::interpolated_y(-5.0f, 1.0f, 0.0f, 2.0f), -inf);
  EXPECT_TRUE(std::isnan(rt::interpolated_y(0.0f, 1.0f, 0.0f, 2.0f)));  // 0 x inf
  EXPECT_TRUE(std::isnan(rt::interpolated_y(3.0f, 0.0f, 0.0f, 2.0f)));  // 0 / 0
}

TEST_F(Arithmetic, TenthsFollowTheDoubleChainBitForBit) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> magnitude(0.0f, 1000.0f);
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    const float m = magnitude(gen);
    if (rt::scaled_tenths(m) != reference_tenths(m) && ++mismatches <= 5) {
      ADD_FAILURE() << m << ": got " << rt::scaled_tenths(m) << ", want " << reference_tenths(m);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Arithmetic, TenthsOfChosenMagnitudes) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float magnitude;
    int32_t tenths;
  } rows[] = {
      {3.25f, 33},  // halves round up on the magnitude
      {2.25f, 23},
      {2.35f, 23},  // stored slightly below 2.35
      {2.04f, 20},
      {0.5f, 5},
      {0.05f, 1},  // stored slightly above 0.05
      {0.04f, 0},
      {0.0f, 0},
      {inf, 0},  // the top-bit pattern's low 32 bits
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {214748352.0f, 2147483520},  // still inside 32 bits
      // 2147483680.5 floors to 2147483680, whose low 32 bits read as a negative number.
      {214748368.0f, static_cast<int32_t>(2147483680u)},
      {1e10f, static_cast<int32_t>(static_cast<uint32_t>(100000000000ull & 0xFFFFFFFFu))},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(rt::scaled_tenths(r.magnitude), r.tenths) << r.magnitude;
    EXPECT_EQ(reference_tenths(r.magnitude), r.tenths) << "reference, " << r.magnitude;
  }
}

TEST_F(Arithmetic, NegatedTenthsDivideInDoubleAndNarrowOnce) {
  const struct {
    int32_t scaled;
    double value;
  } rows[] = {{33, -3.3}, {23, -2.3}, {5, -0.5}, {1, -0.1}, {1000, -100.0},
              {2147483647, -214748364.7}, {-2147483616, 214748361.6}};
  for (const auto& r : rows) {
    const float got = rt::negated_tenths(r.scaled);
    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(static_cast<float>(r.value)))
        << r.scaled;
  }
  // Zero comes out as negative zero, whose text is that of zero.
  EXPECT_TRUE(std::signbit(rt::negated_tenths(0)));
}

}  // namespace
