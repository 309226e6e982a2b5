// The key ring as the program sees it: capacity and the room left, order, its bytes in emulated_memory,
// releases, auto-repeat and a pending error.
#include <gtest/gtest.h>

#include "runtime/base/emulated_memory.h"
#include "runtime/base/errors.h"
#include "tests/keyboard/keyboard_fixture.h"

namespace xytest {
namespace {

uint16_t word_at(uint32_t offset) {
  return static_cast<uint16_t>(rt::emulated_memory[offset] | rt::emulated_memory[offset + 1] << 8);
}

TEST_F(keyboard_test, sixteen_presses_keep_the_first_fifteen_in_order) {
  const std::string letters = "abcdefghijklmnop";
  EXPECT_EQ(rt::key_ring_room(), 15u);
  for (size_t i = 0; i < letters.size(); ++i) {
    chord({}, chr(letters[i]));
    // The room tells a producer in advance whether its next key would be kept.
    EXPECT_EQ(rt::key_ring_room(), i < 15 ? 14 - i : 0u) << "after " << letters[i];
  }
  std::vector<std::string> expected;
  for (char c : letters.substr(0, 15)) expected.push_back(std::string(1, c));
  EXPECT_EQ(drain(), expected);
  EXPECT_EQ(rt::key_ring_room(), 15u);
  // Room again once read: the ring wraps and keeps order across the end of its slots.
  for (char c : std::string("qrstu")) chord({}, chr(c));
  EXPECT_EQ(rt::key_ring_room(), 10u);
  EXPECT_EQ(drain(), (std::vector<std::string>{"q", "r", "s", "t", "u"}));
}

TEST_F(keyboard_test, ring_lies_at_0x41a_with_head_tail_and_slots) {
  EXPECT_EQ(word_at(0x41A), 0x001E);
  EXPECT_EQ(word_at(0x41C), 0x001E);
  chord({}, chr('a'));
  chord({}, spc(1));
  EXPECT_EQ(word_at(0x41A), 0x001E);
  EXPECT_EQ(word_at(0x41C), 0x0022);
  EXPECT_EQ(rt::emulated_memory[0x41E], 'a');
  EXPECT_EQ(rt::emulated_memory[0x41F], 0x1E);
  EXPECT_EQ(rt::emulated_memory[0x420], 0);
  EXPECT_EQ(rt::emulated_memory[0x421], 0x3B);
  inkey();
  EXPECT_EQ(word_at(0x41A), 0x0020);
  // Fill to the last slot: the tail wraps from 0x3C back to 0x1E, never reaching 0x3E.
  for (int i = 0; i < 14; ++i) chord({}, chr('b'));
  EXPECT_EQ(word_at(0x41C), 0x001E);
  EXPECT_EQ(rt::emulated_memory[0x43C], 'b');
}

TEST_F(keyboard_test, releases_queue_nothing) {
  up(chr('a'));
  up(spc(1));
  up(raw(rt::kKeyPause));
  up(raw(0));
  EXPECT_TRUE(drain().empty());
  down(chr('x'));
  up(chr('x'));
  up(chr('x'));
  EXPECT_EQ(drain(), std::vector<std::string>{"x"});
}

TEST_F(keyboard_test, auto_repeat_queues_every_press_and_holds_the_key_once) {
  down(spc(kGlutLeftShift));
  for (int i = 0; i < 3; ++i) down(chr('A'));
  EXPECT_EQ(held_codes(), (std::vector<int32_t>{rt::kKeyLeftShift, 'A'}));
  down(raw(0));
  down(raw(0));
  EXPECT_EQ(held_codes(), (std::vector<int32_t>{rt::kKeyLeftShift, 'A', rt::kStateKeyZero}));
  EXPECT_EQ(drain(), (std::vector<std::string>{"A", "A", "A", bytes({0}), bytes({0})}));
  up(raw(0));
  up(chr('A'));
  up(spc(kGlutLeftShift));
  EXPECT_TRUE(held_codes().empty());
}

TEST_F(keyboard_test, a_pending_error_reads_nothing_and_consumes_nothing) {
  chord({}, chr('a'));
  rt::error_state.error_number = 62;
  EXPECT_EQ(inkey(), "");
  rt::error_state_reset();
  EXPECT_EQ(inkey(), "a");
}

TEST_F(keyboard_test, inkey_text_yields_the_processor_on_every_call) {
  platform::scripted_backend& os = scripted();
  os.record_sleeps(true);
  inkey();
  chord({}, chr('a'));
  inkey();
  size_t yields = 0;
  for (const auto& c : os.calls()) {
    if (c.kind == platform::call::sleep && c.detail == "0") ++yields;
  }
  os.record_sleeps(false);
  EXPECT_EQ(yields, 2u);
}

// Insert mode and the Scroll Lock state flip on a fresh press only.
TEST_F(keyboard_test, insert_and_scroll_lock_states_flip_on_fresh_presses) {
  down(spc(108));
  down(spc(108));  // repeat: no flip
  EXPECT_TRUE(rt::key_held(rt::kStateInsertOn));
  up(spc(108));
  chord({kGlutLeftShift}, spc(108));  // with a modifier: no flip
  EXPECT_TRUE(rt::key_held(rt::kStateInsertOn));
  chord({}, spc(108));
  EXPECT_FALSE(rt::key_held(rt::kStateInsertOn));
  EXPECT_EQ(drain().size(), 4u) << "every Insert press queues its pair";

  down(raw(rt::kKeyScrollLock));
  down(raw(rt::kKeyScrollLock));
  EXPECT_TRUE(rt::key_held(rt::kStateScrollLockOn));
  up(raw(rt::kKeyScrollLock));
  chord({}, raw(rt::kKeyScrollLock));
  EXPECT_FALSE(rt::key_held(rt::kStateScrollLockOn));
  EXPECT_TRUE(drain().empty()) << "lock keys queue nothing";
}

}  // namespace
}  // namespace xytest
