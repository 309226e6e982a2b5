// A locked item_list shared by threads that add, remove and look up at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "runtime/containers/item_list.h"

namespace {

constexpr int kWriters = 4;
constexpr int kOpsPerWriter = 20000;
constexpr size_t kMaxHeldPerWriter = 200;
// Indexes are reused before new ones are made, so count never passes the records held at once.
constexpr int64_t kMaxIndex = kWriters * kMaxHeldPerWriter;

struct record {
  int32_t writer;
  int32_t serial;
  int64_t index;
};

TEST(list_threads, concurrent_adds_and_removes_lose_and_duplicate_no_index) {
  rt::item_list* list = rt::list_new_locked(sizeof(record));
  ASSERT_NE(list, nullptr);

  // owner[i]: 1 + the writer holding index i, 0 when nobody does. A writer claims an index it
  // was given and clears its claim before it removes the index.
  std::vector<std::atomic<int>> owner(kMaxIndex + 1);
  std::atomic<int> duplicates{0}, failed_adds{0}, failed_removes{0}, corrupted{0},
      out_of_range{0}, bad_reads{0};
  std::atomic<bool> writers_done{false};
  std::vector<std::vector<int64_t>> held(kWriters);

  auto writer = [&](int id) {
    std::mt19937 random(id + 1);
    std::vector<int64_t>& mine = held[id];
    for (int op = 0; op < kOpsPerWriter; ++op) {
      bool add = mine.empty() ||
                 (mine.size() < kMaxHeldPerWriter && random() % 100 < 55);
      if (add) {
        int64_t index = rt::list_add(list);
        if (index < 1) {
          ++failed_adds;
          continue;
        }
        if (index > kMaxIndex) {
          ++out_of_range;
          continue;
        }
        if (owner[index].exchange(id + 1) != 0) ++duplicates;
        auto* r = static_cast<record*>(rt::list_get(list, index));
        if (!r || r->writer != 0 || r->serial != 0 || r->index != 0) {
          ++corrupted;  // a new or reused record must arrive zero-filled
          continue;
        }
        *r = record{id + 1, op, index};
        mine.push_back(index);
      } else {
        size_t pick = random() % mine.size();
        int64_t index = mine[pick];
        mine[pick] = mine.back();
        mine.pop_back();
        auto* r = static_cast<record*>(rt::list_get(list, index));
        if (!r || r->writer != id + 1 || r->index != index) ++corrupted;
        owner[index].store(0);
        if (rt::list_remove(list, index) != -1) ++failed_removes;
      }
    }
  };

  // Looks records up without a lock while the writers run (past count too, where a new index
  // may appear meanwhile): a slot only ever shows its own index or "free".
  auto reader = [&] {
    while (!writers_done.load()) {
      int64_t count = list->count.load();
      for (int64_t i = -1; i <= count + 2; ++i) {
        void* r = rt::list_get(list, i);
        if (!r) continue;
        int64_t seen = rt::list_index_of(list, r);
        if (i < 1 || (seen != i && seen != 0)) ++bad_reads;
      }
      std::this_thread::yield();
    }
  };

  std::vector<std::thread> threads;
  std::thread observer(reader);
  for (int id = 0; id < kWriters; ++id) threads.emplace_back(writer, id);
  for (std::thread& t : threads) t.join();
  writers_done = true;
  observer.join();

  EXPECT_EQ(failed_adds.load(), 0);
  EXPECT_EQ(out_of_range.load(), 0);
  EXPECT_EQ(duplicates.load(), 0);
  EXPECT_EQ(corrupted.load(), 0);
  EXPECT_EQ(failed_removes.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);

  // Every index from 1 to count is either held by exactly one writer, with that writer's
  // record, or free and on the removed-index stack exactly once.
  int64_t count = list->count.load();
  std::set<int64_t> in_use;
  for (int id = 0; id < kWriters; ++id) {
    for (int64_t index : held[id]) {
      EXPECT_TRUE(in_use.insert(index).second) << "index " << index << " held twice";
      auto* r = static_cast<record*>(rt::list_get(list, index));
      ASSERT_NE(r, nullptr) << index;
      EXPECT_EQ(r->writer, id + 1);
      EXPECT_EQ(r->index, index);
    }
  }
  std::set<int64_t> on_stack;
  int64_t top = list->free_top.load();
  for (int64_t k = 1; k <= top; ++k) {
    int64_t index = list->free_indexes[k];
    EXPECT_TRUE(on_stack.insert(index).second) << "index " << index << " freed twice";
    EXPECT_EQ(rt::list_get(list, index), nullptr) << index;
  }
  EXPECT_EQ(static_cast<int64_t>(in_use.size() + on_stack.size()), count);
  for (int64_t index = 1; index <= count; ++index) {
    EXPECT_NE(in_use.count(index) + on_stack.count(index), 0u) << "index " << index << " lost";
  }
  EXPECT_GT(count, 100) << "the writers should have grown the list several times";

  rt::list_delete(list);
}

}  // namespace
