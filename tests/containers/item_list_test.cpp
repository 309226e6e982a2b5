// item_list on one thread: growth, index reuse, lookups, and the allocation-failure paths.
#include "runtime/containers/item_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scripted.h"

namespace {

// A list that is deleted at the end of the test, with failures injected by the test cleared.
class list_test : public ::testing::Test {
 protected:
  // Runs after each test in this order: the injected allocation failure is cleared, then every
  // list made through make is deleted, then platform::set_os(nullptr) drops any backend a test set
  // up.
  void TearDown() override {
    rt::item_list_fail_alloc(0);
    for (rt::item_list* list : lists_) rt::list_delete(list);
    platform::set_os(nullptr);
  }
  // Wraps list_new and records the list for TearDown. A null result fails the test through
  // EXPECT_NE but is still recorded, so the test carries on.
  rt::item_list* make(uint64_t record_size) {
    rt::item_list* list = rt::list_new(record_size);
    EXPECT_NE(list, nullptr);
    lists_.push_back(list);
    return list;
  }
  std::vector<rt::item_list*> lists_;
};

// True when each of the size bytes equals value, and also true for size 0.
bool all_bytes(const void* record, size_t size, uint8_t value) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

// A record size of 32 gives a stride of 40, so each slot carries 8 bytes beyond the record. The
// one block present before any add is the placeholder, which holds no records.
TEST_F(list_test, first_adds_take_blocks_of_one_then_three_slots) {
  rt::item_list* list = make(32);
  ASSERT_EQ(list->stride, 40);
  ASSERT_EQ(list->block_count, 1u);

  // The first add makes a block of capacity 1 and enters it in block_table at position 1. Index 1
  // lands at offset 40, one stride into that block.
  ASSERT_EQ(rt::list_add(list), 1);
  EXPECT_EQ(list->block_capacity, 1);
  EXPECT_EQ(list->block_count, 2u);
  EXPECT_EQ(list->block_table[1], list->block);
  // Slot 0 of the block is skipped.
  EXPECT_EQ(rt::list_get(list, 1), list->block + list->stride);

  // The second add needs a new block, now of capacity 3. Index 2 again sits one stride in, at
  // offset 40, not at offset 0.
  ASSERT_EQ(rt::list_add(list), 2);
  EXPECT_EQ(list->block_capacity, 3);
  EXPECT_EQ(list->block_count, 3u);
  EXPECT_EQ(rt::list_get(list, 2), list->block + list->stride);

  ASSERT_EQ(rt::list_add(list), 3);
  EXPECT_EQ(list->block_count, 3u) << "the third record fits in the block of three";
  EXPECT_EQ(rt::list_get(list, 3), list->block + 2 * list->stride);
  EXPECT_EQ(list->count.load(), 3);
}

TEST_F(list_test, removed_indexes_are_reused_last_first_and_zero_filled) {
  rt::item_list* list = make(24);
  std::vector<void*> address(6);
  for (int64_t i = 1; i <= 5; ++i) {
    ASSERT_EQ(rt::list_add(list), i);
    address[i] = rt::list_get(list, i);
    std::memset(address[i], 0xAB, 24);
  }
  // list_remove returns -1 when it frees a record. Removing 3 and then 5 pushes them in that
  // order, so the following adds pop 5 first and then 3.
  EXPECT_EQ(rt::list_remove(list, 3), -1);
  EXPECT_EQ(rt::list_remove(list, 5), -1);
  // A removed record keeps its bytes until the index is handed out again.
  EXPECT_TRUE(all_bytes(address[5], 24, 0xAB));

  // Reused indexes keep their old addresses, but list_add zero-fills their 24 bytes over the 0xAB
  // pattern.
  EXPECT_EQ(rt::list_add(list), 5);
  EXPECT_EQ(rt::list_add(list), 3);
  for (int64_t i : {3, 5}) {
    EXPECT_EQ(rt::list_get(list, i), address[i]) << i;
    EXPECT_TRUE(all_bytes(address[i], 24, 0)) << i;
    EXPECT_EQ(rt::list_index_of(list, address[i]), i);
  }
  EXPECT_TRUE(all_bytes(address[4], 24, 0xAB)) << "a neighbour of a reused record is kept";
  EXPECT_EQ(rt::list_add(list), 6) << "with the stack empty the next index is new";
}

TEST_F(list_test, removing_twice_frees_once) {
  rt::item_list* list = make(8);
  for (int i = 0; i < 3; ++i) rt::list_add(list);
  void* record = rt::list_get(list, 2);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(rt::list_index_of(list, record), 2);

  EXPECT_EQ(rt::list_remove(list, 2), -1);
  // A second remove of the same index returns 0 and pushes nothing, so the index cannot be handed
  // out twice. Its record reads as null and index_of gives 0.
  EXPECT_EQ(rt::list_remove(list, 2), 0);
  EXPECT_EQ(rt::list_get(list, 2), nullptr);
  EXPECT_EQ(rt::list_index_of(list, record), 0);
  EXPECT_EQ(list->free_top.load(), 1) << "the index is on the stack once";
  EXPECT_NE(rt::list_get(list, 1), nullptr);
  EXPECT_NE(rt::list_get(list, 3), nullptr);
}

TEST_F(list_test, indexes_outside_one_to_count_name_no_record) {
  rt::item_list* empty = make(16);
  rt::item_list* list = make(16);
  for (int i = 0; i < 5; ++i) rt::list_add(list);  // count 5, index capacity 7
  struct row {
    rt::item_list* list;
    int64_t index;
  };
  // Index 0 and the negatives lie below the range. 6 and 7 lie past count 5 but within index
  // capacity 7, and 8 and INT64_MAX lie past both. None of them is freed or pushed, so the next
  // add still returns 6.
  const row rows[] = {
      {empty, 1}, {empty, 0}, {list, 0},  {list, -1}, {list, INT64_MIN},
      {list, 6},  {list, 7},  {list, 8},  {list, INT64_MAX},
  };
  for (const row& r : rows) {
    EXPECT_EQ(rt::list_get(r.list, r.index), nullptr) << r.index;
    EXPECT_EQ(rt::list_remove(r.list, r.index), 0) << r.index;
  }
  EXPECT_EQ(list->free_top.load(), 0);
  EXPECT_EQ(rt::list_add(list), 6);
}

TEST_F(list_test, thousand_adds_keep_every_record_in_place) {
  rt::item_list* list = make(12);  // a stride of 20 leaves trailers unaligned on purpose
  std::vector<void*> address(1001);
  std::vector<int64_t> capacities;
  struct old_table {
    uint8_t** entries;
    int64_t capacity;
  };
  std::vector<old_table> replaced;  // as a lock-free reader might still hold them
  // Each add that swaps index_table is noted with the new capacity, and the old table is kept to
  // be read later. index_table_previous must point at the table just replaced.
  for (int64_t i = 1; i <= 1000; ++i) {
    uint8_t** table_before = list->index_table.load();
    int64_t capacity_before = list->index_capacity;
    ASSERT_EQ(rt::list_add(list), i);
    if (list->index_table.load() != table_before) {
      capacities.push_back(list->index_capacity);
      EXPECT_EQ(list->index_table_previous, table_before);
      replaced.push_back({table_before, capacity_before});
    }
    address[i] = rt::list_get(list, i);
    ASSERT_NE(address[i], nullptr);
    // memcpy rather than a typed store, because with a stride of 20 many slots are not 8-byte
    // aligned.
    std::memcpy(address[i], &i, sizeof i);
  }
  // Index capacity grows as 2^k - 1, doubling plus one: 1, 3, 7 and so on up to 1023, the first
  // capacity that holds index 1000.
  EXPECT_EQ(capacities, (std::vector<int64_t>{1, 3, 7, 15, 31, 63, 127, 255, 511, 1023}));
  // Nine blocks of 1 + 3 + ... + 511 = 1013 slots, after the placeholder.
  EXPECT_EQ(list->block_count, 10u);
  EXPECT_EQ(list->block_capacity, 511);
  // The first eight blocks, 1 + 3 + ... + 255, hold 502 records, so the block of 511 holds the
  // other 498.
  EXPECT_EQ(list->block_used, 1000 - 502);
  for (int64_t i = 1; i <= 1000; ++i) {
    ASSERT_EQ(rt::list_get(list, i), address[i]) << i;
    int64_t stored;
    std::memcpy(&stored, address[i], sizeof stored);
    ASSERT_EQ(stored, i) << "record " << i << " was overwritten";
    ASSERT_EQ(rt::list_index_of(list, address[i]), i);
  }
  // Every replaced table is still readable and still right, however many growths ago.
  for (const old_table& t : replaced) {
    // Each old table is read only over its own capacity, from index 1. Its entries must match the
    // final addresses, which shows that no record moved when the table grew.
    for (int64_t i = 1; i <= t.capacity; ++i) {
      ASSERT_EQ(t.entries[i], address[i]) << "table of capacity " << t.capacity;
    }
  }
}

TEST_F(list_test, locked_list_takes_its_locks_and_an_unlocked_one_none) {
  // xytest::scripted() gives the backend whose platform calls are counted. forget_calls clears the
  // counts so that list_new's own calls are not included.
  platform::scripted_backend& os = xytest::scripted();
  rt::item_list* plain = make(8);
  os.forget_calls();
  rt::list_add(plain);
  rt::list_remove(plain, 1);
  rt::list_add(plain);
  // An unlocked list waits on no mutex, even when a remove pushes onto the stack and an add pops
  // it.
  EXPECT_EQ(os.count(platform::call::wait_mutex), 0);

  rt::item_list* locked = rt::list_new_locked(8);
  ASSERT_NE(locked, nullptr);
  lists_.push_back(locked);
  ASSERT_NE(locked->add_lock, nullptr);
  ASSERT_NE(locked->free_lock, nullptr);
  EXPECT_NE(locked->add_lock->handle, locked->free_lock->handle);
  struct step {
    const char* what;
    int64_t (*run)(rt::item_list*);
    int64_t result;
    int waits;  // add_lock for every add, free_lock for a reuse and for every remove
  };
  // A reuse takes both locks. A remove of index 9, outside the range, still takes free_lock once
  // before it returns 0. The int64_t{} braces widen list_remove's result to the run pointer's
  // return type.
  const step steps[] = {
      {"new index", [](rt::item_list* l) { return rt::list_add(l); }, 1, 1},
      {"remove", [](rt::item_list* l) { return int64_t{rt::list_remove(l, 1)}; }, -1, 1},
      {"reuse", [](rt::item_list* l) { return rt::list_add(l); }, 1, 2},
      {"bad remove", [](rt::item_list* l) { return int64_t{rt::list_remove(l, 9)}; }, 0, 1},
  };
  for (const step& s : steps) {
    os.forget_calls();
    EXPECT_EQ(s.run(locked), s.result) << s.what;
    EXPECT_EQ(os.count(platform::call::wait_mutex), s.waits) << s.what;
    // Every wait must be matched by a release, step by step.
    EXPECT_EQ(os.count(platform::call::release_mutex), s.waits) << s.what;
  }
}

TEST_F(list_test, locked_list_is_not_made_without_its_mutexes) {
  platform::scripted_backend& os = xytest::scripted();
  // create_mutex is scripted to fail with kErrorNotEnoughMemory, so list_new_locked is left with
  // one mutex made. The single destroy_mutex expected below is that mutex being released.
  os.fail(platform::call::create_mutex, 2, platform::kErrorNotEnoughMemory);
  EXPECT_EQ(rt::list_new_locked(8), nullptr) << "made with one of its two mutexes";
  EXPECT_EQ(os.count(platform::call::destroy_mutex), 1) << "the one made is not destroyed";
}

// A deleted list's mutexes are destroyed with it: lists made and deleted again and again
// leave no mutex behind.
TEST_F(list_test, a_deleted_list_destroys_its_mutexes) {
  platform::scripted_backend& os = xytest::scripted();
  // Each locked list makes two mutexes, so three lists give six creates, and deleting them must
  // give six destroys.
  for (int i = 0; i < 3; ++i) rt::list_delete(rt::list_new_locked(8));
  EXPECT_EQ(os.count(platform::call::create_mutex), 6);
  EXPECT_EQ(os.count(platform::call::destroy_mutex), 6);
}

TEST_F(list_test, list_new_fails_cleanly_when_memory_runs_out) {
  // list_new makes four allocations: the header, the placeholder block and two arrays.
  for (int nth = 1; nth <= 4; ++nth) {
    // Arming n makes the nth allocation after arming fail. For n from 1 to 4 this is one of
    // list_new's own allocations.
    rt::item_list_fail_alloc(nth);
    EXPECT_EQ(rt::list_new(8), nullptr) << "allocation " << nth;
  }
  // list_new makes no fifth allocation, so the armed failure does not fire. TearDown clears it
  // afterwards.
  rt::item_list_fail_alloc(5);
  EXPECT_NE(make(8), nullptr);
}

// list_add when a block or the index table cannot be had: two "Alert" boxes, index 0, and a
// list that works again once memory is back.
TEST_F(list_test, failed_growth_alerts_returns_zero_and_leaves_the_list_usable) {
  platform::scripted_backend& os = xytest::scripted();
  struct row {
    const char* what;
    int adds_before;  // records added before the failing add
    int failing_allocation;
  };
  // Allocation 1 of the failing add is the block and allocation 2 is the index table. With one
  // record already added, the second add needs both a block of 3 and an index table of 3, so each
  // row's failure falls on a real growth.
  const row rows[] = {
      {"first block", 0, 1},
      {"first index table", 0, 2},
      {"later block", 1, 1},
      {"later index table", 1, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    rt::item_list* list = make(32);
    for (int i = 1; i <= r.adds_before; ++i) ASSERT_EQ(rt::list_add(list), i);
    os.forget_calls();
    rt::item_list_fail_alloc(r.failing_allocation);

    EXPECT_EQ(rt::list_add(list), 0);
    std::vector<platform::box_record> boxes = os.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "list_add: failed to allocate new buffer, structure size:");
    // The second box prints 40, the stride, not the record size of 32 the list was made with.
    EXPECT_EQ(boxes[1].text, "40");
    for (const auto& box : boxes) {
      EXPECT_EQ(box.caption, "Alert");
      EXPECT_EQ(box.style, platform::kMbOk);
    }
    EXPECT_EQ(list->count.load(), r.adds_before);
    EXPECT_EQ(rt::list_get(list, r.adds_before + 1), nullptr);

    // With failures cleared, the same add succeeds with the next index and a zero-filled record,
    // and every earlier record is still found.
    rt::item_list_fail_alloc(0);
    int64_t next = r.adds_before + 1;
    ASSERT_EQ(rt::list_add(list), next);
    void* record = rt::list_get(list, next);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(all_bytes(record, 32, 0));
    EXPECT_EQ(rt::list_index_of(list, record), next);
    for (int64_t i = 1; i <= next; ++i) EXPECT_NE(rt::list_get(list, i), nullptr) << i;
  }
}

TEST_F(list_test, remove_without_room_on_the_stack_retires_the_index) {
  platform::scripted_backend& os = xytest::scripted();
  rt::item_list* list = make(8);
  ASSERT_EQ(rt::list_add(list), 1);
  ASSERT_EQ(rt::list_add(list), 2);
  os.forget_calls();
  // Here the list's first remove needs an allocation to make room on the stack. When that
  // allocation fails, index 1 is still freed, but nothing is pushed and no box is shown.
  rt::item_list_fail_alloc(1);

  EXPECT_EQ(rt::list_remove(list, 1), -1);
  EXPECT_EQ(rt::list_get(list, 1), nullptr);
  EXPECT_EQ(rt::list_remove(list, 1), 0);
  EXPECT_EQ(list->free_top.load(), 0);
  EXPECT_TRUE(os.boxes().empty());

  rt::item_list_fail_alloc(0);
  // Index 1 is gone for good, so the add makes 3. With memory back, a remove of 2 can push it, and
  // the next add pops 2.
  EXPECT_EQ(rt::list_add(list), 3) << "a retired index is never handed out again";
  EXPECT_EQ(rt::list_remove(list, 2), -1);
  EXPECT_EQ(rt::list_add(list), 2);
}

}  // namespace
