// The text forms of numbers: single precision (the agreed cases, plus the
// non-finite texts) and the integer forms at their extremes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "runtime/numbers/number_text.h"
#include "runtime/strings/strings.h"
#include "tests/support/scripted.h"

namespace {

class NumberTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::string_storage_init();
    mark_ = rt::temp_mark();
  }
  void TearDown() override { rt::str_release_temps(mark_, 0); }

  static std::string text(const rt::rt_string* s) { return xytest::text_of(s); }

  uint32_t mark_ = 0;
};

struct SingleCase {
  float value;
  const char* expected;
};

TEST_F(NumberTextTest, SingleFormsExactBytes) {
  const SingleCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {-1.0f, "-1"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {0.1f, " .1"},
      {2.5f, " 2.5"},
      {-12.3f, "-12.3"},
      {123.456f, " 123.456"},
      {100.0f, " 100"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {0.0001f, " .0001"},
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {0.00000015f, " 1.5E-07"},
      {0.000123456f, " 1.23456E-04"},
      {1E+20f, " 1E+20"},
      {3.4E+38f, " 3.4E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      // Further rows: negative exponent forms, seven digits below one, the
      // largest float, a value whose seven-digit rounding carries into the next power.
      {-0.00000001f, "-1E-08"},
      {-0.1234567f, "-.1234567"},
      {-1234567.0f, "-1234567"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {9.9999998e-6f, " .00001"},
      {-12345678.0f, "-1.234568E+07"},
      // Exact ties at the seventh digit round to the even digit, as the C library's
      // formatting does in the default rounding mode (not half away from zero).
      {10000005.0f, " 1E+07"},
      {12345685.0f, " 1.234568E+07"},
      {1234568.5f, " 1234568"},
      {-1234568.5f, "-1234568"},
      {12345675.0f, " 1.234568E+07"},  // an odd digit rounds up either way
      // Non-finite values have a text of their own.
      {std::numeric_limits<float>::infinity(), " inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), " nan"},
      {-std::numeric_limits<float>::quiet_NaN(), " nan"},
  };
  for (const SingleCase& c : cases) {
    rt::rt_string* s = rt::number_to_text_single(c.value);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text(s), c.expected) << "value " << c.value;
    EXPECT_TRUE(s->temporary) << "value " << c.value;
    EXPECT_LE(s->len, static_cast<int32_t>(rt::kSingleTextCapacity)) << "value " << c.value;
  }
}

// The single form built on the C library's own conversions ("% .6E", then "% .*f"), the way
// the rules read: seven significant digits less trailing zeros, the fixed form from 1E-08's
// neighbourhood up to 1E+07, no leading zero before the point, three exponent digits only
// when needed.
std::string single_by_c_library(float value) {
  if (std::isnan(value)) return " nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : " inf";
  const double wide = value;
  char e[64];
  std::snprintf(e, sizeof e, "% .6E", wide);
  const char* letter = std::strchr(e, 'E');
  int count = 7;
  for (const char* p = letter - 1; p > e && (*p == '0' || *p == '.'); --p) count -= *p == '0';
  if (count == 0) return " 0";
  const int exponent = std::atoi(letter + 1);
  char out[64];
  if (exponent <= 6 && exponent - count >= -8) {
    std::snprintf(out, sizeof out, "% .*f", count - exponent - 1 > 0 ? count - exponent - 1 : 0,
                  wide);
    std::string text(out);
    if (text[1] == '0') text.erase(1, 1);
    return text;
  }
  std::string text(e, static_cast<size_t>(count > 1 ? 3 + count - 1 : 2));
  text += exponent < 0 ? "E-" : "E+";
  std::snprintf(out, sizeof out, std::abs(exponent) >= 100 ? "%03d" : "%02d", std::abs(exponent));
  return text + out;
}

TEST_F(NumberTextTest, SingleFormsRoundAsTheCLibraryDoes) {
  std::mt19937 gen(20261217);
  std::vector<float> values = {0.5f, -0.5f, 9999999.0f, 10000000.0f, 1e-8f, 1.5e-8f, 1e-9f,
                               9.9999995e-9f, 123456.75f, 3.4028235e38f, 1.4e-45f, -2.25f};
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = gen();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    values.push_back(f);
    // Decimal-looking values too: tenths, hundredths and their neighbours, as data holds.
    values.push_back(static_cast<float>(static_cast<int32_t>(gen() % 2000001) - 1000000) / 100.0f);
  }
  for (float v : values) {
    const uint32_t mark = rt::temp_mark();
    ASSERT_EQ(text(rt::number_to_text_single(v)), single_by_c_library(v)) << v;
    rt::str_release_temps(mark, 0);
  }
}

TEST_F(NumberTextTest, TrimmedSingleHasNoSpaces) {
  const SingleCase cases[] = {{0.5f, ".5"}, {-0.5f, "-.5"}, {0.0f, "0"}};
  for (const SingleCase& c : cases) {
    rt::rt_string* s = rt::str_ltrim(rt::str_rtrim(rt::number_to_text_single(c.value)));
    EXPECT_EQ(text(s), c.expected) << "value " << c.value;
  }
}

struct IntegerCase {
  std::function<rt::rt_string*()> make;
  const char* expected;
};

TEST_F(NumberTextTest, IntegerForms) {
  const IntegerCase cases[] = {
      {[] { return rt::number_to_text_int64(std::numeric_limits<int64_t>::min()); },
       "-9223372036854775808"},
      {[] { return rt::number_to_text_int64(std::numeric_limits<int64_t>::max()); },
       " 9223372036854775807"},
      {[] { return rt::number_to_text_int64(0); }, " 0"},
      {[] { return rt::number_to_text_int32(std::numeric_limits<int32_t>::min()); }, "-2147483648"},
      {[] { return rt::number_to_text_int32(42); }, " 42"},
      {[] { return rt::number_to_text_int16(-32768); }, "-32768"},
      {[] { return rt::number_to_text_int16(32767); }, " 32767"},
      {[] { return rt::number_to_text_int8(-128); }, "-128"},
      {[] { return rt::number_to_text_int8(-1); }, "-1"},
      {[] { return rt::number_to_text_uint64(std::numeric_limits<uint64_t>::max()); },
       " 18446744073709551615"},
      {[] { return rt::number_to_text_uint32(4294967295u); }, " 4294967295"},
      {[] { return rt::number_to_text_uint16(65535); }, " 65535"},
      {[] { return rt::number_to_text_uint8(255); }, " 255"},
      {[] { return rt::number_to_text_uint8(0); }, " 0"},
  };
  for (const IntegerCase& c : cases) {
    rt::rt_string* s = c.make();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text(s), c.expected);
    EXPECT_TRUE(s->temporary) << c.expected;
  }
}

}  // namespace
