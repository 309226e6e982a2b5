// The keyboard state taken from the platform's key state: at start-up, and the lock-key
// watch of display_thread.
#include "platform/platform.h"
#include "runtime/frame/emulated_memory.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keyboard_internal.h"

namespace rt {

namespace {

constexpr int16_t kToggledBit = 0x0001;
constexpr uint16_t kHeldBit = 0x8000;

bool toggled(int virtual_key) {
  return (platform::os().key_state(virtual_key) & kToggledBit) != 0;
}
bool held_now(int virtual_key) {
  return (static_cast<uint16_t>(platform::os().key_state(virtual_key)) & kHeldBit) != 0;
}

struct physical_key {
  int virtual_key;
  int32_t code;
};
// The keys recorded as held at start-up, in the order they are reported.
constexpr physical_key kStartHeldKeys[] = {
    {platform::kVkScroll, kKeyScrollLock},    {platform::kVkLShift, kKeyLeftShift},
    {platform::kVkRShift, kKeyRightShift},    {platform::kVkLControl, kKeyLeftCtrl},
    {platform::kVkRControl, kKeyRightCtrl},   {platform::kVkLMenu, kKeyLeftAlt},
    {platform::kVkRMenu, kKeyRightAlt},
};

// Reports lock key `code` pressed or released so that it stands in held_keys exactly while
// its toggle is on.
void sync_toggle(int virtual_key, int32_t code) {
  const bool on = toggled(virtual_key);
  if (on == key_held(code)) return;
  if (on) {
    key_down_event(code);
  } else {
    key_up_event(code);
  }
}

}  // namespace

void keyboard_state_init() {
  if (toggled(platform::kVkScroll)) held_keys_add(kStateScrollLockOn);
  for (const physical_key& k : kStartHeldKeys) {
    if (held_now(k.virtual_key)) key_down_event(k.code);
  }
  if (toggled(platform::kVkCapital)) key_down_event(kKeyCapsLock);
  if (toggled(platform::kVkNumLock)) key_down_event(kKeyNumLock);
  key_ring_clear();
}

void lock_keys_sync() {
  const bool scroll_on = toggled(platform::kVkScroll);
  if (scroll_on != key_held(kStateScrollLockOn)) {
    if (scroll_on) {
      held_keys_add(kStateScrollLockOn);
    } else {
      held_keys_remove(kStateScrollLockOn);
    }
  }
  sync_toggle(platform::kVkCapital, kKeyCapsLock);
  sync_toggle(platform::kVkNumLock, kKeyNumLock);
}

void keyboard_reset() {
  held_keys_clear();
  if (emulated_memory != nullptr) key_ring_clear();
  full_screen_reset();
}

}  // namespace rt
