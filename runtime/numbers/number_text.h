// The runtime's text form of numbers: a leading space or minus sign, no superfluous zeros,
// no zero before the point of a value below 1, fixed-point or exponent form for singles.
#pragma once

#include <cstdint>

#include "runtime/strings/strings.h"

namespace rt {

// Capacity of the temporary made by number_to_text_single: the longest text it produces
// ("-1.234568E+07", "-.1234567") fits with room to spare.
inline constexpr uint32_t kSingleTextCapacity = 16;

// The text of `value` with at most 7 significant digits: " 2.5", "-.5", " 1E+07",
// " 1.234568E+07", " 1.401298E-45"; zero of either sign is " 0".
// Non-finite values, which have no digits to show, give " inf", "-inf" and " nan" (the sign
// of a NaN is not shown); like every other text they carry a leading space or minus sign, so
// trimming treats them alike.
// Returns a new temporary string of capacity 16. program_thread only (shared scratch).
rt_string* number_to_text_single(float value);

// Plain decimal forms: a space (the sign position) or "-", then the digits. Each returns a
// new temporary whose capacity is the longest text of its type (20, 11, 6, 4 for the signed
// forms, 21, 11, 6, 4 for the unsigned ones).
rt_string* number_to_text_int64(int64_t value);
rt_string* number_to_text_int32(int32_t value);
rt_string* number_to_text_int16(int16_t value);
rt_string* number_to_text_int8(int8_t value);
rt_string* number_to_text_uint64(uint64_t value);
rt_string* number_to_text_uint32(uint32_t value);
rt_string* number_to_text_uint16(uint16_t value);
rt_string* number_to_text_uint8(uint8_t value);

}  // namespace rt
