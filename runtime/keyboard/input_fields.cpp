// Field checks of the line editor: strings, integers (decimal and based), floating point with
// the range limits of single and double precision.
#include "runtime/keyboard/input_fields.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/keyboard/line_input.h"
#include "runtime/strings/strings.h"

namespace rt {

namespace {

constexpr uint32_t kExtendedWidth = 256;
constexpr uint32_t kSingleWidth = 32;
constexpr int32_t kExponentCap = 100000;  // exponents beyond this fail the limits anyway

bool is_string(uint32_t type) { return (type & kInputString) != 0; }
bool is_float(uint32_t type) { return (type & kInputFloat) != 0; }
uint32_t width_of(uint32_t type) { return type & kInputWidthMask; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The largest value a `width`-bit field holds, all bits set.
uint64_t all_bits(uint32_t width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// The value of digit `c` in `base`, or -1.
int digit_value(char c, int base) {
  int v = -1;
  if (is_digit(c)) v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

// A based number "&H...", "&O...", "&B..." (text starts with '&') up to `max`: no more
// digits than `max` has in the base, and no larger value. "&" and a prefix alone are 0.
bool based_value(std::string_view text, uint64_t max, uint64_t* out) {
  *out = 0;
  if (text.size() == 1) return true;
  int base = 0;
  switch (text[1]) {
    case 'H': case 'h': base = 16; break;
    case 'O': case 'o': base = 8; break;
    case 'B': case 'b': base = 2; break;
    default: return false;
  }
  size_t max_digits = 0;
  for (uint64_t m = max; m != 0; m /= static_cast<uint64_t>(base)) ++max_digits;
  const std::string_view digits = text.substr(2);
  if (digits.size() > max_digits) return false;
  uint64_t value = 0;
  for (char c : digits) {
    const int d = digit_value(c, base);
    if (d < 0) return false;
    if (value > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  *out = value;
  return true;
}

// An integer field of `width` bits: based, or decimal with "-" only when signed, no "0"
// followed by more characters, and a magnitude within the type. The value in two's
// complement.
bool integer_value(std::string_view text, uint32_t width, bool is_unsigned, uint64_t* out) {
  *out = 0;
  if (width != 8 && width != 16 && width != 32 && width != 64) return text.empty();
  if (!text.empty() && text[0] == '&') return based_value(text, all_bits(width), out);
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    if (is_unsigned) return false;
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return true;
  if (text[0] == '0' && text.size() > 1) return false;
  const uint64_t limit = is_unsigned ? all_bits(width)
                         : negative  ? uint64_t{1} << (width - 1)
                                     : (uint64_t{1} << (width - 1)) - 1;
  uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    const auto d = static_cast<uint64_t>(c - '0');
    if (value > (limit - d) / 10) return false;
    value = value * 10 + d;
  }
  *out = negative ? uint64_t{0} - value : value;
  return true;
}

// The parts of a decimal floating-point text, as far as it goes.
struct float_parts {
  std::string_view integer;   // integer digits
  std::string_view fraction;  // fraction digits
  int32_t exponent = 0;       // the exponent's value (0 when absent or not typed yet)
};

// Splits `text` by the form: optional "-"; integer digits (a "0" there only before the
// point); optional point and fraction digits; optional exponent letter (E, or D unless
// single precision), sign and digits without a leading zero. The letter needs a digit right
// before it. A text stopping after the point, the letter or the sign is fine.
bool float_form(std::string_view text, bool single, float_parts* parts) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const size_t int_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  parts->integer = text.substr(int_start, i - int_start);
  if (!parts->integer.empty() && parts->integer[0] == '0' &&
      (parts->integer.size() > 1 || (i < text.size() && text[i] != '.'))) {
    return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    const size_t frac_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    parts->fraction = text.substr(frac_start, i - frac_start);
  }
  if (i == text.size()) return true;
  const char letter = text[i];
  const bool exponent_letter =
      letter == 'E' || letter == 'e' || (!single && (letter == 'D' || letter == 'd'));
  if (!exponent_letter || i == 0 || !is_digit(text[i - 1])) return false;
  ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i < text.size() && text[i] == '0') return false;
  int32_t exponent = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
    if (exponent < kExponentCap) exponent = exponent * 10 + (text[i] - '0');
  }
  parts->exponent = negative ? -exponent : exponent;
  return true;
}

// Digit strings compared as the fractions 0.a and 0.b: -1, 0 or 1.
int compare_mantissas(std::string_view a, std::string_view b) {
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char x = i < a.size() ? a[i] : '0';
    const char y = i < b.size() ? b[i] : '0';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The range limits of one precision, with the value written as 0.DIGITS x 10^E.
struct float_limits {
  size_t max_digits;         // significant digits when there are fraction digits
  size_t max_point_zeros;    // zeros right after the point before the first digit
  int32_t max_exponent;      // largest E
  std::string_view largest;  // at the largest E the digits may not exceed these
  int32_t min_exponent;      // smallest E
  std::string_view smallest; // at the smallest E the digits may not be below these
};
constexpr float_limits kSingleLimits{8, 43, 39, "3402823", -44, "1401298"};
constexpr float_limits kDoubleLimits{16, 322, 309, "17976931", -323, "4940656"};

bool within_limits(const float_parts& p, const float_limits& lim) {
  // An integer part "0" carries no significant digit.
  const std::string_view integer = p.integer == "0" ? std::string_view{} : p.integer;
  std::string digits(integer);
  int32_t e = static_cast<int32_t>(integer.size());
  size_t zeros = 0;
  if (integer.empty()) {
    while (zeros < p.fraction.size() && p.fraction[zeros] == '0') ++zeros;
    digits.assign(p.fraction.substr(zeros));
    e = -static_cast<int32_t>(zeros);
  } else {
    digits.append(p.fraction);
  }
  if (digits.find_first_not_of('0') == std::string::npos) return true;  // the value is 0
  if (!p.fraction.empty() && digits.size() > lim.max_digits) return false;
  if (zeros > lim.max_point_zeros) return false;
  e += p.exponent;
  if (e > lim.max_exponent || e < lim.min_exponent) return false;
  if (e == lim.max_exponent && compare_mantissas(digits, lim.largest) > 0) return false;
  if (e == lim.min_exponent && compare_mantissas(digits, lim.smallest) < 0) return false;
  return true;
}

void store_float(uint32_t width, long double value, void* target) {
  if (width == kSingleWidth) {
    const auto v = static_cast<float>(value);
    std::memcpy(target, &v, sizeof v);
  } else if (width == kExtendedWidth) {
    std::memcpy(target, &value, sizeof value);
  } else {
    const auto v = static_cast<double>(value);
    std::memcpy(target, &v, sizeof v);
  }
}

// The double that "%lf" reads from the start of `text`; 0 when no number starts there (an
// empty text, "-", "."). The C standard defines that conversion as strtod's, which is called
// here: it rounds correctly in every C library this builds with, and not every scanf does
// (mingw's reads some texts a unit in the last place away).
double read_double(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? 0.0 : value;
}

bool float_check(uint32_t width, std::string_view text, void* target) {
  store_float(width, 0.0L, target);
  if (!text.empty() && text[0] == '&') {
    uint64_t value = 0;
    if (!based_value(text, all_bits(64), &value)) return false;
    store_float(width, static_cast<long double>(value), target);
    return true;
  }
  float_parts parts;
  if (!float_form(text, width == kSingleWidth, &parts)) return false;
  if (width == kSingleWidth && !within_limits(parts, kSingleLimits)) return false;
  if (width != kSingleWidth && width != kExtendedWidth && !within_limits(parts, kDoubleLimits)) {
    return false;
  }
  std::string normal(text);
  for (char& c : normal) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  // Single precision is read as a float, so the value rounds once, as typed.
  if (width == kSingleWidth) {
    store_float(width, std::strtof(normal.c_str(), nullptr), target);
    return true;
  }
  // Double and extended precision are both read as a double; an extended variable gets that
  // double widened, so 0.1 holds the double nearest 0.1, not the long double nearest it.
  // Extended precision has no range limits of its own; a text beyond a double's range is
  // refused rather than stored as an infinity.
  const double value = read_double(normal);
  if (!std::isfinite(value)) return false;
  store_float(width, value, target);
  return true;
}

}  // namespace

uint32_t input_value_bytes(uint32_t type) {
  if (is_string(type) || (type & kInputNotWholeBytes) != 0) return 0;
  if (is_float(type) && width_of(type) == kExtendedWidth) return sizeof(long double);
  return width_of(type) / 8;
}

void input_clear(uint32_t type, void* target) {
  if (is_string(type)) {
    // Assigning the empty string pads a fixed-length string with spaces.
    str_assign(static_cast<rt_string*>(target), str_const_empty);
    return;
  }
  const uint32_t n = input_value_bytes(type);
  if (n != 0) std::memset(target, 0, n);
}

bool input_field_check(uint32_t type, std::string_view text, void* target) {
  if (is_string(type)) {
    auto* s = static_cast<rt_string*>(target);
    if (s->fixed && text.size() > static_cast<size_t>(s->len)) return false;
    str_assign(s, str_from_text(text.data(), static_cast<int32_t>(text.size())));
    return true;
  }
  if ((type & kInputNotWholeBytes) != 0) return text.empty();
  if (is_float(type)) return float_check(width_of(type), text, target);
  uint64_t value = 0;
  if (!integer_value(text, width_of(type), (type & kInputUnsigned) != 0, &value)) return false;
  std::memcpy(target, &value, width_of(type) / 8);
  return true;
}

}  // namespace rt
