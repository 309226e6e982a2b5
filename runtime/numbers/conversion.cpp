// Rounding, absolute value and text-field-to-value conversion.
#include "runtime/numbers/conversion.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "runtime/base/errors.h"

namespace rt {

namespace {


constexpr long double kTwoTo63 = 9223372036854775808.0L;
constexpr long double kInt64Max = 9223372036854775807.0L;  // exact with a 64-bit significand
constexpr uint64_t kTopBit = uint64_t{1} << 63;

// The largest single written with 10 digits; larger values do not fit a single target.

constexpr int kMaxHexDigits = 16;
constexpr int kMaxOctalDigits = 22;
constexpr int kMaxBinaryDigits = 64;

// Decimal numbers: exponent limits and the significand of the largest double.
constexpr int64_t kMaxDecimalExponent = 308;
constexpr int64_t kMinDecimalExponent = -324;
constexpr char kLargestDoubleDigits[] = "17976931348623157";
constexpr int kMaxDecimalDigitsUsed = 17;  // later digits are dropped, not rounded

// The exact fast path of decimal_value: up to 15 digits (below 2^53) times or over an exact
// power of ten.
constexpr int kExactDigits = kExactDecimalDigits;
constexpr int64_t kExactPowers = 22;
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Scratch for the decimal text of a field; program_thread only.
// Sign, first digit, point, 16 digits, "E", an exponent of at most 4 characters, NUL.
char g_decimal_text[40];

// Value of digit `c` in base `radix_base`, or -1 when it is not one.
int digit_value(char c, int radix_base) {
  int v;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  } else {
    return -1;
  }
  return v < radix_base ? v : -1;
}

// Shifts the digits into a 64-bit pattern, `bits` bits per digit (two's complement, read back
// as signed). False when a digit is not one of the radix.
bool radix_value(const number_parts& parts, int bits, long double* out) {
  uint64_t pattern = 0;
  for (int i = 0; i < parts.count; ++i) {
    const int v = digit_value(parts.digits[i], 1 << bits);
    if (v < 0) return false;
    pattern = (pattern << bits) + static_cast<uint64_t>(v);
  }
  *out = static_cast<long double>(static_cast<int64_t>(pattern));
  return true;
}

bool decimal_value(const number_parts& parts, long double* out) {
  if (parts.exponent > kMaxDecimalExponent) return false;
  const int used = parts.count < kMaxDecimalDigitsUsed ? parts.count : kMaxDecimalDigitsUsed;
  if (parts.exponent == kMaxDecimalExponent) {
    for (int i = 0; i < used; ++i) {
      if (parts.digits[i] > kLargestDoubleDigits[i]) return false;
      if (parts.digits[i] < kLargestDoubleDigits[i]) break;
    }
  }
  if (parts.exponent < kMinDecimalExponent) {
    *out = 0;
    return true;
  }

  // Few digits and a small power of ten: the digits form an integer that a double holds
  // exactly, 10^k is exact up to 10^22, and one multiplication or division rounds once, so
  // the result is the correctly rounded value the text conversion below would give.
  if (used <= kExactDigits) {
    const int64_t power = parts.exponent - (used - 1);
    if (power >= -kExactPowers && power <= kExactPowers) {
      int64_t whole = 0;
      int i = 0;
      for (; i < used && parts.digits[i] >= '0' && parts.digits[i] <= '9'; ++i) {
        whole = whole * 10 + (parts.digits[i] - '0');
      }
      if (i == used) {  // a stray byte takes the text path, which stops at it
        return exact_decimal_value(whole, power, parts.negative != 0, out);
      }
    }
  }

  char* p = g_decimal_text;
  if (parts.negative) *p++ = '-';
  *p++ = parts.digits[0];
  *p++ = '.';
  if (used == 1) {
    *p++ = '0';
  } else {
    for (int i = 1; i < used; ++i) *p++ = parts.digits[i];
  }
  // The exponent in decimal, as "%lld" would write it (it lies within -324..308 here).
  *p++ = 'E';
  int64_t exponent = parts.exponent;
  if (exponent < 0) {
    *p++ = '-';
    exponent = -exponent;
  }
  char reversed[4];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + exponent % 10);
    exponent /= 10;
  } while (exponent != 0);
  while (n > 0) *p++ = reversed[--n];
  *p = '\0';

  // A correctly rounded conversion, the same value scanf's "%lf" gives. from_chars is the
  // fast path; a value it calls out of range (an underflow towards zero) goes through strtod,
  // which rounds it the way scanf does. Digits outside 0-9 never come from the scanner; they
  // stop the conversion early or make it fail.
  double value = 0;
  const std::from_chars_result parsed = std::from_chars(g_decimal_text, p, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    value = std::strtod(g_decimal_text, nullptr);
  } else if (parsed.ec != std::errc()) {
    return false;
  }
  *out = value;
  return true;
}

bool overflow(long double* out) {
  raise_error(kErrOverflow);
  *out = 0;
  return false;
}

}  // namespace

int64_t round_to_integer(const long double* value) {
  const long double x = *value;
  if (std::isnan(x)) return kIntegerIndefinite;
  if (x > kInt64Max) {
    // The shift is exact. 2^63 - 0.5 lies here too: it shifts to -0.5, which rounds to 0
    // (or to -1 when rounding down), so the top bit is added rather than OR-ed in.
    const long double shifted = x - kTwoTo63;
    if (!(shifted < kTwoTo63)) return kIntegerIndefinite;
    const uint64_t low = static_cast<uint64_t>(std::llrintl(shifted));
    return static_cast<int64_t>(low + kTopBit);
  }
  // Below -2^63 the next long double is -2^63 - 1, so no value rounds back into range.
  if (x < -kTwoTo63) return kIntegerIndefinite;
  return std::llrintl(x);
}

int32_t round_single_to_int32(float value) {
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(rounded);
}

float abs_single(float value) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(value) & 0x7FFFFFFFu);
}

bool exact_decimal_value(int64_t whole, int64_t power, bool negative, long double* out) {
  if (power < -kExactPowers || power > kExactPowers) return false;
  double value = static_cast<double>(whole);
  value = power >= 0 ? value * kPowersOfTen[power] : value / kPowersOfTen[-power];
  *out = negative ? -value : value;
  return true;
}

bool number_from_parts(const number_parts& parts, long double* out) {
  *out = 0;
  if (parts.count == 0) return true;
  if (parts.count > kMaxNumberDigits) return false;
  switch (parts.radix) {
    case kRadixHex:
      if (parts.count > kMaxHexDigits) return false;
      return radix_value(parts, 4, out);
    case kRadixOctal:
      if (parts.count > kMaxOctalDigits) return false;
      // 22 octal digits are 66 bits: only a leading 0 or 1 keeps them within 64.
      if (parts.count == kMaxOctalDigits && parts.digits[0] != '0' && parts.digits[0] != '1') {
        return false;
      }
      return radix_value(parts, 3, out);
    case kRadixBinary:
      if (parts.count > kMaxBinaryDigits) return false;
      return radix_value(parts, 1, out);
    case kRadixDecimal:
      return decimal_value(parts, out);
    default:
      return false;
  }
}

bool number_to_target(long double value, uint32_t type, long double* out) {
  if (type & kTypeFloatFlag) {
    if (!(type & kTypeWideFloatMask) && value > kSingleLimit) return overflow(out);
    *out = value;
    return true;
  }

  const uint32_t width = type & kTypeWidthMask;
  if (width == 0 || width > 64) return overflow(out);
  if (std::isnan(value) || value < -kTwoTo63 || value > kTwoTo63) return overflow(out);

  const int64_t rounded = round_to_integer(&value);
  // Values above 2^63 - 1 come back as their unsigned pattern: only an unsigned 64-bit
  // target can hold them.
  const bool above_signed = value > kInt64Max;
  if (type & kTypeUnsignedFlag) {
    if (above_signed) {
      if (width != 64) return overflow(out);
      *out = static_cast<long double>(static_cast<uint64_t>(rounded));
      return true;
    }
    if (rounded < 0) return overflow(out);
    if (width < 64 && static_cast<uint64_t>(rounded) > (uint64_t{1} << width) - 1) {
      return overflow(out);
    }
  } else {
    if (above_signed) return overflow(out);
    if (width < 64) {
      const int64_t limit = int64_t{1} << (width - 1);
      if (rounded < -limit || rounded > limit - 1) return overflow(out);
    }
  }
  *out = static_cast<long double>(rounded);
  return true;
}

}  // namespace rt
