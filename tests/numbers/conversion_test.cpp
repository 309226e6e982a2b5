// Rounding to integers, the single absolute value, and number parts to target values with
// their overflow checks.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "runtime/base/errors.h"
#include "runtime/numbers/conversion.h"

namespace {

// 2^63 and 2^64 as exact long double constants; the cases below step a unit, half a unit or 2048
// to either side of them to probe the signed and unsigned edges of the 64-bit result.
constexpr long double kTwo63 = 9223372036854775808.0L;
constexpr long double kTwo64 = 18446744073709551616.0L;
// The top-bit pattern 0x8000000000000000. In the table, round_to_integer gives it for 2^63, for
// -2^63, and for each value it cannot hold: above 2^64 - 1, below -2^63, both infinities and NaN.
constexpr uint64_t kTop = uint64_t{1} << 63;

// Results are kept as unsigned patterns, so negative results (-2 becomes 0xFFFFFFFFFFFFFFFE) and
// unsigned ones from 2^63 up to 2^64 - 1 share one column.
struct RoundCase {
  long double value;
  uint64_t expected;  // the 64-bit pattern
};

// Ties go to the even neighbour, so 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. Values from 2^63 up
// to 2^64 - 1 come back as their unsigned bit pattern, for example 2^63 + 1 as kTop | 1.
TEST(RoundToInteger, NearestEvenAndUnsignedRangeAndIndefinite) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const RoundCase cases[] = {
      {2.5L, 2},
      {3.5L, 4},
      {-2.5L, static_cast<uint64_t>(-2)},
      {7.0L, 7},
      {0.5L, 0},
      {1.5L, 2},
      {-0.5L, 0},
      {kTwo63 - 1, 0x7FFFFFFFFFFFFFFFull},
      {kTwo63 - 1.5L, 0x7FFFFFFFFFFFFFFEull},
      {kTwo63 - 0.5L, kTop},  // ties to even across the 2^63 boundary
      {kTwo63, kTop},
      {kTwo63 + 1, kTop | 1},
      {kTwo64 - 2048, 0xFFFFFFFFFFFFF800ull},
      {kTwo64 - 1, 0xFFFFFFFFFFFFFFFFull},
      {-kTwo63, kTop},
      {kTwo64, kTop},
      {1e30L, kTop},
      {-kTwo63 - 1, kTop},
      {-1e30L, kTop},
      {inf, kTop},
      {-inf, kTop},
      {std::numeric_limits<long double>::quiet_NaN(), kTop},
  };
  for (const RoundCase& c : cases) {
    // round_to_integer takes the value by pointer. Its result is cast to uint64_t so it can be
    // compared with the pattern whatever its sign.
    EXPECT_EQ(static_cast<uint64_t>(rt::round_to_integer(&c.value)), c.expected)
        << "value " << static_cast<double>(c.value);
  }
}

// There is no unsigned range here. In this table, 2^31, the float below -2^31 (-2147483904, one
// 256 step down), infinities and NaN all give INT32_MIN, and -2^31 itself yields the same value.
TEST(RoundSingleToInt32, NearestEvenAndOutOfRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    int32_t expected;
  } cases[] = {
      {2.5f, 2},
      {3.5f, 4},
      {-2.5f, -2},
      {-3.7f, -4},
      {2147483520.0f, 2147483520},  // the largest float below 2^31
      {-2147483648.0f, std::numeric_limits<int32_t>::min()},
      {2147483648.0f, std::numeric_limits<int32_t>::min()},
      {-2147483904.0f, std::numeric_limits<int32_t>::min()},
      {inf, std::numeric_limits<int32_t>::min()},
      {-inf, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::round_single_to_int32(c.value), c.expected) << "value " << c.value;
  }
}

// Results are compared as bit patterns because float comparison treats -0.0 as equal to 0.0 and
// NaN as unequal to itself. The expected pattern is the input with bit 31 cleared, so NaN payload
// and denormal bits must survive unchanged.
TEST(AbsSingle, ClearsOnlyTheSignBit) {
  const float values[] = {-0.0f, 0.0f, -3.5f, 3.5f, -std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::denorm_min()};
  for (float v : values) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    EXPECT_EQ(std::bit_cast<uint32_t>(rt::abs_single(v)), bits & 0x7FFFFFFFu) << "bits " << bits;
  }
}

// ---- Number parts to values.

rt::number_parts parts(uint8_t radix, const char* digits, int64_t exponent = 0,
                       bool negative = false) {
  // Value-initialising zeroes every field, so digits past count and any field not set here start
  // at 0. count comes from strlen, and the characters are copied without the terminator.
  rt::number_parts p{};
  p.radix = radix;
  p.negative = negative ? 1 : 0;
  p.count = static_cast<uint16_t>(std::strlen(digits));
  std::memcpy(p.digits, digits, p.count);
  p.exponent = exponent;
  return p;
}

// Shorthand for base-ten parts. The digits are read with the point after the first one, so
// decimal("15", 0) is 1.5 and decimal("5", -2) is 0.05.
rt::number_parts decimal(const char* digits, int64_t exponent, bool negative = false) {
  return parts(rt::kRadixDecimal, digits, exponent, negative);
}

// Type code for a double target: the float flag combined with a width of 64 in the low bits, the
// same width field the integer codes in ToTarget use.
constexpr uint32_t kTypeDouble = rt::kTypeFloatFlag | 64;

class NumberConversionTest : public ::testing::Test {
 protected:
  // Resetting before and after keeps error_state.error_number at 0 when each test starts, and
  // stops a raised error leaking into the next test.
  void SetUp() override { rt::error_state_reset(); }
  void TearDown() override { rt::error_state_reset(); }
};

struct FromPartsCase {
  const char* name;
  rt::number_parts parts;
  bool ok;
  long double value;  // expected when ok (0 otherwise)
};

// Decimal parts keep only their first 17 digits and fail above the largest double, while 1E-325
// becomes 0 with success. Hex, octal and binary digits form a 64-bit pattern read as signed, and
// leading zeros count against the digit limit. Octal takes 22 digits only when the first is 0 or
// 1: a 1 then 21 sevens is 1 + 63 = 64 one-bits, giving -1, while a leading 2 would need a 65th
// bit.
TEST_F(NumberConversionTest, FromParts) {
  const FromPartsCase cases[] = {
      {"no digits", parts(rt::kRadixHex, "", 99, true), true, 0},
      {"1.5", decimal("15", 0), true, 1.5L},
      {"-0.05", decimal("5", -2, true), true, static_cast<long double>(-0.05)},
      {"1E3", decimal("1", 3), true, 1000},
      {"largest double", decimal("17976931348623157", 308), true, DBL_MAX},
      {"largest double, digits beyond 17 ignored", decimal("1797693134862315799", 308), true,
       DBL_MAX},
      {"smaller at the 17th digit", decimal("17976931348623156999", 308), true,
       static_cast<long double>(1.7976931348623156E308)},
      {"1E308", decimal("1", 308), true, static_cast<long double>(1E308)},
      {"greater at the 17th digit", decimal("17976931348623158", 308), false, 0},
      {"greater at the 2nd digit", decimal("18", 308), false, 0},
      {"1E309", decimal("1", 309), false, 0},
      {"huge exponent", decimal("1", std::numeric_limits<int64_t>::max()), false, 0},
      {"1E-325", decimal("1", -325), true, 0},
      {"tiny exponent", decimal("1", std::numeric_limits<int64_t>::min(), true), true, 0},
      {"4.9E-324", decimal("49", -324), true, std::numeric_limits<double>::denorm_min()},
      {"&HFF", parts(rt::kRadixHex, "FF"), true, 255},
      {"&HaB (either case)", parts(rt::kRadixHex, "aB"), true, 171},
      {"&H with a negative flag", parts(rt::kRadixHex, "10", 0, true), true, 16},
      {"&HFFFFFFFFFFFFFFFF", parts(rt::kRadixHex, "FFFFFFFFFFFFFFFF"), true, -1},
      {"&H8000000000000000", parts(rt::kRadixHex, "8000000000000000"), true, -kTwo63},
      {"&H 17 digits", parts(rt::kRadixHex, "10000000000000000"), false, 0},
      {"&H 17 digits, leading zeros", parts(rt::kRadixHex, "00000000000000001"), false, 0},
      {"&O777", parts(rt::kRadixOctal, "0777"), true, 511},
      {"&O 22 digits, first 1", parts(rt::kRadixOctal, "1777777777777777777777"), true, -1},
      {"&O 22 digits, first 0", parts(rt::kRadixOctal, "0777777777777777777777"), true,
       kTwo63 - 1},
      {"&O 22 digits, first 2", parts(rt::kRadixOctal, "2000000000000000000000"), false, 0},
      {"&O 23 digits", parts(rt::kRadixOctal, "00000000000000000000001"), false, 0},
      {"&O with an 8", parts(rt::kRadixOctal, "18"), false, 0},
      {"&B101", parts(rt::kRadixBinary, "101"), true, 5},
      {"&B 64 ones",
       parts(rt::kRadixBinary, "1111111111111111111111111111111111111111111111111111111111111111"),
       true, -1},
      {"&B 65 digits",
       parts(rt::kRadixBinary, "00000000000000000000000000000000000000000000000000000000000000001"),
       false, 0},
      {"unknown radix", parts(7, "1"), false, 0},
  };
  for (const FromPartsCase& c : cases) {
    // Preset to a value no case expects, so each case shows that out is written on failure (with
    // 0) as well as on success.
    long double out = 12345;
    EXPECT_EQ(rt::number_from_parts(c.parts, &out), c.ok) << c.name;
    EXPECT_EQ(out, c.value) << c.name;
    EXPECT_EQ(rt::error_state.error_number, 0u) << c.name << ": raises nothing itself";
  }
}

// If the 18th digit onward were rounded, the 17th digit 7 followed by 9999 would become 8.
// Equality with the 17-digit string shows the tail is cut off; both read as 1.2345678901234567
// times 10^-1.
TEST_F(NumberConversionTest, DigitsAfterTheSeventeenthAreDroppedNotRounded) {
  long double a = 0, b = 0;
  ASSERT_TRUE(rt::number_from_parts(decimal("12345678901234567", -1), &a));
  ASSERT_TRUE(rt::number_from_parts(decimal("123456789012345679999", -1), &b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, static_cast<long double>(0.12345678901234567));
}

TEST_F(NumberConversionTest, DigitCountAboveCapacityFails) {
  rt::number_parts p = decimal("1", 0);
  // Only count is raised. The single stored digit does not matter because a count above
  // kMaxNumberDigits is refused and out is set to 0.
  p.count = rt::kMaxNumberDigits + 1;
  long double out = 1;
  EXPECT_FALSE(rt::number_from_parts(p, &out));
  EXPECT_EQ(out, 0);
}

// ---- Values to targets.

struct TargetCase {
  const char* name;
  long double value;
  uint32_t type;
  uint32_t error;       // 0 or 6
  long double stored;   // the value handed back
};

// Integer targets store the rounded value, so 2.5 into int8 stores 2, while 127.5 becomes 128, one
// past int8's range, and raises error 6. Every error case stores 0, and a width of 0 is itself an
// error.
TEST_F(NumberConversionTest, ToTarget) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const uint32_t s8 = 8, s16 = 16, s32 = 32, s64 = 64;
  const uint32_t u8 = rt::kTypeUnsignedFlag | 8, u32 = rt::kTypeUnsignedFlag | 32,
                 u64 = rt::kTypeUnsignedFlag | 64;
  const TargetCase cases[] = {
      // Floating-point targets.
      {"largest double into a double", DBL_MAX, kTypeDouble, 0, DBL_MAX},
      {"largest double into a single", DBL_MAX, rt::kTypeSingle, 6, 0},
      {"3.4E+38 into a single", 3.4E+38, rt::kTypeSingle, 0, 3.4E+38},
      {"3.4028234663E+38 into a single", 3.4028234663E+38, rt::kTypeSingle, 6, 0},
      {"-1E+39 into a single", -1E+39, rt::kTypeSingle, 0, -1E+39},
      {"infinity into a double", inf, kTypeDouble, 0, inf},
      {"infinity into a single", inf, rt::kTypeSingle, 6, 0},
      // Integer targets: rounded to nearest even, then checked against the width.
      {"2.5 into int8", 2.5L, s8, 0, 2},
      {"127.4 into int8", 127.4L, s8, 0, 127},
      {"127.5 into int8 rounds to 128", 127.5L, s8, 6, 0},
      {"-128 into int8", -128, s8, 0, -128},
      {"-128.6 into int8", -128.6L, s8, 6, 0},
      {"32768 into int16", 32768, s16, 6, 0},
      {"-2^31 into int32", -2147483648.0L, s32, 0, -2147483648.0L},
      {"2^31 into int32", 2147483648.0L, s32, 6, 0},
      {"2^63 - 1 into int64", kTwo63 - 1, s64, 0, kTwo63 - 1},
      {"-2^63 into int64", -kTwo63, s64, 0, -kTwo63},
      {"2^63 into int64", kTwo63, s64, 6, 0},
      {"2^63 - 0.5 into int64 rounds to 2^63", kTwo63 - 0.5L, s64, 6, 0},
      {"below -2^63", -kTwo63 - 1, s64, 6, 0},
      {"255 into uint8", 255, u8, 0, 255},
      {"256 into uint8", 256, u8, 6, 0},
      {"-0.4 into uint8 rounds to 0", -0.4L, u8, 0, 0},
      {"-1 into uint8", -1, u8, 6, 0},
      {"2^32 - 1 into uint32", 4294967295.0L, u32, 0, 4294967295.0L},
      {"2^32 into uint32", 4294967296.0L, u32, 6, 0},
      {"2^63 into uint64", kTwo63, u64, 0, kTwo63},
      {"above 2^63 into uint64", kTwo63 + 2048, u64, 6, 0},
      {"NaN into int32", std::numeric_limits<long double>::quiet_NaN(), s32, 6, 0},
      {"width 0", 1, 0, 6, 0},
  };
  for (const TargetCase& c : cases) {
    // Unlike number_from_parts, number_to_target raises its error through error_state, so each
    // case starts from a cleared state. The return value must be true exactly when no error was
    // raised.
    rt::error_state_reset();
    long double out = 12345;
    EXPECT_EQ(rt::number_to_target(c.value, c.type, &out), c.error == 0) << c.name;
    EXPECT_EQ(rt::error_state.error_number, c.error) << c.name;
    EXPECT_EQ(out, c.stored) << c.name;
  }
}

// A field's whole road, parts to the single variable, for the boundary cases of the reader.
TEST_F(NumberConversionTest, DecimalFieldsIntoSingles) {
  // Each case parses first and then narrows, so a valid double can still fail at the single step.
  // The largest double parses but raises error 6 and stores 0, while 4.9E-324 reaches the single
  // as 0 with no error.
  const struct {
    const char* name;
    rt::number_parts parts;
    uint32_t error;
    float stored;
  } cases[] = {
      {"1.7976931348623157E308", decimal("17976931348623157", 308), 6, 0.0f},
      {"4.9E-324", decimal("49", -324), 0, 0.0f},
      {"-1E+39", decimal("1", 39, true), 0, -std::numeric_limits<float>::infinity()},
      {"3.4E+38", decimal("34", 38), 0, 3.4E+38f},
  };
  for (const auto& c : cases) {
    rt::error_state_reset();
    long double value = 0, out = 1;
    ASSERT_TRUE(rt::number_from_parts(c.parts, &value)) << c.name;
    rt::number_to_target(value, rt::kTypeSingle, &out);
    EXPECT_EQ(rt::error_state.error_number, c.error) << c.name;
    // The return value of number_to_target is ignored above. The outcome is judged by error_state
    // and by these bits, which make the sign of zero and of infinity count.
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(out)), std::bit_cast<uint32_t>(c.stored))
        << c.name;
  }
}

}  // namespace

namespace {

// The decimal conversion must give exactly what reading the field's text with scanf's "%lf"
// gives, across the whole exponent range, subnormals and halfway-looking digit strings
// included.
TEST_F(NumberConversionTest, DecimalValuesMatchScanfBitForBit) {
  // A fixed seed makes the 200000 cases the same on every run, so a failing text can be replayed.
  std::mt19937_64 random(20261216);
  for (int i = 0; i < 200000; ++i) {
    char digits[18];
    // Every other case stays within 15 digits and powers of ten up to 22, where the value
    // can be computed exactly; the rest spreads over the whole range.
    const bool short_form = (i & 1) != 0;
    const int count = 1 + static_cast<int>(random() % (short_form ? 15 : 17));
    // The first digit is never 0, so each string has exactly count significant digits and the text
    // built below has no leading zero.
    digits[0] = static_cast<char>('1' + random() % 9);
    for (int d = 1; d < count; ++d) digits[d] = static_cast<char>('0' + random() % 10);
    digits[count] = '\0';
    // The long form's -324 to 307 reaches from below the smallest subnormal up to just under the
    // largest double's exponent.
    const int64_t exponent = short_form ? static_cast<int64_t>(random() % 60) - 30  // -30 .. 29
                                        : static_cast<int64_t>(random() % 632) - 324;  // -324 .. 307
    const bool negative = (random() & 1) != 0;

    char text[48];
    // The text puts the point after the first digit, matching how number_parts is read. For
    // example, digits "123", exponent -5 and negative give -1.23E-5; a single digit gets "0" after
    // the point.
    std::snprintf(text, sizeof text, "%s%c.%sE%lld", negative ? "-" : "", digits[0],
                  count == 1 ? "0" : digits + 1, static_cast<long long>(exponent));
    double expected = 0;
#ifdef _WIN32
    // The mingw C library's scanf does not round correctly (it reads -5.0E125 one unit in the
    // last place away from the nearest double); its strtod does, as scanf does elsewhere.
    expected = std::strtod(text, nullptr);
#else
    ASSERT_EQ(std::sscanf(text, "%lf", &expected), 1);
#endif

    long double value = -1;
    ASSERT_TRUE(rt::number_from_parts(decimal(digits, exponent, negative), &value)) << text;
    const double got = static_cast<double>(value);
    // memcmp compares the bytes, so the result must match to the last bit, sign of zero included,
    // not merely compare equal.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
  }
}

}  // namespace
