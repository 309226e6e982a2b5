// Helpers shared by the string tests: reading a string back and making variables and
// temporaries with a given value.
#pragma once

#include <cstring>
#include <string>

#include "runtime/strings/strings.h"
#include "tests/support/scripted.h"

namespace strings_testing {

inline std::string text(const rt::rt_string* s) { return xytest::text_of(s); }

// An ordinary temporary in string_space holding `value`.
inline rt::rt_string* temp(const std::string& value) {
  rt::rt_string* s = rt::str_new(static_cast<uint32_t>(value.size()), true);
  if (!value.empty()) std::memcpy(s->data, value.data(), value.size());
  return s;
}

// A non-temporary string made by str_new with `value` (32 bytes of slack behind it).
inline rt::rt_string* permanent(const std::string& value) {
  rt::rt_string* s = rt::str_new(static_cast<uint32_t>(value.size()), false);
  if (!value.empty()) std::memcpy(s->data, value.data(), value.size());
  return s;
}

// A string variable (made empty, as the tool makes them) assigned `value` by copying.
inline rt::rt_string* variable(const std::string& value) {
  rt::rt_string* v = rt::str_new(0, false);
  rt::str_assign(v, rt::str_from_text(value.data(), static_cast<int32_t>(value.size())));
  return v;
}

// The offset of a string's bytes in string_space.
inline long offset(const rt::rt_string* s) {
  return static_cast<long>(s->data - rt::string_space.base);
}

}  // namespace strings_testing
