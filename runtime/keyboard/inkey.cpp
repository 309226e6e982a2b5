// inkey_text: program_thread's non-waiting read of one pair from the key ring.
#include "platform/platform.h"
#include "runtime/base/errors.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keyboard_internal.h"

namespace rt {

rt_string* inkey_text() {
  if (error_pending()) return str_new(0, true);
  // Pollers call this in tight loops: give the rest of the time slice away every time.
  platform::os().sleep_ms(0);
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
