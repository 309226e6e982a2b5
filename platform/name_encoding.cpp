// Name bytes as UTF-8: well-formedness, the code page 1252 reading, and case-insensitive
// comparison over a fixed set of scripts.
#include "platform/name_encoding.h"

#include <cstdint>

namespace platform {

namespace {

// What decode() gives for a byte that starts no well-formed sequence: above every code point,
// and distinct per byte, so such bytes compare equal only to themselves.
constexpr uint32_t kRawByteBase = 0x110000;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The character at `s[i]`: its code point and, in *length, its size in bytes; a byte that
// starts no well-formed sequence is kRawByteBase + that byte, one byte long.
uint32_t decode(std::string_view s, size_t i, size_t* length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = byte(0);
  *length = 1;
  if (lead < 0x80) return lead;
  size_t size = 0;
  unsigned char second_min = 0x80, second_max = 0xBF;  // the second byte's narrower range
  uint32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) second_min = 0xA0;  // no overlong forms
    if (lead == 0xED) second_max = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    value = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;  // no overlong forms
    if (lead == 0xF4) second_max = 0x8F;  // nothing above U+10FFFF
  } else {
    return kRawByteBase + lead;
  }
  if (s.size() - i < size || byte(1) < second_min || byte(1) > second_max) {
    return kRawByteBase + lead;
  }
  for (size_t k = 1; k < size; ++k) {
    if (!is_continuation(byte(k))) return kRawByteBase + lead;
    value = (value << 6) | (byte(k) & 0x3F);
  }
  *length = size;
  return value;
}

void append_utf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {  // code page 1252 reaches no further than U+FFFF
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Code page 1252 for bytes 0x80-0x9F; the rest of the page above 0x7F is Latin-1, byte for
// code point. The undefined bytes keep their own value.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// The upper case of `c` among the letters same_ignoring_case knows; any other value itself.
// Dotless i (U+0131), kra, long s and the like have no partner here.
uint32_t upper_case(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // Latin-1 (not the division sign)
  if (c == 0xFF) return 0x178;                               // y with diaeresis
  if (c >= 0x100 && c <= 0x17E) {  // Latin Extended-A: upper case first in each pair
    const bool even_upper = (c <= 0x137 && c != 0x131) || (c >= 0x14A && c <= 0x177);
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179);
    if (even_upper) return c & ~1u;
    if (odd_upper && c % 2 == 0) return c - 1;
    return c;
  }
  if (c == 0x3C2) return 0x3A3;                              // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;             // Greek
  if (c == 0x3AC) return 0x386;                              // Greek with tonos
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;             // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t length;
    if (decode(bytes, i, &length) >= kRawByteBase) return false;
    i += length;
  }
  return true;
}

std::string cp1252_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    append_utf8(&out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
  }
  return out;
}

std::string component_as_utf8(std::string_view bytes, non_utf8_reading other) {
  return is_valid_utf8(bytes) ? std::string(bytes) : other(bytes);
}

std::string name_as_utf8(std::string_view name, non_utf8_reading other) {
  std::string out;
  out.reserve(name.size());
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("\\/", start);
    out += component_as_utf8(name.substr(start, end - start), other);
    if (end == std::string_view::npos) return out;
    out += name[end];
    start = end + 1;
  }
}

// Each letter and its other case take the same number of bytes in UTF-8, so names of
// different lengths never match: a folder's entries are mostly turned away on that.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    size_t length_a, length_b;
    const uint32_t ca = decode(a, i, &length_a);
    const uint32_t cb = decode(b, i, &length_b);
    if (length_a != length_b || upper_case(ca) != upper_case(cb)) return false;
    i += length_a;
  }
  return true;
}

}  // namespace platform
