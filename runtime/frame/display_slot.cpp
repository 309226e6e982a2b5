// The composition slot of display_thread.
#include "runtime/frame/display_slot.h"

#include "runtime/frame/flags.h"

namespace rt {

std::atomic<compose_fn> compose_entry{nullptr};
std::atomic<uint32_t> composition_count{0};

void composition_slot() {
  if (auto_display.load() != 0) {
    if (const compose_fn compose = compose_entry.load()) compose();
  }
  composition_count.fetch_add(1);
}

}  // namespace rt
