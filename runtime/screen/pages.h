// The page set and the three selections: page_table, output_page, source_page and
// visible_page, setting text mode 0, pages made on demand, and selecting pages.
// program_thread alone changes them; display_thread reads only visible_page_record().
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/screen/screen_image.h"

namespace rt {

constexpr uint32_t kModeGiven = 1;    // screen_mode_set: the mode argument is given
constexpr uint32_t kActiveGiven = 2;  // the active (output) page is given
constexpr uint32_t kVisualGiven = 4;  // the visual (shown) page is given

constexpr uint32_t kTextPages = 8;        // pages text mode 0 makes
constexpr uint32_t kPageSetBytes = 65536; // room for the page set from kTextPagesOffset

// Page number to image index; 0: the page does not exist yet.
extern std::vector<uint32_t> page_table;

// The selections as indexes (0: none yet) and as references to their records. Records never
// move, so the references stay valid while image_table grows.
extern uint32_t output_page;
extern uint32_t source_page;
extern uint32_t visible_page;
extern screen_image* output_page_ref;
extern screen_image* source_page_ref;
// Writer: program_thread (release). Reader: display_thread through visible_page_record().
extern std::atomic<screen_image*> visible_page_ref;
// The page number that output goes to (the active page).
extern int32_t active_page;

// Start-up: image_table_init, an empty one-entry page_table and no selections.
void screen_tables_init();

// Sets the mode of the page set and/or selects the active and visual pages (`given` holds
// kModeGiven, kActiveGiven, kVisualGiven). Mode 0 (re)creates the eight 80x25 text pages in
// emulated_memory, blank, with all three selections on page 0; a mode that is already set
// changes nothing. Graphics modes are not available: error 5, as for 3-6, above 13 and
// negative modes. A page-set change waits for display_thread to acknowledge display_pause
// while auto_display and display_started are set.
void screen_mode_set(int32_t mode, int32_t active, int32_t visual, uint32_t given);

// The image index of page `page` (>= 0), created on first use with page 0's shape, mode and
// font and sharing page 0's palette. 0 when there is no page 0 or memory cannot be had.
uint32_t page_ensure(int32_t page);

// An image named by a page number (>= 0, made by page_ensure) or a negative handle. Returns
// 0 after raising `bad_handle_error` for a handle that names no image in use, or error 7 for
// a page that cannot be made.
uint32_t image_resolve(int32_t page_or_handle, int32_t bad_handle_error);

void select_output_page(int32_t page_or_handle);
void select_source_page(int32_t page_or_handle);
int32_t current_output_page();
int32_t current_source_page();
int32_t current_visible_page();

// Makes image `index` the visible page (both the index and the shared reference).
void visible_page_set(uint32_t index);

// The display_pause bracket around a page-set or font change: request and wait for the
// acknowledgement (when `wanted`), clear compare_valid; then release.
struct display_pause_bracket {
  explicit display_pause_bracket(bool wanted);
  ~display_pause_bracket();
  display_pause_bracket(const display_pause_bracket&) = delete;
  display_pause_bracket& operator=(const display_pause_bracket&) = delete;

 private:
  bool held_;
};

}  // namespace rt
