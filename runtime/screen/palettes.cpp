// The stored colour tables behind default_palette and ega_palette, and the font metrics.
#include "runtime/screen/palettes.h"

#include <array>

namespace rt {

uint32_t default_palette[kPaletteEntries];
uint32_t ega_palette[kEgaColours];

namespace {

// A 6-bit colour level as 8 bits (0 -> 0x00, 21 -> 0x55, 42 -> 0xAA, 63 -> 0xFF).
constexpr uint32_t level8(uint32_t level6) { return (level6 << 2) | (level6 >> 4); }

constexpr uint32_t rgb6(uint32_t r, uint32_t g, uint32_t b) {
  return level8(r) << 16 | level8(g) << 8 | level8(b);
}

constexpr uint32_t kStandardColours[kTextColours] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr uint32_t kGreyLevels[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The hue ramp: nine groups of 24 hues (three intensities, each at three saturations). Each
// group names five 6-bit levels from its darkest to its brightest component.
constexpr uint32_t kRampLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};
// The 24 hues, blue round to blue, as level numbers 0-4 for red, green and blue.
constexpr uint8_t kRampHues[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

constexpr std::array<uint32_t, kPaletteEntries> stored_default_palette() {
  std::array<uint32_t, kPaletteEntries> p{};
  int n = 0;
  for (uint32_t c : kStandardColours) p[n++] = c;
  for (uint32_t g : kGreyLevels) p[n++] = rgb6(g, g, g);
  for (const auto& levels : kRampLevels) {
    for (const auto& hue : kRampHues) p[n++] = rgb6(levels[hue[0]], levels[hue[1]], levels[hue[2]]);
  }
  // The last eight entries stay black.
  return p;
}

// EGA colour number bits: 0 blue, 1 green, 2 red at two thirds; 3 blue, 4 green, 5 red at
// one third.
constexpr std::array<uint32_t, kEgaColours> stored_ega_palette() {
  std::array<uint32_t, kEgaColours> p{};
  for (uint32_t i = 0; i < kEgaColours; ++i) {
    auto component = [i](int strong, int weak) {
      return ((i >> strong) & 1) * 0xAA + ((i >> weak) & 1) * 0x55;
    };
    p[i] = component(2, 5) << 16 | component(1, 4) << 8 | component(0, 3);
  }
  return p;
}

constexpr auto kStoredDefault = stored_default_palette();
constexpr auto kStoredEga = stored_ega_palette();

struct font_metrics {
  uint32_t font;
  int32_t width;
  int32_t height;
};
constexpr font_metrics kBuiltinFonts[] = {
    {8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16},
};

}  // namespace

void palettes_load() {
  for (int i = 0; i < kPaletteEntries; ++i) default_palette[i] = kStoredDefault[i] | kOpaque;
  for (int i = 0; i < kEgaColours; ++i) ega_palette[i] = kStoredEga[i] | kOpaque;
}

void font_metrics_init() {
  for (int i = 0; i < kFontSlots; ++i) {
    font_width[i] = 0;
    font_height[i] = 0;
    font_flags[i] = 0;
  }
  for (const font_metrics& f : kBuiltinFonts) {
    font_width[f.font] = f.width;
    font_height[f.font] = f.height;
    font_flags[f.font] = kFontTextPage;
  }
}

bool font_builtin(uint32_t font) {
  for (const font_metrics& f : kBuiltinFonts) {
    if (f.font == font) return true;
  }
  return false;
}

}  // namespace rt
