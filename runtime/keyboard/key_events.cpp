// key_down_event and key_up_event: held_keys, the stop, pause and full-screen chords, and
// the translation of a key press into the pair it queues.
#include "runtime/base/flags.h"
#include "runtime/keyboard/key_table.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keyboard_internal.h"

namespace rt {

namespace {

constexpr uint8_t kSuspendBit = 1;
constexpr int32_t kExitRequestAltF4 = 1;  // exit_request bits when the program claims exits
constexpr int32_t kExitRequestBreak = 2;
constexpr int32_t kLastCharacter = 0xFF;
constexpr int32_t kLastExtended = 0xFFFF;
constexpr int32_t kExtendedBits = 0xFF00;

bool shift_held() { return key_held(kKeyRightShift) || key_held(kKeyLeftShift); }
bool ctrl_held() { return key_held(kKeyRightCtrl) || key_held(kKeyLeftCtrl); }
bool alt_held() { return key_held(kKeyRightAlt) || key_held(kKeyLeftAlt); }

// The result column for the modifiers held now, Ctrl as given; Alt outranks Ctrl, which
// outranks Shift.
int modifier_column(bool ctrl) {
  if (alt_held()) return kColumnAlt;
  if (ctrl) return kColumnCtrl;
  if (shift_held()) return kColumnShift;
  return kColumnPlain;
}

void stop_chord(int32_t claimed_bit) {
  if (exit_claimed.load() != 0) {
    exit_request.fetch_or(claimed_bit);
  } else {
    announce_program_end();
  }
}

// Queues the pair for table result `r` of a row whose key has scan code `scan`: nothing for
// 0, (0, r / 256) for an extended result, else (r, scan).
void queue_result(int32_t r, int32_t scan) {
  if (r == 0) return;
  if ((r & kExtendedBits) != 0) {
    key_ring_push(0, static_cast<uint8_t>(r >> 8));
  } else {
    key_ring_push(static_cast<uint8_t>(r), static_cast<uint8_t>(scan));
  }
}

// key_down_event with Ctrl counted as held exactly when `ctrl` is true; a `composed`
// character is translated as if no modifier were held.
void key_down(int32_t code, bool ctrl, bool composed = false) {
  if (code < 0) return;  // no key has a negative code (kNoKey among them)
  if (code == 0) code = kStateKeyZero;
  const bool insert_was_held = code == kKeyInsert && key_held(kKeyInsert);
  const bool scroll_was_held = code == kKeyScrollLock && key_held(kKeyScrollLock);
  held_keys_add(code);

  if (code == kKeyBreak || (code == kKeyScrollLock && ctrl)) {
    stop_chord(kExitRequestBreak);
    return;
  }
  if (code == kKeyF4 && alt_held()) {
    stop_chord(kExitRequestAltF4);
    return;
  }
  if (code == kKeyPause || (code == kKeyNumLock && ctrl)) {
    suspend_flag.fetch_or(kSuspendBit);
    event_flag.store(1);
    return;
  }
  // The key that ends a pause is consumed.
  if ((suspend_flag.load() & kSuspendBit) != 0) {
    suspend_flag.fetch_and(static_cast<uint8_t>(~kSuspendBit));
    return;
  }
  if (code == kKeyEnter && alt_held()) {
    full_screen_step();
    return;
  }
  if (code == kStateKeyZero) code = 0;

  if (code <= kLastCharacter) {
    const key_table_row& row = key_translation_table[code];
    const int32_t scan = row[kColumnScan];
    if (scan == 0) {
      key_ring_push(static_cast<uint8_t>(code), 0);
    } else {
      queue_result(row[composed ? kColumnPlain : modifier_column(ctrl)], scan);
    }
    return;
  }
  if (code > kLastExtended) {
    // Modifiers and lock keys queue nothing; a fresh Scroll Lock press flips its state.
    if (code == kKeyScrollLock && !scroll_was_held) held_keys_toggle(kStateScrollLockOn);
    return;
  }
  const int32_t scan_of_code = code >> 8;
  const key_table_row& row = key_translation_table[kExtendedRowBase + scan_of_code];
  if (row[kColumnPlain] == 0) {
    key_ring_push(0, static_cast<uint8_t>(scan_of_code));
    return;
  }
  if (code == kKeyInsert && !insert_was_held && !shift_held() && !ctrl && !alt_held()) {
    held_keys_toggle(kStateInsertOn);
  }
  queue_result(row[modifier_column(ctrl)], row[kColumnScan]);
}

}  // namespace

void key_down_event(int32_t code) { key_down(code, ctrl_held()); }

void key_down_event_ctrl(int32_t code, bool ctrl_down) { key_down(code, ctrl_down); }

void key_down_composed(unsigned char c) { key_down(c, ctrl_held(), true); }

void key_up_event(int32_t code) {
  // Num Lock stands in held_keys for its toggle, which lock_keys_sync keeps.
  if (code < 0 || code == kKeyNumLock) return;
  held_keys_remove(code == 0 ? kStateKeyZero : code);
}

}  // namespace rt
