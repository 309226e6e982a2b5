// What only the keyboard's own files and its tests reach into: held_keys' storage and lock,
// and the key ring's producer and consumer operations over emulated_memory.
#pragma once

#include <cstdint>
#include <mutex>

namespace rt {

// ---- held_keys: a growable array of key codes, each at most once, in order of pressing.
// Grows by exactly one element when full; removing a code moves the later ones down.
struct held_key_list {
  int32_t* codes;     // malloc'd; null while capacity is 0
  uint32_t count;
  uint32_t capacity;
};
// Writers: the front end's thread (key events), display_thread (lock_keys_sync), start-up. Readers:
// the same. Every access holds held_keys_lock.
extern std::mutex held_keys_lock;
extern held_key_list held_keys;

// Adds `code` when absent and removes it when present, as one step under the lock.
void held_keys_toggle(int32_t code);
// Empties held_keys and frees its storage.
void held_keys_clear();
// A copy of held_keys' codes in order (tests).
uint32_t held_keys_copy(int32_t* out, uint32_t out_size);

// ---- The key ring inside emulated_memory: a 16-bit head and a 16-bit tail, each an offset
// from kKeyRingBase of which only the low byte changes after start-up, then 16 two-byte slots
// (character, scan code). Empty when head equals tail; full when the advanced tail would meet
// head, so 15 pairs at most.
constexpr uint32_t kKeyRingBase = 0x400;
constexpr uint32_t kKeyRingHead = 0x41A;
constexpr uint32_t kKeyRingTail = 0x41C;
constexpr uint8_t kKeyRingFirstSlot = 0x1E;  // head and tail run 0x1E, 0x20, ... 0x3C
constexpr uint8_t kKeyRingEnd = 0x3E;        // one past the last slot: wraps to the first
constexpr int kKeyRingCapacity = 15;

// The single producer (the front end's thread): writes the slot at tail, then publishes the
// advanced tail with release ordering. False when the ring is full: the pair is dropped.
bool key_ring_push(uint8_t character, uint8_t scan);
// The single consumer (program_thread): reads the slot at head after an acquire load of tail,
// then publishes the advanced head in one release store. False when the ring is empty.
bool key_ring_pop(uint8_t* character, uint8_t* scan);
// Empties the ring: head and tail words set to 0x001E. Only while no other thread uses it.
void key_ring_clear();

}  // namespace rt
