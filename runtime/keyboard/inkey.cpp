// inkey_text: program_thread's non-waiting read of one pair from the key ring.
#include "platform/platform.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/front_end.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keyboard_internal.h"

namespace rt {

namespace {

// Pollers call the key check in tight loops, so it gives the rest of the time slice away every
// time. A --fast run checks once per raster value of a loop that works: it gives the slice
// away at most once a millisecond, and never where no key can arrive (batch).
void yield_to_the_keys() {
  platform::services& os = platform::os();
  if (!fast_run.load(std::memory_order_relaxed)) {
    os.sleep_ms(0);
    return;
  }
  if (current_front_end().keys_only_when_asked) return;
  static int64_t last_yield_ms = -1;  // program_thread only
  const int64_t now_ms = os.clock_ms();
  if (now_ms == last_yield_ms) return;
  last_yield_ms = now_ms;
  os.sleep_ms(0);
}

}  // namespace

rt_string* inkey_text() {
  if (error_pending()) return str_new(0, true);
  yield_to_the_keys();
  rt_string* s = str_new(2, true);
  uint8_t character = 0;
  uint8_t scan = 0;
  if (!key_ring_pop(&character, &scan)) {
    s->len = 0;
    return s;
  }
  s->data[0] = character;
  s->data[1] = scan;
  // (0, scan) is an extended key; any other pair, (0, 0) included, is one character.
  s->len = character == 0 && scan != 0 ? 2 : 1;
  return s;
}

}  // namespace rt
