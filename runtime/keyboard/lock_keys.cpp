// The keyboard state taken from the platform's key state: at start-up, the lock-key watch
// of display_thread, and the held keys looked at again when the window's focus changes.
#include "platform/platform.h"
#include "runtime/base/emulated_memory.h"
#include "runtime/front_end.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keyboard_internal.h"

namespace rt {

namespace {

constexpr int16_t kToggledBit = 0x0001;

// The key's state on the user's keyboard, as the front end reads it; none: nothing held.
int16_t key_state(int virtual_key) {
  const auto state = current_front_end().key_state;
  return state != nullptr ? state(virtual_key) : 0;
}
constexpr uint16_t kHeldBit = 0x8000;

bool toggled(int virtual_key) {
  return (key_state(virtual_key) & kToggledBit) != 0;
}
bool held_now(int virtual_key) {
  return (static_cast<uint16_t>(key_state(virtual_key)) & kHeldBit) != 0;
}

struct physical_key {
  int virtual_key;
  int32_t code;
  int modifier;  // its kind in the window library's modifier mask; 0 for none
};
// The keys the platform reports down: recorded as held at start-up, in this order, and
// dropped at a focus change when no longer down.
constexpr physical_key kPhysicalKeys[] = {
    {platform::kVkScroll, kKeyScrollLock, 0},
    {platform::kVkLShift, kKeyLeftShift, kGlutModifierShift},
    {platform::kVkRShift, kKeyRightShift, kGlutModifierShift},
    {platform::kVkLControl, kKeyLeftCtrl, kGlutModifierCtrl},
    {platform::kVkRControl, kKeyRightCtrl, kGlutModifierCtrl},
    {platform::kVkLMenu, kKeyLeftAlt, kGlutModifierAlt},
    {platform::kVkRMenu, kKeyRightAlt, kGlutModifierAlt},
};

// Brings `code` into held_keys while the toggle of `virtual_key` is on and out of it while
// off, with `add` and `remove`: as a key event (key_down_event, key_up_event) or directly
// (held_keys_add, held_keys_remove).
void follow_toggle(int virtual_key, int32_t code, void (*add)(int32_t),
                   void (*remove)(int32_t)) {
  const bool on = toggled(virtual_key);
  if (on == key_held(code)) return;
  (on ? add : remove)(code);
}

}  // namespace

void keyboard_state_init() {
  if (toggled(platform::kVkScroll)) held_keys_add(kStateScrollLockOn);
  for (const physical_key& k : kPhysicalKeys) {
    if (held_now(k.virtual_key)) key_down_event(k.code);
  }
  if (toggled(platform::kVkCapital)) key_down_event(kKeyCapsLock);
  if (toggled(platform::kVkNumLock)) key_down_event(kKeyNumLock);
  key_ring_clear();
}

void lock_keys_sync() {
  follow_toggle(platform::kVkScroll, kStateScrollLockOn, held_keys_add, held_keys_remove);
  follow_toggle(platform::kVkCapital, kKeyCapsLock, key_down_event, key_up_event);
  follow_toggle(platform::kVkNumLock, kKeyNumLock, held_keys_add, held_keys_remove);
}

void keyboard_focus_changed(int modifiers) {
  for (const physical_key& k : kPhysicalKeys) {
    if ((modifiers & k.modifier) != 0) continue;
    if (key_held(k.code) && !held_now(k.virtual_key)) key_up_event(k.code);
  }
}

void keyboard_reset() {
  held_keys_clear();
  if (emulated_memory != nullptr) key_ring_clear();
  full_screen_reset();
}

}  // namespace rt
