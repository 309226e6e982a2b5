// The backend in use: the machine's own until a test swaps in another.
#include <atomic>

#include "platform/platform.h"

namespace platform {

namespace {

std::atomic<services*> g_current{nullptr};  // null: the machine's own backend

}  // namespace

services& os() {
  services* current = g_current.load(std::memory_order_acquire);
  return current ? *current : native_services();
}

services* set_os(services* backend) {
  services* previous = g_current.exchange(backend, std::memory_order_acq_rel);
  return previous ? previous : &native_services();
}

}  // namespace platform
