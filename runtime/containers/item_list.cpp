// item_list: blocks of slots that never move, the index table, the removed-index stack and
// the two optional locks.
#include "runtime/containers/item_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/base/errors.h"

namespace rt {

namespace {

constexpr char kAddFailedText[] = "list_add: failed to allocate new buffer, structure size:";
constexpr size_t kPlaceholderBytes = 8;

// Allocation failures injected by item_list_fail_alloc: the countdown reaches the failing
// allocation at 1; a sticky failure stays at 1. Any thread.
std::atomic<int> fail_countdown{0};
std::atomic<bool> fail_sticky{false};

bool allocation_refused() {
  int n = fail_countdown.load(std::memory_order_relaxed);
  while (n > 0) {
    int next = (n == 1 && fail_sticky.load(std::memory_order_relaxed)) ? 1 : n - 1;
    if (fail_countdown.compare_exchange_weak(n, next, std::memory_order_relaxed)) return n == 1;
  }
  return false;
}

// Zero-filled memory for `count` items of `size` bytes, or null (also on overflow).
void* list_alloc(size_t count, size_t size) {
  if (allocation_refused()) return nullptr;
  return std::calloc(count, size);
}

void lock_delete(lock_ref* lock) {
  if (!lock) return;
  platform::os().destroy_mutex(lock->handle);
  std::free(lock);
}

// Trailers are read without a lock while another thread may write them, so they are accessed
// atomically. A record size that is not a multiple of 8 leaves trailers unaligned; such lists
// cannot be read atomically and must stay with one thread.
int64_t trailer_load(const uint8_t* trailer) {
  if (reinterpret_cast<uintptr_t>(trailer) % alignof(int64_t) == 0) {
    auto* word = const_cast<int64_t*>(reinterpret_cast<const int64_t*>(trailer));
    return std::atomic_ref<int64_t>(*word).load(std::memory_order_acquire);
  }
  int64_t value;
  std::memcpy(&value, trailer, sizeof value);
  return value;
}

void trailer_store(uint8_t* trailer, int64_t value) {
  if (reinterpret_cast<uintptr_t>(trailer) % alignof(int64_t) == 0) {
    std::atomic_ref<int64_t>(*reinterpret_cast<int64_t*>(trailer))
        .store(value, std::memory_order_release);
    return;
  }
  std::memcpy(trailer, &value, sizeof value);
}

void report_add_failure(const item_list* list) {
  alert_text(kAddFailedText);
  alert_number(static_cast<uint32_t>(list->stride));
}

// Makes a new block of 2 * block_capacity + 1 usable slots the current one. False when it
// cannot be had (the block table is full, the size overflows, or memory ran out).
bool grow_block(item_list* list) {
  if (list->block_count >= static_cast<uint64_t>(kListBlockTableSize)) return false;
  int64_t capacity = 2 * list->block_capacity + 1;
  auto* block = static_cast<uint8_t*>(
      list_alloc(static_cast<size_t>(capacity) + 1, static_cast<size_t>(list->stride)));
  if (!block) return false;
  list->block_table[list->block_count++] = block;
  list->block = block;
  list->block_capacity = capacity;
  list->block_used = 0;
  return true;
}

// Replaces the index table by one of 2 * index_capacity + 1 usable entries. False when memory
// ran out (the list is unchanged).
//
// Replaced tables are never freed while the list exists: list_get takes no lock, and a reader
// that fetched a table may be held up across any number of growths, so freeing even a table
// two growths old could pull memory from under it. Each table's unused entry 0 points at the
// table it replaced; list_delete walks that chain. All old tables together are smaller than
// the current one.
bool grow_index_table(item_list* list) {
  int64_t capacity = 2 * list->index_capacity + 1;
  auto* table = static_cast<uint8_t**>(
      list_alloc(static_cast<size_t>(capacity) + 1, sizeof(uint8_t*)));
  if (!table) return false;
  uint8_t** current = list->index_table.load(std::memory_order_relaxed);
  std::memcpy(table, current, (static_cast<size_t>(list->index_capacity) + 1) * sizeof(uint8_t*));
  table[0] = reinterpret_cast<uint8_t*>(current);
  list->index_table_previous = current;
  list->index_table.store(table, std::memory_order_release);
  list->index_capacity = capacity;
  return true;
}

// Grows the removed-index stack the same way. Unlike the index table it is touched only under
// free_lock, so the array two growths old can go. Caller holds free_lock.
bool grow_free_indexes(item_list* list) {
  int64_t capacity = 2 * list->free_capacity + 1;
  auto* stack = static_cast<int64_t*>(
      list_alloc(static_cast<size_t>(capacity) + 1, sizeof(int64_t)));
  if (!stack) return false;
  int64_t top = list->free_top.load(std::memory_order_relaxed);
  std::memcpy(stack, list->free_indexes, (static_cast<size_t>(top) + 1) * sizeof(int64_t));
  std::free(list->free_indexes_previous);
  list->free_indexes_previous = list->free_indexes;
  list->free_indexes = stack;
  list->free_capacity = capacity;
  return true;
}

// The slot of an index in 1..count, or null outside that range. Takes no lock.
uint8_t* slot_of(const item_list* list, int64_t index) {
  if (index < 1 || index > list->count.load(std::memory_order_acquire)) return nullptr;
  return list->index_table.load(std::memory_order_acquire)[index];
}

}  // namespace

item_list* list_new(uint64_t record_size) {
  void* memory = list_alloc(1, sizeof(item_list));
  if (!memory) return nullptr;
  auto* list = new (memory) item_list();
  auto* placeholder = static_cast<uint8_t*>(list_alloc(1, kPlaceholderBytes));
  auto* free_indexes = static_cast<int64_t*>(list_alloc(1, sizeof(int64_t)));
  auto* index_table = static_cast<uint8_t**>(list_alloc(1, sizeof(uint8_t*)));
  if (!placeholder || !free_indexes || !index_table) {
    std::free(placeholder);
    std::free(free_indexes);
    std::free(index_table);
    list->~item_list();
    std::free(memory);
    return nullptr;
  }
  list->record_size = record_size;
  list->stride = static_cast<int64_t>(record_size) + 8;
  list->block = placeholder;
  list->block_table[0] = placeholder;
  list->block_count = 1;
  list->free_indexes = free_indexes;
  list->index_table.store(index_table, std::memory_order_relaxed);
  return list;
}

item_list* list_new_locked(uint64_t record_size) {
  item_list* list = list_new(record_size);
  if (!list) return nullptr;
  list->add_lock = lock_new();
  list->free_lock = lock_new();
  if (!list->add_lock || !list->free_lock) {
    list_delete(list);
    return nullptr;
  }
  return list;
}

void list_delete(item_list* list) {
  if (!list) return;
  for (uint64_t i = 0; i < list->block_count; ++i) std::free(list->block_table[i]);
  std::free(list->free_indexes);
  std::free(list->free_indexes_previous);
  uint8_t** table = list->index_table.load(std::memory_order_relaxed);
  while (table) {
    auto** replaced = reinterpret_cast<uint8_t**>(table[0]);
    std::free(table);
    table = replaced;
  }
  lock_delete(list->add_lock);
  lock_delete(list->free_lock);
  list->~item_list();
  std::free(list);
}

int64_t list_add(item_list* list) {
  lock_acquire(list->add_lock);
  int64_t index;
  // Only list_add, which holds add_lock, lowers free_top, so a positive value read here stays
  // positive until free_lock is held.
  if (list->free_top.load(std::memory_order_acquire) > 0) {
    lock_acquire(list->free_lock);
    int64_t top = list->free_top.load(std::memory_order_relaxed);
    index = list->free_indexes[top];
    list->free_top.store(top - 1, std::memory_order_relaxed);
    uint8_t* slot = list->index_table.load(std::memory_order_relaxed)[index];
    std::memset(slot, 0, list->record_size);
    trailer_store(slot + list->record_size, index);
    lock_release(list->free_lock);
  } else {
    if (list->block_used >= list->block_capacity && !grow_block(list)) {
      report_add_failure(list);
      lock_release(list->add_lock);
      return 0;
    }
    index = list->count.load(std::memory_order_relaxed) + 1;
    if (index > list->index_capacity && !grow_index_table(list)) {
      report_add_failure(list);
      lock_release(list->add_lock);
      return 0;
    }
    ++list->block_used;
    uint8_t* slot = list->block + list->stride * list->block_used;  // slot 0 stays unused
    trailer_store(slot + list->record_size, index);
    list->index_table.load(std::memory_order_relaxed)[index] = slot;
    // Published last, so a reader that sees the new count also sees its table entry.
    list->count.store(index, std::memory_order_release);
  }
  lock_release(list->add_lock);
  return index;
}

int32_t list_remove(item_list* list, int64_t index) {
  lock_acquire(list->free_lock);
  uint8_t* slot = slot_of(list, index);
  if (!slot || trailer_load(slot + list->record_size) == kTrailerFree) {
    lock_release(list->free_lock);
    return 0;
  }
  int64_t top = list->free_top.load(std::memory_order_relaxed);
  if (top >= list->free_capacity && !grow_free_indexes(list)) {
    // Without room on the stack the index cannot be reused; the record is freed anyway, so
    // callers never see a removal fail for lack of memory.
    trailer_store(slot + list->record_size, kTrailerFree);
    lock_release(list->free_lock);
    return -1;
  }
  list->free_indexes[top + 1] = index;
  trailer_store(slot + list->record_size, kTrailerFree);
  list->free_top.store(top + 1, std::memory_order_release);
  lock_release(list->free_lock);
  return -1;
}

void* list_get(const item_list* list, int64_t index) {
  uint8_t* slot = slot_of(list, index);
  if (!slot || trailer_load(slot + list->record_size) == kTrailerFree) return nullptr;
  return slot;
}

int64_t list_index_of(const item_list* list, const void* record) {
  return trailer_load(static_cast<const uint8_t*>(record) + list->record_size);
}

lock_ref* lock_new() {
  const platform::mutex_handle handle = platform::os().create_mutex();
  if (!handle) return nullptr;
  auto* lock = static_cast<lock_ref*>(std::malloc(sizeof(lock_ref)));
  if (!lock) {
    platform::os().destroy_mutex(handle);
    return nullptr;
  }
  lock->handle = handle;
  return lock;
}

void lock_acquire(lock_ref* lock) {
  if (lock) platform::os().wait_mutex(lock->handle);
}

void lock_release(lock_ref* lock) {
  if (lock) platform::os().release_mutex(lock->handle);
}

void item_list_fail_alloc(int nth, bool from_then_on) {
  fail_sticky.store(from_then_on, std::memory_order_relaxed);
  fail_countdown.store(nth > 0 ? nth : 0, std::memory_order_relaxed);
}

}  // namespace rt
