// The key ring and held_keys under two threads at once: the ring with one producer and one
// consumer, held_keys with the window's and the display's changes interleaved.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/keyboard/keyboard_fixture.h"

namespace xytest {
namespace {

constexpr uint32_t kPairs = 1000000;

// The pair standing for sequence number i: both bytes vary, so a lost, repeated or reordered
// pair breaks the sequence the consumer expects.
uint8_t character_of(uint32_t i) { return static_cast<uint8_t>(i); }
uint8_t scan_of(uint32_t i) { return static_cast<uint8_t>(i >> 8 ^ i >> 16); }

TEST_F(keyboard_test, ring_hands_a_million_pairs_across_threads_in_order) {
  std::atomic<uint32_t> full_retries{0};
  std::thread producer([&] {
    for (uint32_t i = 0; i < kPairs; ++i) {
      // A full ring drops the pair, so the producer offers it again until it fits.
      while (!rt::key_ring_push(character_of(i), scan_of(i))) {
        full_retries.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::yield();
      }
    }
  });
  // The consumer starts once the ring has been full, so the retry path is always taken.
  while (full_retries.load() == 0) std::this_thread::yield();
  uint32_t received = 0;
  uint32_t mismatches = 0;
  uint8_t c = 0;
  uint8_t s = 0;
  while (received < kPairs) {
    if (!rt::key_ring_pop(&c, &s)) {
      std::this_thread::yield();
      continue;
    }
    if (c != character_of(received) || s != scan_of(received)) {
      if (mismatches++ == 0) ADD_FAILURE() << "pair " << received << " came out wrong";
    }
    ++received;
  }
  producer.join();
  EXPECT_EQ(mismatches, 0u);
  EXPECT_FALSE(rt::key_ring_pop(&c, &s)) << "nothing beyond the pairs sent";
}

// The same hand-over through the real ends: key_down_event on one thread, inkey_text on
// another, the producer waiting for room so nothing is dropped.
TEST_F(keyboard_test, typed_keys_reach_inkey_text_on_another_thread) {
  constexpr int kKeys = 20000;
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  std::atomic<int> consumed{0};
  std::thread window([&] {
    for (int i = 0; i < kKeys; ++i) {
      while (i - consumed.load() >= rt::kKeyRingCapacity) std::this_thread::yield();
      rt::key_down_event(alphabet[i % 26]);
      rt::key_up_event(alphabet[i % 26]);
    }
  });
  int mismatches = 0;
  for (int i = 0; i < kKeys;) {
    const std::string got = inkey();
    if (got.empty()) continue;
    if (got != std::string(1, alphabet[i % 26]) && mismatches++ == 0) {
      ADD_FAILURE() << "key " << i << " read as " << got;
    }
    consumed.store(++i);
  }
  window.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(inkey(), "");
}

// window_thread presses and releases keys (reading the modifiers as it translates) while
// display_thread's lock-key watch adds and removes its states; each side's own codes must
// read back as it left them, and the list must end holding exactly what is still down.
TEST_F(keyboard_test, held_keys_take_changes_from_two_threads) {
  constexpr int kRounds = 50000;
  std::atomic<int> window_faults{0};
  std::atomic<int> display_faults{0};
  std::thread window([&] {
    for (int i = 0; i < kRounds; ++i) {
      const int32_t key = 'a' + i % 26;
      rt::key_down_event(rt::kKeyLeftShift);
      rt::key_down_event(key);
      if (!rt::key_held(key) || !rt::key_held(rt::kKeyLeftShift)) ++window_faults;
      rt::key_up_event(key);
      rt::key_up_event(rt::kKeyLeftShift);
      if (rt::key_held(key)) ++window_faults;
      uint8_t c = 0;
      uint8_t s = 0;
      rt::key_ring_pop(&c, &s);  // keep the ring from filling; order is tested elsewhere
    }
    rt::key_down_event(rt::kKeyLeftCtrl);
  });
  std::thread display([&] {
    for (int i = 0; i < kRounds; ++i) {
      rt::held_keys_add(rt::kKeyCapsLock);
      rt::held_keys_toggle(rt::kStateScrollLockOn);
      if (!rt::key_held(rt::kKeyCapsLock)) ++display_faults;
      rt::held_keys_remove(rt::kKeyCapsLock);
      if (rt::key_held(rt::kKeyCapsLock)) ++display_faults;
    }
    rt::held_keys_add(rt::kKeyNumLock);
  });
  window.join();
  display.join();
  EXPECT_EQ(window_faults.load(), 0);
  EXPECT_EQ(display_faults.load(), 0);
  // kRounds toggles leave the Scroll Lock state off (an even number).
  std::vector<int32_t> held = held_codes();
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<int32_t>{rt::kKeyNumLock, rt::kKeyLeftCtrl}));
}

}  // namespace
}  // namespace xytest
