// The values shared with display_thread and the relaxed atomic access to a record's cells,
// cursor and palette.
#include "runtime/screen/screen_image.h"

#include <atomic>

#include "runtime/screen/pages.h"

namespace rt {

static_assert(std::atomic_ref<uint16_t>::required_alignment <= alignof(uint16_t));
static_assert(std::atomic_ref<int16_t>::is_always_lock_free);
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);

int32_t font_width[kFontSlots];
int32_t font_height[kFontSlots];
uint32_t font_flags[kFontSlots];

std::atomic<int32_t> display_pause{kPauseIdle};
std::atomic<int32_t> compare_valid{0};

namespace {

template <typename T>
T load_relaxed(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T>
void store_relaxed(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

uint16_t* cells_of(const screen_image& image) {
  return reinterpret_cast<uint16_t*>(image.data);
}

}  // namespace

screen_image* visible_page_record() { return visible_page_ref.load(std::memory_order_acquire); }

uint16_t cell_load(const screen_image& image, size_t cell) {
  return load_relaxed(cells_of(image)[cell]);
}

void cell_store(screen_image& image, size_t cell, uint16_t value) {
  store_relaxed(cells_of(image)[cell], value);
}

void cells_move(screen_image& image, size_t to, size_t from, size_t count) {
  uint16_t* const cells = cells_of(image);
  for (size_t i = 0; i < count; ++i) store_relaxed(cells[to + i], load_relaxed(cells[from + i]));
}

void cells_fill(screen_image& image, size_t first, size_t count, uint16_t value) {
  uint16_t* cells = cells_of(image);
  for (size_t i = 0; i < count; ++i) store_relaxed(cells[first + i], value);
}

void cells_read(const screen_image& image, uint8_t* out) {
  const size_t cells = static_cast<size_t>(image.width) * image.height;
  const uint16_t* from = cells_of(image);
  for (size_t i = 0; i < cells; ++i) {
    const uint16_t value = load_relaxed(from[i]);
    out[2 * i] = static_cast<uint8_t>(value);
    out[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
}

cursor_state cursor_read(const screen_image& image) {
  return cursor_state{load_relaxed(image.cursor_col),     load_relaxed(image.cursor_row),
                      load_relaxed(image.cursor_visible), load_relaxed(image.cursor_start),
                      load_relaxed(image.cursor_end),     load_relaxed(image.wrap_pending)};
}

void cursor_write(screen_image& image, const cursor_state& cursor) {
  store_relaxed(image.cursor_col, cursor.col);
  store_relaxed(image.cursor_row, cursor.row);
  store_relaxed(image.cursor_visible, cursor.visible);
  store_relaxed(image.cursor_start, cursor.start);
  store_relaxed(image.cursor_end, cursor.end);
  store_relaxed(image.wrap_pending, cursor.wrap_pending);
}

void palette_read(const screen_image& image, uint32_t* out) {
  for (int i = 0; i < kPaletteEntries; ++i) out[i] = load_relaxed(image.palette[i]);
}

void palette_store(screen_image& image, int index, uint32_t colour) {
  store_relaxed(image.palette[index], colour);
}

}  // namespace rt
