// The values shared with display_thread and the relaxed atomic access to a record's cells,
// cursor and palette.
#include "runtime/screen/screen_image.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "runtime/screen/pages.h"

namespace rt {

// Text data is read and written as 64-bit words, which must be lock-free and need no more than the
// 8-byte alignment text pages have.
static_assert(std::atomic_ref<uint64_t>::required_alignment <= 8);
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<int16_t>::is_always_lock_free);
// Cell k of a word sits in its bits 16k to 16k + 15.
static_assert(std::endian::native == std::endian::little);
// Palette entries are shared as single 32-bit values.
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);

int32_t font_width[kFontSlots];
int32_t font_height[kFontSlots];
uint32_t font_flags[kFontSlots];

std::atomic<int32_t> display_pause{kPauseIdle};
// Starts at 0, so the first composition cannot reuse a previous frame.
std::atomic<int32_t> compare_valid{0};

namespace {

template <typename T>
T load_relaxed(const T& field) {
  // std::atomic_ref needs a non-const object; a load does not modify it.
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T>
void store_relaxed(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

constexpr size_t kCellsPerWord = 4;
constexpr uint64_t kCellMask = 0xFFFF;

// Needs the 8-byte alignment and whole-word size of text-page data.
uint64_t* words_of(const screen_image& image) { return reinterpret_cast<uint64_t*>(image.data); }

// Cell 6 lies in word 1 at bits 32 to 47.
unsigned shift_of(size_t cell) { return static_cast<unsigned>(cell % kCellsPerWord) * 16; }

// Copies the value into all four places: 0x0720 gives 0x0720072007200720.
uint64_t cell_in_every_place(uint16_t value) { return value * 0x0001000100010001ull; }

}  // namespace

screen_image* visible_page_record() { return visible_page_ref.load(std::memory_order_acquire); }

uint16_t cell_load(const screen_image& image, size_t cell) {
  return static_cast<uint16_t>(load_relaxed(words_of(image)[cell / kCellsPerWord]) >>
                               shift_of(cell));
}

void cell_store(screen_image& image, size_t cell, uint16_t value) {
  uint64_t& word = words_of(image)[cell / kCellsPerWord];
  const unsigned shift = shift_of(cell);
  // Clears the cell's 16 bits in the word, then ORs the new value in; the other three cells keep
  // what was read.
  store_relaxed(word, (load_relaxed(word) & ~(kCellMask << shift)) |
                          static_cast<uint64_t>(value) << shift);
}

void cells_move(screen_image& image, size_t to, size_t from, size_t count) {
  // Whole-word copying needs cell 0 of a word at both ends and a count of whole words, as on an
  // 80-column page, where each row is 20 words. Copying first to last is correct for overlaps only
  // when `to` < `from`.
  if (to % kCellsPerWord == 0 && from % kCellsPerWord == 0 && count % kCellsPerWord == 0) {
    uint64_t* const words = words_of(image);
    const size_t to_word = to / kCellsPerWord, from_word = from / kCellsPerWord;
    for (size_t i = 0; i < count / kCellsPerWord; ++i) {
      store_relaxed(words[to_word + i], load_relaxed(words[from_word + i]));
    }
    return;
  }
  // Unaligned ranges, as on a 41-column page, go cell by cell.
  for (size_t i = 0; i < count; ++i) cell_store(image, to + i, cell_load(image, from + i));
}

void cells_fill(screen_image& image, size_t first, size_t count, uint16_t value) {
  size_t cell = first;
  const size_t end = first + count;
  // Single cells up to a word boundary, whole words, then the remaining single cells.
  for (; cell < end && cell % kCellsPerWord != 0; ++cell) cell_store(image, cell, value);
  uint64_t* const words = words_of(image);
  for (; end - cell >= kCellsPerWord; cell += kCellsPerWord) {
    store_relaxed(words[cell / kCellsPerWord], cell_in_every_place(value));
  }
  for (; cell < end; ++cell) cell_store(image, cell, value);
}

void cells_read(const screen_image& image, uint8_t* out) {
  const size_t cells = static_cast<size_t>(image.width) * image.height;
  const uint64_t* const words = words_of(image);
  for (size_t w = 0; w * kCellsPerWord < cells; ++w) {
    const uint64_t word = load_relaxed(words[w]);
    // The final word may be partly past the last cell. Only 2 bytes per remaining cell are copied,
    // so with 3 cells the single word gives 6 bytes.
    const size_t bytes = std::min<size_t>(8, (cells - w * kCellsPerWord) * 2);
    std::memcpy(out + w * 8, &word, bytes);
  }
}

void cells_load(const screen_image& image, size_t first, size_t count, uint16_t* out) {
  const uint64_t* const words = words_of(image);
  size_t cell = first;
  const size_t end = first + count;
  // Single cells up to a word boundary, whole words unpacked low cell first, then the remaining
  // single cells.
  for (; cell < end && cell % kCellsPerWord != 0; ++cell) *out++ = cell_load(image, cell);
  for (; end - cell >= kCellsPerWord; cell += kCellsPerWord) {  // a word's cells at a time
    const uint64_t word = load_relaxed(words[cell / kCellsPerWord]);
    for (size_t i = 0; i < kCellsPerWord; ++i) *out++ = static_cast<uint16_t>(word >> shift_of(i));
  }
  for (; cell < end; ++cell) *out++ = cell_load(image, cell);
}

cursor_state cursor_read(const screen_image& image) {
  // Each field is loaded separately, so a result may mix fields from two different cursor_write
  // calls.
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
  // Each entry is loaded separately, so a palette change made during the read can show up in part
  // of the result.
  for (int i = 0; i < kPaletteEntries; ++i) out[i] = load_relaxed(image.palette[i]);
}

void palette_store(screen_image& image, int index, uint32_t colour) {
  store_relaxed(image.palette[index], colour);
}

}  // namespace rt
