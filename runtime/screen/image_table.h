// image_table: every page and image record, the stack of released indexes, and the creation
// and release of records. Used by program_thread only (and by start-up before it runs).
#pragma once

#include <cstdint>
#include <limits>

#include "runtime/screen/screen_image.h"

namespace rt {

constexpr uint32_t kImageBlock = 4096;      // records per table block; free-list growth step
constexpr uint32_t kReservedIndexes = 2;    // indexes 0 and 1 are never handed out
constexpr uint16_t kTextMode = 0;
constexpr uint16_t kTrueColourMode = 32;
constexpr uint16_t kBlankCell = 0x0720;     // character 32, attribute 7
constexpr uint32_t kNoTransparent = 0xFFFFFFFF;

// The largest side of an image: width and height are unsigned 16-bit fields.
constexpr int32_t kLargestSide = std::numeric_limits<uint16_t>::max();
// The largest side of a text image. Its cursor_col, cursor_row and view_bottom are signed
// 16-bit, and printing steps the cursor one past the last column or row before it wraps or
// scrolls, so that step must still fit.
constexpr int32_t kLargestTextSide = std::numeric_limits<int16_t>::max() - 1;

// The table grows by whole blocks; a block, and so every record, never moves.
struct image_table_state {
  screen_image** blocks;  // block b holds indexes b * kImageBlock ...
  uint32_t block_count;
  uint32_t next_index;    // next never-used index
  uint32_t capacity;      // records in all blocks
};
struct image_free_list_state {
  uint32_t* entries;  // released indexes; the last one is reused first
  uint32_t count;
  uint32_t capacity;
};
extern image_table_state image_table;
extern image_free_list_state image_free_list;

// Start-up: one zeroed block and an empty free list, then indexes 0 and 1 taken and at once
// marked not in use. Called again (tests) it first frees every image and its owned storage.
void image_table_init();

// The record of `index` (< image_table.capacity).
screen_image& image_at(uint32_t index);

// Takes an index (the last released one, else the next never-used one, growing the table;
// fatal error 502 when it cannot grow) and sets in_use.
uint32_t image_alloc();
// 1, after zeroing the record and pushing its index (fatal 503 when the free list cannot
// grow); 0 when the index is beyond the table or not in use. Frees neither data nor palette.
int32_t image_release(uint32_t index);
// Frees data and palette where the record owns them, then releases the index.
void image_discard(uint32_t index);

// True when a width x height image of `mode` fits its record: both sides positive, at most
// kLargestTextSide for a text image (mode 0) and kLargestSide otherwise. The mode itself is
// not checked.
bool image_size_fits(int32_t width, int32_t height, int32_t mode);

// A record for a width x height image of `mode` over caller's `storage` (not owned). 0, with
// no index taken, when the size does not fit (image_size_fits) or the mode is not 0, 1, 2,
// 7-13, 32 or 256; 0 also when the palette cannot be had. Mode 0 gets the text-page defaults
// and an own palette. Text storage is 8-byte aligned and text_data_bytes long.
uint32_t image_create_on(uint8_t* storage, int32_t width, int32_t height, int32_t mode);
// As image_create_on with storage of its own (own_data): text cells all blank, pixels zero.
// 0 on failure, with nothing left behind.
uint32_t image_create(int32_t width, int32_t height, int32_t mode);

// Sets `font`, homes the cursor and makes the print region all rows but the last (at least
// one row). Returns 1.
int32_t font_reset(uint32_t font, screen_image& image);
// Fills the image's palette with the defaults of its mode.
void palette_defaults(screen_image& image);
// Resets the two drawing-command values (0.0 and 1.0).
void drawing_state_reset(screen_image& image);

// The index a negative handle names when it is in use below the next never-used index; 0
// otherwise (0 is never a valid index).
uint32_t image_of_handle(int32_t handle);

}  // namespace rt
