// The built-in palettes and the font metrics, loaded at start-up.
#pragma once

#include <cstdint>

#include "runtime/screen/screen_image.h"

namespace rt {

constexpr int kEgaColours = 64;
constexpr int kTextColours = 16;  // palette entries a text page uses
constexpr uint32_t kOpaque = 0xFF000000;

// 0xAARRGGBB, alpha 0xFF in every entry once palettes_load has run. Written by the front
// end's thread at start-up; read-only afterwards.
extern uint32_t default_palette[kPaletteEntries];  // 16 colours, 16 greys, 216 hues, 8 black
extern uint32_t ega_palette[kEgaColours];          // the 64 colours of the 6-bit colour cube

// Copies the stored colour tables into default_palette and ega_palette with alpha 0xFF.
void palettes_load();
// Fills font_width, font_height and font_flags for the built-in fonts 8, 9, 14, 15, 16, 17;
// every other slot is zero (no loaded fonts).
void font_metrics_init();
// True for a built-in font number.
bool font_builtin(uint32_t font);

}  // namespace rt
