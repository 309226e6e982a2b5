// Number to text: the single-precision form and the integer forms.
#include "runtime/numbers/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rt {

namespace {

// Layout of the "% .6E" text once its exponent has three digits.
constexpr int kSignPos = 0;
constexpr int kFirstDigitPos = 1;
constexpr int kLastDigitPos = 8;
constexpr int kExpLetterPos = 9;
constexpr int kExpSignPos = 10;
constexpr int kExpDigitsPos = 11;
constexpr int kTwoDigitExpLength = 13;  // " d.ddddddE+dd": C gives at least two exponent digits

constexpr int kMaxSignificant = 7;
constexpr int kMaxFixedExponent = 6;    // 1E+07 and above take the exponent form
constexpr int kMinFixedExponentGap = -8;  // e - count below this: too many leading zeros

// Scratch for the exponent-form text; used on program_thread only.
char g_scratch[64];

// C's "% .<precision>E" (exponent form) or "% .<precision>f" (fixed form) of `value` into
// `out`, which holds 64 bytes: a minus sign or a space, then the digits. std::to_chars
// rounds exactly as the C library's conversions do, at a fraction of their cost.
int c_format(double value, bool exponent_form, int precision, char* out) {
  out[0] = std::signbit(value) ? '-' : ' ';
  const std::to_chars_result r =
      std::to_chars(out + 1, out + 63, std::fabs(value),
                    exponent_form ? std::chars_format::scientific : std::chars_format::fixed,
                    precision);
  *r.ptr = '\0';
  const int length = static_cast<int>(r.ptr - out);
  if (exponent_form) out[length - (length == kTwoDigitExpLength ? 4 : 5)] = 'E';
  return length;
}

rt_string* text_result(uint32_t capacity, const char* bytes, int length) {
  rt_string* s = str_new(capacity, true);
  std::memcpy(s->data, bytes, static_cast<size_t>(length));
  s->len = length;
  return s;
}

// Formats with `format` and returns a temporary of `capacity` bytes. The capacities are the
// longest possible texts, so snprintf never truncates.
template <typename T>
rt_string* integer_text(const char* format, T value, uint32_t capacity) {
  char buffer[32];
  int length = std::snprintf(buffer, sizeof buffer, format, value);
  return text_result(capacity, buffer, length);
}

// The text of a finite `value` into `text` (at most kSingleTextCapacity bytes); its length.
int finite_single_text(float value, char* text) {
  const double wide = value;
  int length = c_format(wide, true, 6, g_scratch);
  if (length == kTwoDigitExpLength) {
    g_scratch[kExpDigitsPos + 2] = g_scratch[kExpDigitsPos + 1];
    g_scratch[kExpDigitsPos + 1] = g_scratch[kExpDigitsPos];
    g_scratch[kExpDigitsPos] = '0';
    g_scratch[kExpDigitsPos + 3] = '\0';
  }

  // Trailing zeros of the mantissa do not count; the leading digit takes part, so a value
  // that formats as all zeros has no significant digits.
  int count = kMaxSignificant;
  for (int pos = kLastDigitPos; pos >= kFirstDigitPos; --pos) {
    if (g_scratch[pos] == '.') continue;
    if (g_scratch[pos] != '0') break;
    --count;
  }
  if (count == 0) {
    std::memcpy(text, " 0", 2);
    return 2;
  }

  int exponent = (g_scratch[kExpDigitsPos] - '0') * 100 + (g_scratch[kExpDigitsPos + 1] - '0') * 10 +
                 (g_scratch[kExpDigitsPos + 2] - '0');
  if (g_scratch[kExpSignPos] == '-') exponent = -exponent;

  char out[64];
  int out_len = 0;
  if (exponent <= kMaxFixedExponent && exponent - count >= kMinFixedExponentGap) {
    int decimals = count - exponent - 1;
    if (decimals < 0) decimals = 0;
    out_len = c_format(wide, false, decimals, out);
    if (out[1] == '0') {
      std::memmove(out + 1, out + 2, static_cast<size_t>(out_len - 1));
      --out_len;
    }
  } else {
    out[out_len++] = g_scratch[kSignPos];
    out[out_len++] = g_scratch[kFirstDigitPos];
    if (count > 1) {
      // The point, then count - 1 further digits.
      std::memcpy(out + out_len, g_scratch + kFirstDigitPos + 1, static_cast<size_t>(count));
      out_len += count;
    }
    out[out_len++] = g_scratch[kExpLetterPos];
    out[out_len++] = g_scratch[kExpSignPos];
    const int first_exp_digit = (exponent >= 100 || exponent <= -100) ? kExpDigitsPos : kExpDigitsPos + 1;
    for (int pos = first_exp_digit; pos <= kExpDigitsPos + 2; ++pos) out[out_len++] = g_scratch[pos];
  }
  std::memcpy(text, out, static_cast<size_t>(out_len));
  return out_len;
}

// The texts made so far, by the value's bits, a slot per hash: a run shows the same raster
// values for every data file, and the same values rounded to tenths again and again.
// program_thread only.
struct single_text_memo {
  uint32_t bits;
  uint8_t length;  // 0: the slot is empty
  char text[kSingleTextCapacity];
};
constexpr unsigned kSingleTextMemoBits = 16;
single_text_memo g_single_texts[1u << kSingleTextMemoBits];

}  // namespace

rt_string* number_to_text_single(float value) {
  if (std::isnan(value)) return text_result(kSingleTextCapacity, " nan", 4);
  if (std::isinf(value)) {
    return value < 0 ? text_result(kSingleTextCapacity, "-inf", 4)
                     : text_result(kSingleTextCapacity, " inf", 4);
  }
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  single_text_memo& memo = g_single_texts[(bits * 2654435761u) >> (32 - kSingleTextMemoBits)];
  if (memo.length == 0 || memo.bits != bits) {
    memo.bits = bits;
    memo.length = static_cast<uint8_t>(finite_single_text(value, memo.text));
  }
  return text_result(kSingleTextCapacity, memo.text, memo.length);
}

rt_string* number_to_text_int64(int64_t value) {
  return integer_text("% lli", static_cast<long long>(value), 20);
}
rt_string* number_to_text_int32(int32_t value) { return integer_text("% i", static_cast<int>(value), 11); }
rt_string* number_to_text_int16(int16_t value) { return integer_text("% i", static_cast<int>(value), 6); }
rt_string* number_to_text_int8(int8_t value) { return integer_text("% i", static_cast<int>(value), 4); }
rt_string* number_to_text_uint64(uint64_t value) {
  return integer_text(" %llu", static_cast<unsigned long long>(value), 21);
}
rt_string* number_to_text_uint32(uint32_t value) {
  return integer_text(" %u", static_cast<unsigned>(value), 11);
}
rt_string* number_to_text_uint16(uint16_t value) {
  return integer_text(" %u", static_cast<unsigned>(value), 6);
}
rt_string* number_to_text_uint8(uint8_t value) { return integer_text(" %u", static_cast<unsigned>(value), 4); }

}  // namespace rt
