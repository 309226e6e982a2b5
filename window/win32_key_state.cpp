// The window's key state on Windows: held keys from the keyboard itself, the lock keys'
// toggles as the window's thread last saw them.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "window/window_system.h"

namespace window {

namespace {

// The lock keys' toggles as the window's thread saw them; bit 7 set once published.
constexpr uint8_t kPublished = 0x80;
constexpr uint8_t kCapsToggled = 0x1;
constexpr uint8_t kNumToggled = 0x2;
constexpr uint8_t kScrollToggled = 0x4;
std::atomic<uint8_t> g_toggles{0};

bool toggled_now(int virtual_key) { return (GetKeyState(virtual_key) & 0x0001) != 0; }

}  // namespace

// Held (bit 15): the physical key now. Toggled (bit 0, lock keys): as the window's thread
// last saw it (win32_key_state_publish); GetKeyState answers for the calling thread's
// message queue, and the threads that ask have none.
int16_t window_system_key_state(int virtual_key) {
  uint16_t result = (GetAsyncKeyState(virtual_key) & 0x8000) != 0 ? 0x8000 : 0;
  uint8_t mask = 0;
  if (virtual_key == platform::kVkCapital) mask = kCapsToggled;
  if (virtual_key == platform::kVkNumLock) mask = kNumToggled;
  if (virtual_key == platform::kVkScroll) mask = kScrollToggled;
  if (mask != 0) {
    const uint8_t toggles = g_toggles.load();
    const bool on = (toggles & kPublished) != 0 ? (toggles & mask) != 0 : toggled_now(virtual_key);
    if (on) result |= 0x0001;
  }
  return static_cast<int16_t>(result);
}

void win32_key_state_publish() {
  uint8_t toggles = kPublished;
  if (toggled_now(platform::kVkCapital)) toggles |= kCapsToggled;
  if (toggled_now(platform::kVkNumLock)) toggles |= kNumToggled;
  if (toggled_now(platform::kVkScroll)) toggles |= kScrollToggled;
  g_toggles.store(toggles);
}

}  // namespace window
