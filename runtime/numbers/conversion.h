// Rounding to integers, the single-precision absolute value, and turning the number parts a
// reader collected from a text field into a value of the target variable's type.
#pragma once

#include <cstdint>
#include <limits>

namespace rt {

// The extended value that readers hand to variables is the x86-64 80-bit long double.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the extended value needs a 64-bit significand");

// Target type codes: the bits a reader's caller sets for the variable it fills.
inline constexpr uint32_t kTypeFloatFlag = 1u << 29;
inline constexpr uint32_t kTypeUnsignedFlag = 1u << 28;
inline constexpr uint32_t kTypeWidthMask = 0x1FF;      // width in bits
inline constexpr uint32_t kTypeWideFloatMask = 0x1C0;  // any set: a float of 64 bits or more
// A single-precision variable of main_routine: floating point, width 32.
inline constexpr uint32_t kTypeSingle = 0x28400020;

// Radix of a numeric field.
enum number_radix : uint8_t {
  kRadixDecimal = 0,
  kRadixHex = 1,
  kRadixOctal = 2,
  kRadixBinary = 3,
};

inline constexpr int kMaxNumberDigits = 256;
// The largest value a single-precision variable takes from a field (number_to_target).
inline constexpr long double kSingleLimit = 3.402823466E+38L;

// The parts of one numeric field, as the sequential-input scanner collects them.
struct number_parts {
  uint8_t negative;                  // 1: a "-" came first (decimal numbers only)
  uint8_t radix;                     // number_radix
  char digits[kMaxNumberDigits];     // decimal: significant digits, the first never "0";
                                     // radix forms: every digit as written
  uint16_t count;                    // digits in use; 0 means the value 0
  int64_t exponent;                  // decimal: power of ten of the first digit
};

// The 64-bit pattern with only the top bit set: what round_to_integer gives for a value it
// cannot represent.
inline constexpr int64_t kIntegerIndefinite = std::numeric_limits<int64_t>::min();

// Rounds *value to an integer with the current rounding mode (nearest, ties to even, unless
// changed). Values from 2^63 up to below 2^64 give their unsigned 64-bit pattern (top bit
// set); values below -2^63, from 2^64 up, infinities and NaN give kIntegerIndefinite. Never
// raises an error; thread-safe.
int64_t round_to_integer(const long double* value);

// Rounds `value` to a 32-bit integer with the current rounding mode; out of range, an
// infinity or NaN gives INT32_MIN. Thread-safe.
int32_t round_single_to_int32(float value);

// `value` with its sign bit cleared (-0 becomes +0, a NaN stays a NaN). Thread-safe.
float abs_single(float value);

// Turns `parts` into a value in *out. Returns false when the number cannot be a value
// (too many radix digits, a decimal number beyond the largest double, a digit that is not
// one of its radix, a count above kMaxNumberDigits); *out is then 0. Raises no error: the
// caller reports a failure as error 6. program_thread only (shared scratch).
bool number_from_parts(const number_parts& parts, long double* out);

// The value of the decimal number `whole` x 10^`power` (negated when `negative`), where
// `whole` has at most kExactDecimalDigits digits: one exactly rounded multiplication or
// division, the value number_from_parts gives for such digits. False when `power` lies
// beyond the exact powers of ten (|power| > 22): number_from_parts is then needed.
inline constexpr int kExactDecimalDigits = 15;
bool exact_decimal_value(int64_t whole, int64_t power, bool negative, long double* out);

// Checks `value` against the variable type `type` and sets *out to the value to store.
// Floats of 64 bits and more take any value; a single refuses values above 3.402823466E+38
// (large negative values pass and become -inf when stored). Integer targets get the value
// rounded by round_to_integer if it lies in the type's range. Out of range: raises error 6,
// sets *out to 0 and returns false; otherwise returns true. program_thread only.
bool number_to_target(long double value, uint32_t type, long double* out);

}  // namespace rt
