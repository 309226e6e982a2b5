// The key ring in emulated_memory: one producer (the front end's thread), one consumer
// (program_thread), no lock. Each side alone writes its own index byte; slots are written
// before the tail that publishes them and read before the head that frees them.
#include <atomic>

#include "runtime/base/emulated_memory.h"
#include "runtime/base/wake_signal.h"
#include "runtime/keyboard/keyboard_internal.h"

namespace rt {

namespace {

static_assert(kKeyBufferOffset == kKeyRingHead);

std::atomic_ref<uint8_t> index_byte(uint32_t offset) {
  return std::atomic_ref<uint8_t>(emulated_memory[offset]);
}

uint8_t advanced(uint8_t index) {
  const uint8_t next = static_cast<uint8_t>(index + 2);
  return next == kKeyRingEnd ? kKeyRingFirstSlot : next;
}

}  // namespace

bool key_ring_push(uint8_t character, uint8_t scan) {
  const uint8_t tail = index_byte(kKeyRingTail).load(std::memory_order_relaxed);
  const uint8_t next = advanced(tail);
  // Acquire: the consumer's reads of the slot it freed are over before it is written again.
  if (next == index_byte(kKeyRingHead).load(std::memory_order_acquire)) return false;
  uint8_t* slot = emulated_memory + kKeyRingBase + tail;
  slot[0] = character;
  slot[1] = scan;
  index_byte(kKeyRingTail).store(next, std::memory_order_release);
  return true;
}

bool key_ring_pop(uint8_t* character, uint8_t* scan) {
  const uint8_t head = index_byte(kKeyRingHead).load(std::memory_order_relaxed);
  if (head == index_byte(kKeyRingTail).load(std::memory_order_acquire)) return false;
  const uint8_t* slot = emulated_memory + kKeyRingBase + head;
  *character = slot[0];
  *scan = slot[1];
  index_byte(kKeyRingHead).store(advanced(head), std::memory_order_release);
  return true;
}

uint32_t key_ring_room() {
  if (emulated_memory == nullptr) return 0;
  const uint8_t head = index_byte(kKeyRingHead).load(std::memory_order_acquire);
  const uint8_t tail = index_byte(kKeyRingTail).load(std::memory_order_acquire);
  const int span = kKeyRingEnd - kKeyRingFirstSlot;
  const int waiting = ((tail - head + span) % span) / 2;
  return static_cast<uint32_t>(kKeyRingCapacity - waiting);
}

void key_ring_clear() {
  for (uint32_t word : {kKeyRingHead, kKeyRingTail}) {
    index_byte(word).store(kKeyRingFirstSlot, std::memory_order_relaxed);
    emulated_memory[word + 1] = 0;
  }
}

namespace {
// Never destroyed: a parked program thread may still wait on it while the process exits.
wake_signal& typed_keys() {
  static wake_signal* const signal = new wake_signal;
  return *signal;
}
}  // namespace

void keys_typed() {
  typed_keys().tell([] {});  // the keys are in the ring already
}

void wait_for_typed_keys(uint32_t ms) {
  typed_keys().wait(ms, [] { return key_ring_room() < kKeyRingCapacity; });
}

}  // namespace rt
