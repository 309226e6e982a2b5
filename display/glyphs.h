// The built-in glyph tables of code page 437: font_8x8 and font_8x16, one byte per pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace display {

constexpr int kGlyphCount = 256;
constexpr int kGlyphWidth = 8;
constexpr size_t kFont8x8Bytes = 16384;   // 256 glyphs of 8 rows of 8 pixels
constexpr size_t kFont8x16Bytes = 32768;  // 256 glyphs of 16 rows of 8 pixels

// Glyph g starts at byte g * 64 (font_8x8) or g * 128 (font_8x16); rows run top to bottom,
// pixels left to right, 0 background and 1 foreground. Generated from the VGA console fonts
// by scripts/make-glyphs (display/glyphs_data.cpp); constant from before the process entry.
extern const std::array<uint8_t, kFont8x8Bytes> font_8x8;
extern const std::array<uint8_t, kFont8x16Bytes> font_8x16;

// One byte per pixel from rows of bits (bit 7 the leftmost pixel), at compile time.
template <size_t Rows>
constexpr std::array<uint8_t, kGlyphCount * Rows * kGlyphWidth> glyph_pixels(
    const uint8_t (&rows)[kGlyphCount][Rows]) {
  std::array<uint8_t, kGlyphCount * Rows * kGlyphWidth> out{};
  size_t at = 0;
  for (size_t glyph = 0; glyph < kGlyphCount; ++glyph) {
    for (size_t row = 0; row < Rows; ++row) {
      for (int bit = kGlyphWidth - 1; bit >= 0; --bit) out[at++] = (rows[glyph][row] >> bit) & 1;
    }
  }
  return out;
}

}  // namespace display
