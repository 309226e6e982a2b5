// program_end: the closing prompt on the bottom row, the wait for a new key, and the
// hand-over to display_thread's orderly exit.
#include "runtime/frame/program_end.h"

#include "platform/platform.h"
#include "runtime/base/flags.h"
#include "runtime/files/file_ops.h"
#include "runtime/frame/statements.h"
#include "runtime/front_end.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/print.h"
#include "runtime/screen/screen_image.h"
#include "runtime/strings/strings.h"

namespace rt {

namespace {

constexpr uint32_t kKeyPollMs = 100;
// The 100 ms between key reads is slept in steps that each look at stop_request, so that a
// close request while the prompt shows is acknowledged within one step, not one poll.
constexpr uint32_t kStopCheckMs = 10;

// The page's height in text rows.
int32_t text_rows(const screen_image& page) {
  if (page.text) return page.height;
  const int32_t h = font_height[page.font];
  return h > 0 ? page.height / h : page.height;
}

// One key off the ring, consumed; true when there was one. Temporaries released.
bool key_taken(uint32_t mark) {
  return str_release_temps(mark, str_not_equal(inkey_text(), str_const_empty)) != 0;
}

}  // namespace

void program_end() {
  platform::services& os = platform::os();
  file_close(0, false);
  exit_claimed.store(0);
  if (!current_front_end().closing_prompt_waits) {
    announce_program_end();
    stop_program_thread();
  }
  select_output_page(current_visible_page());
  const int32_t last_row = text_rows(*output_page_ref);
  set_scroll_region(last_row, last_row, 1);
  const uint32_t mark = temp_mark();
  print_text(str_const_empty, 1);
  print_text(str_from_cstr(kClosingPrompt), 0);
  str_release_temps(mark, 0);
  // Keys typed before the prompt appeared do not answer it.
  while (key_taken(mark)) os.sleep_ms(0);
  auto_display.store(1);
  for (;;) {
    for (uint32_t slept = 0; slept < kKeyPollMs; slept += kStopCheckMs) {
      os.sleep_ms(kStopCheckMs);
      if (stop_request.load() != 0) stop_program_thread();
    }
    if (key_taken(mark)) break;
  }
  announce_program_end();
  stop_program_thread();
}

}  // namespace rt
