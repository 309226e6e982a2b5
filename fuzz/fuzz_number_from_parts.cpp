// Fuzzes the numeric field conversion (number parts to value to target variable) and the
// single-precision text form.
//
// Input layout: byte 0 flags (bits 0-1 radix, bit 2 negative, bit 3 digits taken as raw
// bytes instead of the radix's alphabet, bit 4 exponent taken as a raw 64-bit number instead
// of a small one), bytes 1-2 the digit count (mod 257, cut to the bytes left), bytes 3-10 the
// exponent, bytes 11-14 a float's bits, byte 15 unused, then the digit bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/errors.h"
#include "runtime/numbers/conversion.h"
#include "runtime/numbers/number_text.h"
#include "runtime/strings/strings.h"

namespace {

constexpr size_t kHeader = 16;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

// The characters the scanner keeps for each radix; a decimal number never starts with 0.
char digit_for(uint8_t radix, uint8_t byte, bool first) {
  switch (radix) {
    case rt::kRadixHex: return "0123456789ABCDEFabcdef"[byte % 22];
    case rt::kRadixOctal: return static_cast<char>('0' + byte % 8);
    case rt::kRadixBinary: return static_cast<char>('0' + byte % 2);
    default: return first ? static_cast<char>('1' + byte % 9) : static_cast<char>('0' + byte % 10);
  }
}

void fuzz_parts(const uint8_t* data, size_t size) {
  const uint8_t flags = data[0];
  rt::number_parts parts{};
  parts.radix = flags & 3;
  parts.negative = (flags >> 2) & 1;
  const bool raw_digits = flags & 8;
  if (flags & 16) {
    std::memcpy(&parts.exponent, data + 3, sizeof parts.exponent);
  } else {
    int16_t small;
    std::memcpy(&small, data + 3, sizeof small);
    parts.exponent = small % 400;
  }
  uint16_t count;
  std::memcpy(&count, data + 1, sizeof count);
  count %= rt::kMaxNumberDigits + 1;
  if (count > size - kHeader) count = static_cast<uint16_t>(size - kHeader);
  parts.count = count;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t b = data[kHeader + i];
    parts.digits[i] = raw_digits ? static_cast<char>(b) : digit_for(parts.radix, b, i == 0);
  }

  rt::error_state_reset();
  long double value = -1;
  const bool ok = rt::number_from_parts(parts, &value);
  check(rt::error_state.error_number == 0, "number_from_parts raised an error");
  if (!ok) {
    check(value == 0, "a failed conversion leaves 0");
    return;
  }
  if (!raw_digits) {
    check(!std::isnan(value), "valid digits give a number");
    check(std::isfinite(value), "accepted digits give a finite value");
  }

  const uint32_t types[] = {
      rt::kTypeSingle,
      rt::kTypeFloatFlag | 64,
      8,
      rt::kTypeUnsignedFlag | 16,
      32,
      64,
      rt::kTypeUnsignedFlag | 64,
  };
  for (uint32_t type : types) {
    rt::error_state_reset();
    long double out = -1;
    const bool stored = rt::number_to_target(value, type, &out);
    check(stored == (rt::error_state.error_number == 0), "result matches the error state");
    if (!stored) {
      check(rt::error_state.error_number == 6 && out == 0, "a refused value is error 6 with 0");
    } else if (type & rt::kTypeFloatFlag) {
      check(std::isnan(value) ? std::isnan(out) : out == value, "a float target keeps the value");
    } else {
      check(out == std::nearbyint(out), "an integer target gets an integer");
    }
  }
  if (std::isfinite(value)) {
    rt::error_state_reset();
    long double out;
    check(rt::number_to_target(value, rt::kTypeFloatFlag | 64, &out), "a double takes any value");
  }
  rt::error_state_reset();
}

void fuzz_text(const uint8_t* data) {
  float value;
  std::memcpy(&value, data + 11, sizeof value);
  const uint32_t mark = rt::temp_mark();
  rt::rt_string* s = rt::number_to_text_single(value);
  check(s->len >= 2 && s->len <= static_cast<int32_t>(rt::kSingleTextCapacity), "length");
  char text[rt::kSingleTextCapacity + 1];
  std::memcpy(text, s->data, static_cast<size_t>(s->len));
  text[s->len] = '\0';
  check(text[0] == ' ' || text[0] == '-', "sign position");
  check(!(text[1] == '0' && s->len > 2), "no zero before the point");
  if (std::isfinite(value)) {
    // The text holds the value rounded to 7 significant digits, trailing zeros dropped.
    char seven[32];
    std::snprintf(seven, sizeof seven, "%.6e", static_cast<double>(value));
    check(std::strtod(text, nullptr) == std::strtod(seven, nullptr), "round trip");
  }
  rt::str_release_temps(mark, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rt::string_storage_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  fuzz_parts(data, size);
  fuzz_text(data);
  return 0;
}
