// The check of one typed field against its variable's type code, and storing the value the
// field stands for. Used by the line editor after every key; pure apart from the store.
#pragma once

#include <cstdint>
#include <string_view>

namespace rt {

// The bytes a number variable of type code `type` occupies: width / 8, or a long double for
// extended precision. 0 for strings and for values not held in whole bytes.
uint32_t input_value_bytes(uint32_t type);

// Sets the variable `target` of type `type` to its cleared value: an empty string (a
// fixed-length one filled with spaces), or zero bytes; nothing for a value not held in
// whole bytes.
void input_clear(uint32_t type, void* target);

// Checks field text `text` against type `type`. When it passes (true) the value is stored
// into `target` (an rt_string for strings, the value's cell otherwise); when it fails
// (false) `target` keeps what it held, except that a floating-point variable has been set to
// 0 first. Texts that stop part-way through a number ("", "-", "1.", "1e", "1e-", "&H")
// pass with the value of what is there, so that a number can be typed key by key.
bool input_field_check(uint32_t type, std::string_view text, void* target);

}  // namespace rt
