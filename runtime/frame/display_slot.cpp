// The composition slot of display_thread.
#include "runtime/frame/display_slot.h"

#include "platform/platform.h"
#include "runtime/base/flags.h"
#include "runtime/front_end.h"
#include "runtime/screen/screen_image.h"

namespace rt {

std::atomic<uint32_t> composition_count{0};

namespace {

// Acknowledges a pending display_pause request and gives the requester the processor once.
void acknowledge_pause() {
  int32_t requested = kPauseRequested;
  if (display_pause.compare_exchange_strong(requested, kPauseAcknowledged)) {
    platform::os().sleep_ms(0);
  }
}

}  // namespace

void composition_slot() {
  if (auto_display.load() != 0) {
    // A one-off request counts only for a composition that starts after it was made: one
    // already under way may have read the page before the requester's last change.
    const bool once_requested = auto_display.load() == kAutoDisplayOnce;
    acknowledge_pause();
    if (void (*const compose)() = current_front_end().compose;
        compose != nullptr && display_pause.load() == kPauseIdle) {
      compose();
    }
    acknowledge_pause();
    int32_t once = kAutoDisplayOnce;
    if (once_requested) auto_display.compare_exchange_strong(once, 0);
  }
  composition_count.fetch_add(1);
}

}  // namespace rt
