// held_keys: the keys down now, shared by the front end's thread and display_thread under one lock.
#include <cstdlib>
#include <cstring>

#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keyboard_internal.h"

namespace rt {

std::mutex held_keys_lock;
held_key_list held_keys{nullptr, 0, 0};

namespace {

// The position of `code`, or count when absent. Caller holds the lock.
uint32_t find_locked(int32_t code) {
  uint32_t i = 0;
  while (i < held_keys.count && held_keys.codes[i] != code) ++i;
  return i;
}

// Appends `code` (known to be absent). When the storage cannot grow the key goes unrecorded:
// it then reads as not held, which is what a lost key report would give. Caller holds the lock.
void append_locked(int32_t code) {
  if (held_keys.count == held_keys.capacity) {
    void* grown = std::realloc(held_keys.codes, (held_keys.capacity + 1) * sizeof(int32_t));
    if (grown == nullptr) return;
    held_keys.codes = static_cast<int32_t*>(grown);
    ++held_keys.capacity;
  }
  held_keys.codes[held_keys.count++] = code;
}

void remove_at_locked(uint32_t i) {
  std::memmove(held_keys.codes + i, held_keys.codes + i + 1,
               (held_keys.count - i - 1) * sizeof(int32_t));
  --held_keys.count;
}

}  // namespace

bool key_held(int32_t code) {
  std::lock_guard<std::mutex> guard(held_keys_lock);
  return find_locked(code) < held_keys.count;
}

void held_keys_add(int32_t code) {
  std::lock_guard<std::mutex> guard(held_keys_lock);
  if (find_locked(code) == held_keys.count) append_locked(code);
}

void held_keys_remove(int32_t code) {
  std::lock_guard<std::mutex> guard(held_keys_lock);
  const uint32_t i = find_locked(code);
  if (i < held_keys.count) remove_at_locked(i);
}

void held_keys_toggle(int32_t code) {
  std::lock_guard<std::mutex> guard(held_keys_lock);
  const uint32_t i = find_locked(code);
  if (i < held_keys.count) {
    remove_at_locked(i);
  } else {
    append_locked(code);
  }
}

void held_keys_clear() {
  std::lock_guard<std::mutex> guard(held_keys_lock);
  std::free(held_keys.codes);
  held_keys = held_key_list{nullptr, 0, 0};
}

uint32_t held_keys_copy(int32_t* out, uint32_t out_size) {
  std::lock_guard<std::mutex> guard(held_keys_lock);
  const uint32_t n = held_keys.count < out_size ? held_keys.count : out_size;
  if (n > 0) std::memcpy(out, held_keys.codes, n * sizeof(int32_t));
  return held_keys.count;
}

}  // namespace rt
