// item_list: fixed-size records addressed by small 1-based indexes, with stable addresses,
// index reuse and optional locks for lists shared between threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace rt {

// A lock reference: a heap cell holding one unnamed mutex. A null reference means "no lock";
// every lock operation then does nothing.
struct lock_ref {
  platform::mutex_handle handle;
};

constexpr int kListBlockTableSize = 63;  // blocks a list can ever hold (capacities 2^k - 1)
constexpr int64_t kTrailerFree = 0;      // trailer value of a slot whose record is free

// A slot is the caller's record (record_size bytes) followed by an 8-byte trailer holding the
// slot's index while the record is in use and kTrailerFree while it is not.
//
// Threads: on a locked list, list_add runs under add_lock and the removed-index stack is
// touched only under free_lock. list_get and list_index_of take no lock, so the fields they
// read while a writer may run (count, index_table, the trailers) are atomic; free_top is
// atomic because list_add tests it before it takes free_lock. An unlocked list belongs to one
// thread.
struct item_list {
  uint64_t record_size;                 // size of the caller's record
  int64_t stride;                       // record_size + 8 (the trailer)
  uint8_t* block;                       // block that new slots are taken from
  int64_t block_used;                   // slots handed out from block
  int64_t block_capacity;               // usable slots of block; its slot 0 is never used
  int64_t* free_indexes;                // removed indexes in entries 1..free_top
  int64_t* free_indexes_previous;       // array replaced by the last growth, freed at the next
  std::atomic<int64_t> free_top;        // removed indexes on the stack
  int64_t free_capacity;                // highest usable entry of free_indexes
  uint8_t* block_table[kListBlockTableSize];  // every block, in order; 0 is the placeholder
  uint64_t block_count;                 // used entries of block_table
  std::atomic<uint8_t**> index_table;   // entry i -> slot of index i; entry 0 -> replaced table
  uint8_t** index_table_previous;       // table replaced by the last growth (kept, see .cpp)
  std::atomic<int64_t> count;           // highest index ever handed out
  int64_t index_capacity;               // highest usable entry of index_table
  lock_ref* add_lock;                   // serialises list_add; null on an unlocked list
  lock_ref* free_lock;                  // guards the removed-index stack; null when unlocked
};

static_assert(sizeof(std::atomic<int64_t>) == sizeof(int64_t) &&
                  std::atomic<int64_t>::is_always_lock_free,
              "atomic header fields must keep the plain field's width");
static_assert(sizeof(std::atomic<uint8_t**>) == sizeof(uint8_t**) &&
                  std::atomic<uint8_t**>::is_always_lock_free,
              "atomic header fields must keep the plain field's width");

// A new empty list without locks for records of `record_size` bytes. Null when memory for the
// header or its first arrays cannot be had. Any thread; the caller owns the list.
item_list* list_new(uint64_t record_size);

// As list_new, with an add_lock and a free_lock. Null when memory or a mutex cannot be had: a
// list meant to be shared is never handed out without its locks.
item_list* list_new_locked(uint64_t record_size);

// Releases every block, table and lock of `list` (null does nothing). No record address of
// the list may be used afterwards, and no thread may be inside an operation on it.
void list_delete(item_list* list);

// Adds a zero-filled record and returns its index (>= 1). The most recently removed index is
// reused first; otherwise the index is count + 1. When a new block or a larger index table
// cannot be had, shows the "Alert" boxes "list_add: failed to allocate new buffer, structure
// size:" and the stride, hands out no index and returns 0; the list stays usable. Any thread
// on a locked list.
int64_t list_add(item_list* list);

// Frees the record of `index`: -1 when it was in use and is now free, 0 when the index is out
// of range or already free. The record's bytes stay as they are until the index is reused.
// Should the removed-index stack be unable to grow, the record is still freed but its index
// is retired (never handed out again). Any thread on a locked list.
int32_t list_remove(item_list* list, int64_t index);

// The record of `index`, or null when the index is out of range or its record is free. Takes
// no lock; the address stays valid while the index is in use.
void* list_get(const item_list* list, int64_t index);

// The index of `record` (a pointer obtained from list_get), or 0 when it is free. Takes no
// lock.
int64_t list_index_of(const item_list* list, const void* record);

// A new unnamed, unowned mutex in a heap cell; null when no mutex can be made.
lock_ref* lock_new();
// Waits without a time limit until the calling thread owns the lock; null does nothing.
void lock_acquire(lock_ref* lock);
// Gives up one ownership of the lock; null does nothing.
void lock_release(lock_ref* lock);

// Test hook: the nth allocation the lists make from now on (1 = the next) fails as if memory
// had run out; with `from_then_on` every later one fails too. nth <= 0 ends the failures.
// Allocations are the header and first arrays of list_new, each new block, each larger index
// table and each larger removed-index stack. Any thread.
void item_list_fail_alloc(int nth, bool from_then_on = false);

}  // namespace rt
