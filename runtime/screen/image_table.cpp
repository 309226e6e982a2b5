// image_table and image_free_list: taking and releasing indexes, creating image records.
#include "runtime/screen/image_table.h"

#include <cstdlib>
#include <cstring>

#include "runtime/base/errors.h"
#include "runtime/screen/palettes.h"

namespace rt {

image_table_state image_table{};
image_free_list_state image_free_list{};

namespace {

constexpr int32_t kErrImageTableMemory = 502;  // fatal: the table cannot grow
constexpr int32_t kErrFreeListMemory = 503;    // fatal: the free list cannot grow
constexpr uint32_t kDefaultFont = 16;
constexpr int32_t kImageForeground = 15;
constexpr int32_t kTextForeground = 7;
constexpr uint8_t kPrintFill = 3;
constexpr uint8_t kCursorShapeLine = 4;  // start and end scan line of a new text page's cursor

// Bits per pixel of each mode an image may have; 0 marks a mode that does not exist.
uint8_t mode_bits(int32_t mode) {
  // image_create_on turns these into bytes per pixel, with at least 1. Mode 1 at 2 bits and mode
  // 13 at 8 bits both take one byte per pixel, and mode 0 takes two.
  switch (mode) {
    case 0: return 16;
    case 1: return 2;
    case 2: case 11: return 1;
    case 7: case 8: case 9: case 10: case 12: return 4;
    case 13: case 256: return 8;
    case 32: return 32;
    default: return 0;
  }
}

// Only the array of block pointers moves on realloc. Records live in separately allocated blocks,
// so references from image_at stay valid while the table grows. New records come zeroed from
// calloc, so in_use starts at 0.
bool grow_table() {
  auto** blocks = static_cast<screen_image**>(
      std::realloc(image_table.blocks, (image_table.block_count + 1) * sizeof(screen_image*)));
  if (blocks == nullptr) return false;
  image_table.blocks = blocks;
  auto* block = static_cast<screen_image*>(std::calloc(kImageBlock, sizeof(screen_image)));
  if (block == nullptr) return false;
  blocks[image_table.block_count++] = block;
  image_table.capacity += kImageBlock;
  return true;
}

bool grow_free_list() {
  auto* entries = static_cast<uint32_t*>(std::realloc(
      image_free_list.entries, (image_free_list.capacity + kImageBlock) * sizeof(uint32_t)));
  if (entries == nullptr) return false;
  image_free_list.entries = entries;
  image_free_list.capacity += kImageBlock;
  return true;
}

// Text images count height in character rows. Graphics images divide pixel height by the font's
// glyph height, so 480 over 16 gives 30 rows. A glyph height of 0 or less falls back to the raw
// height.
uint32_t rows_of(const screen_image& image) {
  if (image.text) return image.height;
  const int32_t glyph_height = font_height[image.font];
  return glyph_height > 0 ? image.height / static_cast<uint32_t>(glyph_height) : image.height;
}

}  // namespace

// Discards every record in use, freeing the data and palettes they own, before freeing the blocks.
// It then restarts with one block and one free-list block.
void image_table_init() {
  for (uint32_t i = 0; i < image_table.next_index; ++i) {
    if (image_at(i).in_use) image_discard(i);
  }
  for (uint32_t b = 0; b < image_table.block_count; ++b) std::free(image_table.blocks[b]);
  std::free(image_table.blocks);
  std::free(image_free_list.entries);
  image_table = image_table_state{};
  image_free_list = image_free_list_state{};
  if (!grow_table()) raise_error(kErrImageTableMemory);
  if (!grow_free_list()) raise_error(kErrFreeListMemory);
  // The reserved indexes are taken from next_index and marked unused without joining the free
  // list. image_alloc therefore never hands them out again, and image_of_handle rejects them.
  for (uint32_t i = 0; i < kReservedIndexes; ++i) image_at(image_alloc()).in_use = 0;
}

screen_image& image_at(uint32_t index) {
  // No bounds check is made. Index 2*kImageBlock+5 is slot 5 of block 2.
  return image_table.blocks[index / kImageBlock][index % kImageBlock];
}

uint32_t image_alloc() {
  uint32_t index;
  // Released indexes are reused last-in first-out before a fresh one is taken. Callers here treat
  // 0 as failure.
  if (image_free_list.count > 0) {
    index = image_free_list.entries[--image_free_list.count];
  } else {
    if (image_table.next_index >= image_table.capacity && !grow_table()) {
      raise_error(kErrImageTableMemory);
      return 0;
    }
    index = image_table.next_index++;
  }
  image_at(index).in_use = 1;
  return index;
}

int32_t image_release(uint32_t index) {
  // Out-of-range and unused indexes give 0, so releasing the same index a second time does
  // nothing.
  if (index >= image_table.capacity || !image_at(index).in_use) return 0;
  // The free list grows before the record is cleared, so a failed grow leaves the record and its
  // in_use mark intact.
  if (image_free_list.count >= image_free_list.capacity && !grow_free_list()) {
    raise_error(kErrFreeListMemory);
    return 0;
  }
  // The lock of memory-block features is never set on this system's images.
  std::memset(&image_at(index), 0, sizeof(screen_image));
  image_free_list.entries[image_free_list.count++] = index;
  return 1;
}

// Frees owned data and palette first, because image_release zeroes those pointers without freeing
// them.
void image_discard(uint32_t index) {
  screen_image& image = image_at(index);
  if (image.flags & kImageOwnData) std::free(image.data);
  if (image.flags & kImageOwnPalette) std::free(image.palette);
  image.flags &= ~(kImageOwnData | kImageOwnPalette);
  image_release(index);
}

bool image_size_fits(int32_t width, int32_t height, int32_t mode) {
  const int32_t largest = mode == kTextMode ? kLargestTextSide : kLargestSide;
  return width > 0 && height > 0 && width <= largest && height <= largest;
}

// The image takes `storage` as its data without owning it; only image_create sets kImageOwnData.
// In text mode the foreground 15 becomes 7, and default_colour copies whichever foreground
// remains.
uint32_t image_create_on(uint8_t* storage, int32_t width, int32_t height, int32_t mode) {
  // Both checked before an index is taken, so none is lost.
  if (!image_size_fits(width, height, mode)) return 0;
  const uint8_t bits = mode_bits(mode);
  if (bits == 0) return 0;

  const uint32_t index = image_alloc();
  if (index == 0) return 0;
  screen_image& image = image_at(index);
  image.data = storage;
  image.width = static_cast<uint16_t>(width);
  image.height = static_cast<uint16_t>(height);
  image.bytes_per_pixel = static_cast<uint8_t>(bits >= 8 ? bits / 8 : 1);
  image.bits_per_pixel = bits;
  image.font = kDefaultFont;
  image.fg_colour = kImageForeground;
  image.mode = static_cast<uint16_t>(mode);
  image.print_mode = kPrintFill;
  drawing_state_reset(image);
  if (mode == kTextMode) {
    image.text = 1;
    image.fg_colour = kTextForeground;
    image.bg_colour = 0;
    image.cursor_visible = 0;
    image.cursor_start = kCursorShapeLine;
    image.cursor_end = kCursorShapeLine;
    image.wrap_pending = 0;
  }
  image.default_colour = static_cast<uint32_t>(image.fg_colour);

  // Only the true-colour mode has no palette. If the palette allocation fails, the index is
  // released, and there is nothing owned yet to free.
  if (mode != kTrueColourMode) {
    image.palette = static_cast<uint32_t*>(std::calloc(kPaletteEntries, sizeof(uint32_t)));
    if (image.palette == nullptr) {
      image_release(index);
      return 0;
    }
    image.flags |= kImageOwnPalette;
    palette_defaults(image);
    image.transparent_colour = kNoTransparent;
  }

  // A 32-bit shift would be undefined, hence the branch. 4 bits give 0xF and 8 bits give 0xFF.
  image.colour_mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  font_reset(image.font, image);
  return index;
}

uint32_t image_create(int32_t width, int32_t height, int32_t mode) {
  const uint32_t index = image_create_on(nullptr, width, height, mode);
  if (index == 0) return 0;
  screen_image& image = image_at(index);
  // Modes under 8 bits still take a whole byte per pixel, so W*H bytes. Text images hold one
  // 16-bit cell per position, each starting as kBlankCell.
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  if (image.text) {
    // The padding of the last word is zero.
    auto* cells = static_cast<uint16_t*>(std::calloc(text_data_bytes(pixels), 1));
    if (cells != nullptr) {
      for (size_t i = 0; i < pixels; ++i) cells[i] = kBlankCell;
    }
    image.data = reinterpret_cast<uint8_t*>(cells);
  } else {
    image.data = static_cast<uint8_t*>(std::calloc(pixels, image.bytes_per_pixel));
  }
  if (image.data == nullptr) {
    image_discard(index);
    return 0;
  }
  image.flags |= kImageOwnData;
  return index;
}

int32_t font_reset(uint32_t font, screen_image& image) {
  image.font = font;
  image.cursor_col = 1;
  image.cursor_row = 1;
  image.view_top = 1;
  const uint32_t rows = rows_of(image);
  // The view runs from row 1 to one less than the row count, so 30 rows give rows 1-29. One row or
  // none gives 1.
  image.view_bottom = static_cast<int16_t>(rows > 1 ? rows - 1 : 1);
  return 1;
}

void palette_defaults(screen_image& image) {
  if (image.palette == nullptr) return;
  // Text pages and the 16-colour and fewer modes start from the standard 16 colours; the
  // 256-colour modes from the whole default palette.
  const int entries = image.bits_per_pixel == 8 ? kPaletteEntries : kTextColours;
  std::memcpy(image.palette, default_palette, static_cast<size_t>(entries) * sizeof(uint32_t));
}

void drawing_state_reset(screen_image& image) {
  image.graphics.draw_position = 0.0;
  image.graphics.draw_scale = 1.0;
}

uint32_t image_of_handle(int32_t handle) {
  // Handles are negated indexes, so -5 names record 5; the 64-bit negation keeps INT32_MIN from
  // overflowing. Handles of 0 or above, indexes past next_index and records not in use all give 0.
  if (handle >= 0) return 0;
  const int64_t index = -static_cast<int64_t>(handle);
  if (index >= image_table.next_index) return 0;
  const auto i = static_cast<uint32_t>(index);
  return image_at(i).in_use ? i : 0;
}

}  // namespace rt
