// The page set, the selections and the display_pause bracket of page-set changes.
#include "runtime/screen/pages.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/base/emulated_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/screen/image_table.h"

namespace rt {

// After screen_tables_init there is always at least one entry. Entry 0 being 0 means there is no
// page set.
std::vector<uint32_t> page_table;
uint32_t output_page = 0;
uint32_t source_page = 0;
uint32_t visible_page = 0;
screen_image* output_page_ref = nullptr;
screen_image* source_page_ref = nullptr;
// display_thread reads this pointer, so it is atomic; the index beside it is for program_thread
// only.
std::atomic<screen_image*> visible_page_ref{nullptr};
// Only page numbers set this; a handle selected as the output page leaves it unchanged.
int32_t active_page = 0;

namespace {

constexpr int32_t kErrOutOfMemory = 7;
constexpr int32_t kTextColumns = 80;
constexpr int32_t kTextRows = 25;
constexpr uint32_t kTextFont = 16;
constexpr uint32_t kTextPageBytes = 4096;  // an 80x25 page's slot in the page set
constexpr int32_t kHighestPage = 0xFFFF;   // page numbers above this name no page
// Each page's cells start on an 8-byte boundary of the (calloc-aligned) emulated memory.
static_assert(kTextPagesOffset % 8 == 0 && kTextPageBytes % 8 == 0);
static_assert(text_data_bytes(kTextColumns * kTextRows) <= kTextPageBytes);

// Used together with mode_exists, only mode 0 passes both checks.
bool graphics_or_missing_mode(int32_t mode) { return mode != kTextMode; }
bool mode_exists(int32_t mode) { return (mode >= 0 && mode <= 2) || (mode >= 7 && mode <= 13); }

// Clears the selections before the page set is released, so none can refer to a discarded record.
void select_none() {
  output_page = source_page = 0;
  output_page_ref = source_page_ref = nullptr;
  visible_page_set(0);
}

// Releases every page image with the storage and palette it owns, and empties page_table.
void release_page_set() {
  for (uint32_t index : page_table) {
    if (index != 0) image_discard(index);
  }
  // One zero entry is kept, so page_ensure and screen_mode_set read it as "no page set".
  page_table.assign(1, 0);
}

void fill_page_set_blank() {
  uint8_t* cells = emulated_memory + kTextPagesOffset;
  // Each cell is written as the character byte 0x20 then the attribute byte 0x07, across all 65536
  // bytes (32768 cells).
  for (uint32_t i = 0; i < kPageSetBytes; i += 2) {
    cells[i] = static_cast<uint8_t>(kBlankCell);
    cells[i + 1] = static_cast<uint8_t>(kBlankCell >> 8);
  }
}

// Builds the 80x25 page set; false (after raising error 7) when a page cannot be made.
bool make_text_page_set() {
  // fits = min(65536 / 4096, 8) = 8, so all eight pages live in emulated memory. image_create is
  // used only if kTextPages ever exceeded the room.
  const uint32_t fits = std::min(kPageSetBytes / kTextPageBytes, kTextPages);
  page_table.assign(kTextPages, 0);
  for (uint32_t n = 0; n < kTextPages; ++n) {
    const uint32_t index =
        n < fits ? image_create_on(emulated_memory + kTextPagesOffset + n * kTextPageBytes,
                                   kTextColumns, kTextRows, kTextMode)
                 : image_create(kTextColumns, kTextRows, kTextMode);
    if (index == 0) {
      // Pages already made are discarded, leaving the one-entry empty table and no selections.
      release_page_set();
      raise_error(kErrOutOfMemory);
      return false;
    }
    screen_image& page = image_at(index);
    font_reset(kTextFont, page);
    page.flags |= kImagePage;
    page_table[n] = index;
  }
  return true;
}

void set_text_mode() {
  display_pause_bracket pause(auto_display.load() != 0 && display_started.load() != 0);
  // Other text shapes (40 columns, 43 or 50 rows) are never asked for: the set is 80x25.
  select_none();
  release_page_set();
  // On failure error 7 is pending and there are no selections.
  if (!make_text_page_set()) return;
  fill_page_set_blank();
  const uint32_t page0 = page_table[0];
  output_page = source_page = page0;
  output_page_ref = source_page_ref = &image_at(page0);
  // Only page 0 gets its drawing state reset.
  drawing_state_reset(image_at(page0));
  active_page = 0;
  visible_page_set(page0);
}

}  // namespace

// The selections are cleared first so no reference outlives image_table_init, which frees every
// record.
void screen_tables_init() {
  select_none();
  page_table.clear();
  image_table_init();
  page_table.assign(1, 0);
}

void visible_page_set(uint32_t index) {
  visible_page = index;
  // The pointer is stored with release order, so display_thread sees a fully written record when
  // it loads it.
  visible_page_ref.store(index != 0 ? &image_at(index) : nullptr, std::memory_order_release);
}

display_pause_bracket::display_pause_bracket(bool wanted) : held_(wanted) {
  if (held_) {
    int32_t idle = kPauseIdle;
    // Only moves idle to requested; if a request is already pending it is left, and the wait below
    // still applies.
    display_pause.compare_exchange_strong(idle, kPauseRequested);
    // A display thread that has begun the orderly exit acknowledges nothing any more and
    // composes nothing either, so the change may go ahead.
    while (display_pause.load() != kPauseAcknowledged && stop_request.load() == 0) {
      // A zero-length sleep yields while display_thread reaches its acknowledgement.
      platform::os().sleep_ms(0);
    }
  }
  // compare_valid is cleared even when no pause was wanted.
  compare_valid.store(0);
}

display_pause_bracket::~display_pause_bracket() {
  // Returns to idle only if this bracket requested the pause.
  if (held_) display_pause.store(kPauseIdle);
}

// The mode is handled first, then the active page, then the visual page; an error in one step
// skips the later ones.
void screen_mode_set(int32_t mode, int32_t active, int32_t visual, uint32_t given) {
  if (error_pending()) return;
  if (given & kModeGiven) {
    if (!mode_exists(mode) || graphics_or_missing_mode(mode)) {
      raise_error(kErrIllegalCall);
      return;
    }
    // Asking for mode 0 again while the page set already exists in mode 0 rebuilds nothing.
    const bool needed = page_table.empty() || page_table[0] == 0 ||
                        image_at(page_table[0]).mode != mode;
    if (needed) set_text_mode();
    if (error_pending()) return;
  }
  if (given & kActiveGiven) {
    // Negative handles cannot be chosen as the active page here, though select_output_page accepts
    // them.
    if (active < 0) {
      raise_error(kErrIllegalCall);
      return;
    }
    const uint32_t index = image_resolve(active, kErrIllegalCall);
    if (index == 0) return;
    output_page = index;
    output_page_ref = &image_at(index);
    active_page = active;
  }
  if (given & kVisualGiven) {
    if (visual < 0) {
      raise_error(kErrIllegalCall);
      return;
    }
    const uint32_t index = image_resolve(visual, kErrIllegalCall);
    // The visual page may be created by image_resolve; on failure its error stays pending.
    if (index != 0) visible_page_set(index);
  }
}

uint32_t page_ensure(int32_t page) {
  // The limit of 65535 also bounds how far page_table can grow.
  if (page < 0 || page > kHighestPage || page_table.empty() || page_table[0] == 0) return 0;
  const auto n = static_cast<uint32_t>(page);
  // Asking for page 10 with 8 entries resizes the table to 11, filling the new entries with 0 (not
  // made).
  if (n >= page_table.size()) page_table.resize(n + 1, 0);
  if (page_table[n] != 0) return page_table[n];

  const screen_image& page0 = image_at(page_table[0]);
  const uint32_t index = image_create(page0.width, page0.height, page0.mode);
  if (index == 0) return 0;
  screen_image& image = image_at(index);
  // Pages that are not true colour share page 0's palette. Clearing the ownership flag keeps
  // image_discard from freeing page 0's palette.
  if (image.mode != kTrueColourMode) {
    std::free(image.palette);
    image.flags &= ~kImageOwnPalette;
    image.palette = page0.palette;
  }
  image.flags |= kImagePage;
  font_reset(page0.font, image);
  page_table[n] = index;
  return index;
}

uint32_t image_resolve(int32_t page_or_handle, int32_t bad_handle_error) {
  if (page_or_handle >= 0) {
    // A page number too high is error 5; a valid page that cannot be made, including when there is
    // no page 0, is error 7.
    if (page_or_handle > kHighestPage) {
      raise_error(kErrIllegalCall);
      return 0;
    }
    const uint32_t index = page_ensure(page_or_handle);
    if (index == 0) raise_error(kErrOutOfMemory);
    return index;
  }
  const uint32_t index = image_of_handle(page_or_handle);
  if (index == 0) raise_error(bad_handle_error);
  return index;
}

void select_output_page(int32_t page_or_handle) {
  if (error_pending()) return;
  const uint32_t index = image_resolve(page_or_handle, kErrInvalidHandle);
  if (index == 0) return;
  output_page = index;
  output_page_ref = &image_at(index);
  // active_page follows page numbers only; handles leave it as it was.
  if (page_or_handle >= 0) active_page = page_or_handle;
}

void select_source_page(int32_t page_or_handle) {
  if (error_pending()) return;
  const uint32_t index = image_resolve(page_or_handle, kErrInvalidHandle);
  if (index == 0) return;
  source_page = index;
  source_page_ref = &image_at(index);
}

// These return the negated image index, not a page number, even for pages; 0 means none.
int32_t current_output_page() { return -static_cast<int32_t>(output_page); }
int32_t current_source_page() { return -static_cast<int32_t>(source_page); }
int32_t current_visible_page() { return -static_cast<int32_t>(visible_page); }

}  // namespace rt
