// String storage: the descriptor pool, string_space, the low string area, temporaries and
// var_area. Used by one thread at a time (start-up, then program_thread); no locking.
#include <cstdlib>
#include <cstring>

#include "runtime/base/emulated_memory.h"
#include "runtime/base/errors.h"
#include "runtime/strings/strings.h"

namespace rt {

// Heap buffer made by string_storage_init and moved by realloc when string_space_compact grows it,
// so any string's `data` pointer into it can change across a compaction.
string_area string_space{};
// Lies inside emulated_memory; `size` shrinks by 4 for every permanent string, whose slot is
// carved from the top of the area.
string_area low_string_area{};
// Entries are appended in allocation order, which is also address order within the area; both
// compactions slide strings downward by walking the list in that order.
string_list string_space_list{};
string_list low_string_list{};
// Freed entries become kFreeMarker in place, and count drops only past trailing markers, so a mark
// taken by temp_mark stays a valid position.
string_list temp_string_list{};
var_area_state var_area{};
// Made by strings_create_constants; string_storage_init sets them back to null because it frees
// the descriptors they point at.
rt_string* str_const_empty = nullptr;
rt_string* str_const_space = nullptr;
descriptor_pool_state descriptor_pool{};

namespace {

// list_init allocates capacity + 1 entries, so a fresh list holds 65,536 entries.
constexpr uint32_t kListStartCapacity = 65535;  // highest usable index: 65,536 entries
constexpr uint32_t kLowAreaSize = 65536;
// The top 8 bytes of the 64 KiB window are zeroed and left out of `size`, so the first permanent
// slot lands at offset 65,528 - 4 = 65,524.
constexpr uint32_t kLowAreaTopReserve = 8;

// Critical numbers of exhausted string storage.
constexpr int kErrVarArea = 504;
constexpr int kErrDescriptors = 508;
constexpr int kErrLowList = 509;
constexpr int kErrSpaceList = 510;
constexpr int kErrTempList = 511;
constexpr int kErrStringSpace = 512;
constexpr int kErrLowAreaFull = 513;
constexpr int kErrLowSlots = 514;

// Descriptor blocks are chained through a header so that string_storage_init can drop them.
struct descriptor_block {
  // Older block; string_storage_init follows this chain to free every block.
  descriptor_block* previous;
  rt_string slots[kDescriptorBlock];
};
// Head of the chain; descriptor_pool.block points at this block's slots.
descriptor_block* newest_block = nullptr;

// var_area blocks carry the same kind of chain in a 16-byte header ahead of `base`.
struct var_block_header {
  var_block_header* previous;
  uint64_t unused;  // keeps the storage behind the header 16-byte aligned
};
var_block_header* newest_var_block = nullptr;

// raise_error ends the process for every number used here; the abort only guards against a
// raise_error that returned.
[[noreturn]] void storage_exhausted(int number) {
  raise_error(number);
  std::abort();
}

// Zero-filled allocation; on failure the critical error `error` ends the run instead of returning
// null.
void* checked_calloc(size_t count, size_t size, int error) {
  void* p = std::calloc(count, size);
  if (!p) storage_exhausted(error);
  return p;
}

// Any earlier array is freed first, so the list's old entries are dropped; on the first call
// `entries` is null, which free ignores.
void list_init(string_list& list, int error) {
  std::free(list.entries);
  list.capacity = kListStartCapacity;
  list.count = 0;
  list.entries = static_cast<rt_string**>(
      checked_calloc(list.capacity + size_t{1}, sizeof(rt_string*), error));
}

// Older blocks stay allocated, because their descriptors may still be in use or waiting on the
// released stack.
void descriptor_block_add() {
  auto* block =
      static_cast<descriptor_block*>(checked_calloc(1, sizeof(descriptor_block), kErrDescriptors));
  block->previous = newest_block;
  newest_block = block;
  descriptor_pool.block = block->slots;
  descriptor_pool.next_slot = 0;
  ++descriptor_pool.blocks;
}

// Both tests are needed because a descriptor that was never listed keeps list_index 0. For
// example, one from str_from_text is reported as listed only if entries[0] is that very
// descriptor.
bool listed(const string_list& list, const rt_string* s) {
  return s->list_index < list.count && list.entries[s->list_index] == s;
}

// count > capacity means all capacity + 1 entries are taken. Compaction then either frees markers,
// leaving count below half the capacity, or doubles the array.
void list_append(string_list& list, rt_string* s) {
  if (list.count > list.capacity) string_list_compact(list);
  list.entries[list.count] = s;
  s->list_index = list.count;
  ++list.count;
}

// Pointers handed out by var_alloc become invalid with their blocks.
void var_blocks_free() {
  while (newest_var_block) {
    var_block_header* previous = newest_var_block->previous;
    std::free(newest_var_block);
    newest_var_block = previous;
  }
}

// A zero-filled var_area block of `size` bytes; null when the heap gives none.
uint8_t* var_block_new(uint64_t size) {
  // Header and storage come from one zeroed allocation; the caller gets the byte just past the
  // 16-byte header.
  auto* header = static_cast<var_block_header*>(std::calloc(1, sizeof(var_block_header) + size));
  if (!header) return nullptr;
  header->previous = newest_var_block;
  newest_var_block = header;
  return reinterpret_cast<uint8_t*>(header + 1);
}

}  // namespace

// ---- Start-up.

void string_storage_init() {
  // Freeing every block invalidates every rt_string made before this call.
  while (newest_block) {
    descriptor_block* previous = newest_block->previous;
    std::free(newest_block);
    newest_block = previous;
  }
  std::free(descriptor_pool.released);
  descriptor_pool = {};
  descriptor_block_add();
  // The released stack starts with room for one block's worth of descriptors and doubles from
  // there.
  descriptor_pool.released_capacity = kDescriptorBlock;
  descriptor_pool.released = static_cast<rt_string**>(
      checked_calloc(descriptor_pool.released_capacity, sizeof(rt_string*), kErrDescriptors));

  list_init(string_space_list, kErrSpaceList);
  list_init(low_string_list, kErrLowList);
  list_init(temp_string_list, kErrTempList);
  temp_string_list.count = 1;  // slot 0 stays null, so no mark ever reaches below it

  // The old buffer is freed and its bytes dropped; the new one is 1 MiB of zeros with nothing
  // used.
  std::free(string_space.base);
  string_space.size = kStringSpaceStart;
  string_space.used = 0;
  string_space.base = static_cast<uint8_t*>(checked_calloc(string_space.size, 1, kErrStringSpace));

  str_const_empty = nullptr;
  str_const_space = nullptr;
}

// Every earlier block is freed first, so earlier var_alloc results must no longer be in use.
void var_area_init(uint64_t block_size) {
  var_blocks_free();
  var_area.block_size = block_size;
  var_area.base = var_block_new(block_size);
  if (!var_area.base) storage_exhausted(kErrVarArea);
  var_area.current = var_area.base;
  var_area.end = var_area.base + block_size;
}

void low_string_area_init() {
  // emulated_memory_clear is called only while emulated_memory is null; otherwise the area is laid
  // over the memory's current contents.
  if (!emulated_memory) emulated_memory_clear();
  low_string_area.base = emulated_memory + kLowStringAreaOffset;
  // 65,536 - 8 = 65,528 bytes; starting `used` at 256 keeps offsets 0-255 free of string bytes.
  low_string_area.size = kLowAreaSize - kLowAreaTopReserve;
  low_string_area.used = kLowAreaReserved;
  std::memset(low_string_area.base + low_string_area.size, 0, kLowAreaTopReserve);
  low_string_list.count = 0;  // strings of an earlier area are gone with it
}

void strings_create_constants() {
  // Needs string_storage_init and low_string_area_init first, since str_new_low uses the pool,
  // low_string_list and the area. Both strings are permanent, so each gets a 4-byte slot.
  str_const_empty = str_new_low(0, false);
  str_const_space = str_new_low(1, false);
  // The slot holds only length and offset, so setting the byte after low_slot_write leaves it
  // correct.
  str_const_space->data[0] = ' ';
}

// ---- Descriptors.

rt_string* descriptor_new() {
  // Released descriptors are reused last-in first-out and zeroed; fresh block slots are already
  // zero from calloc.
  if (descriptor_pool.released_count > 0) {
    rt_string* s = descriptor_pool.released[--descriptor_pool.released_count];
    *s = rt_string{};
    return s;
  }
  if (descriptor_pool.next_slot == kDescriptorBlock) descriptor_block_add();
  return &descriptor_pool.block[descriptor_pool.next_slot++];
}

void descriptor_release(rt_string* s) {
  // The stack doubles when full, for example from 65,536 to 131,072 entries; a capacity past
  // UINT32_MAX counts as exhaustion.
  if (descriptor_pool.released_count == descriptor_pool.released_capacity) {
    const uint64_t capacity = uint64_t{descriptor_pool.released_capacity} * 2;
    void* grown = capacity > UINT32_MAX
                      ? nullptr
                      : std::realloc(descriptor_pool.released, capacity * sizeof(rt_string*));
    if (!grown) storage_exhausted(kErrDescriptors);
    descriptor_pool.released = static_cast<rt_string**>(grown);
    descriptor_pool.released_capacity = static_cast<uint32_t>(capacity);
  }
  descriptor_pool.released[descriptor_pool.released_count++] = s;
}

uint64_t descriptors_in_use() {
  if (descriptor_pool.blocks == 0) return 0;
  // Example: 2 blocks, next_slot 10 and 3 released give 65,536 + 10 - 3 = 65,543.
  return uint64_t{descriptor_pool.blocks - 1} * kDescriptorBlock + descriptor_pool.next_slot -
         descriptor_pool.released_count;
}

// ---- Lists.

void string_list_compact(string_list& list) {
  // Live entries keep their order and get their new list_index. The list grows when still at least
  // half full: capacity 65,535 with 40,000 kept gives 80,000 ≥ 65,535, so capacity becomes
  // 131,070.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    rt_string* s = list.entries[i];
    if (s == kFreeMarker) continue;
    list.entries[kept] = s;
    s->list_index = kept;
    ++kept;
  }
  list.count = kept;
  if (uint64_t{list.count} * 2 < list.capacity) return;
  // Only the two area lists come here; temp_string_list grows in temp_register.
  const int error = &list == &low_string_list ? kErrLowList : kErrSpaceList;
  const uint64_t capacity = uint64_t{list.capacity} * 2;
  // `>=` because the capacity + 1 entries must still be countable in 32 bits.
  void* grown = capacity >= UINT32_MAX
                    ? nullptr
                    : std::realloc(list.entries, (capacity + 1) * sizeof(rt_string*));
  if (!grown) storage_exhausted(error);
  list.entries = static_cast<rt_string**>(grown);
  list.capacity = static_cast<uint32_t>(capacity);
}

void temp_register(rt_string* s) {
  string_list& temps = temp_string_list;
  // The temporary list is never compacted, only doubled. The memset zeroes exactly the new
  // entries, from capacity + 1 through 2 x capacity, so str_release_temps finds null there.
  if (temps.count > temps.capacity) {
    const uint64_t capacity = uint64_t{temps.capacity} * 2;
    void* grown = capacity >= UINT32_MAX
                      ? nullptr
                      : std::realloc(temps.entries, (capacity + 1) * sizeof(rt_string*));
    if (!grown) storage_exhausted(kErrTempList);
    temps.entries = static_cast<rt_string**>(grown);
    std::memset(temps.entries + temps.capacity + 1, 0,
                (capacity - temps.capacity) * sizeof(rt_string*));
    temps.capacity = static_cast<uint32_t>(capacity);
  }
  temps.entries[temps.count] = s;
  s->temp_index = temps.count;
  // Read-only literals from str_from_text get this flag too.
  s->temporary = 1;
  ++temps.count;
}

// ---- string_space.

void string_space_compact(uint64_t need) {
  string_area& area = string_space;
  const string_list& list = string_space_list;
  if (list.count > 0) {
    uint8_t* end = area.base;
    // A string within 32 bytes of its predecessor's end stays put. With `end` at 100, a string at
    // 140 moves to 100 (140 > 132), while one at 130 stays.
    for (uint32_t i = 0; i < list.count; ++i) {
      rt_string* s = list.entries[i];
      if (s == kFreeMarker) continue;
      if (s->data > end + kStringSlack) {
        if (s->len > 0) std::memmove(end, s->data, static_cast<size_t>(s->len));
        s->data = end;
      }
      end = s->data + s->len;
    }
    // `used` is the end of the last live string, with no slack behind it.
    area.used = static_cast<uint64_t>(end - area.base);
  }
  // Example: size 1,048,576, used 400,000 and need 100 give 800,132 < 1,048,576, so the buffer
  // does not grow.
  if (need + 2 * area.used + kStringSlack < area.size) return;

  // Grow. Positions are carried over as offsets, since realloc may move the buffer.
  const uint64_t size = need + 2 * area.size;
  const uintptr_t old_base = reinterpret_cast<uintptr_t>(area.base);
  auto* base = static_cast<uint8_t*>(std::realloc(area.base, size));
  if (!base) storage_exhausted(kErrStringSpace);
  for (uint32_t i = 0; i < list.count; ++i) {
    rt_string* s = list.entries[i];
    if (s == kFreeMarker) continue;
    s->data = base + (reinterpret_cast<uintptr_t>(s->data) - old_base);
  }
  area.base = base;
  area.size = size;
}

rt_string* str_new(uint32_t length, bool temporary) {
  string_area& area = string_space;
  // A new string takes length + 32 bytes. Compaction either leaves that much room or grows the
  // buffer past it.
  if (area.used + length + kStringSlack > area.size) {
    string_space_compact(uint64_t{length} + kStringSlack);
  }
  rt_string* s = descriptor_new();
  s->len = static_cast<int32_t>(length);
  // Taken after any compaction, since area.base may have moved.
  s->data = area.base + area.used;
  area.used += uint64_t{length} + kStringSlack;
  list_append(string_space_list, s);
  if (temporary) temp_register(s);
  return s;
}

// ---- The low string area.

void low_slot_write(const rt_string* s) {
  // Both values are cut to 16 bits; offsets fit because the area lies within 64 KiB.
  const auto length = static_cast<uint16_t>(s->len);
  const auto offset = static_cast<uint16_t>(s->data - low_string_area.base);
  uint8_t* slot = s->low_descriptor;
  // Little-endian. Example: length 5 at offset 300 writes 05 00 2C 01.
  slot[0] = static_cast<uint8_t>(length);
  slot[1] = static_cast<uint8_t>(length >> 8);
  slot[2] = static_cast<uint8_t>(offset);
  slot[3] = static_cast<uint8_t>(offset >> 8);
}

// No slack is kept; live strings are packed from offset 256. Bytes of freed low strings come back
// only here.
void low_area_compact(uint64_t need) {
  string_area& area = low_string_area;
  const string_list& list = low_string_list;
  uint8_t* end = area.base + kLowAreaReserved;
  area.used = kLowAreaReserved;
  for (uint32_t i = 0; i < list.count; ++i) {
    rt_string* s = list.entries[i];
    if (s == kFreeMarker) continue;
    if (s->data != end) {
      if (s->len > 0) std::memmove(end, s->data, static_cast<size_t>(s->len));
      s->data = end;
      // Only permanent strings have a slot; for temporaries low_descriptor stays null.
      if (s->low_descriptor) low_slot_write(s);
    }
    end += s->len;
    area.used += static_cast<uint64_t>(s->len);
  }
  // `size` already excludes the slots carved from the top, so the strings can never run into them.
  if (area.used + need > area.size) storage_exhausted(kErrLowAreaFull);
}

rt_string* str_new_low(uint32_t length, bool temporary) {
  string_area& area = low_string_area;
  // Unlike string_space, the low area never grows; compaction is the only way to make room.
  if (area.used + length > area.size) low_area_compact(length);
  rt_string* s = descriptor_new();
  if (area.used + length > area.size) low_area_compact(length);
  s->data = area.base + area.used;
  s->len = static_cast<int32_t>(length);
  area.used += length;
  // in_low_area tells str_free which list to look in.
  s->in_low_area = 1;
  list_append(low_string_list, s);
  // Temporary low strings get no slot and take nothing from the top of the area.
  if (temporary) {
    temp_register(s);
    return s;
  }
  // The slot is cut from the top of the area. The first permanent string's slot lands at 65,524,
  // and its offset fits the 16-bit field.
  if (area.size < area.used + kLowSlotSize) storage_exhausted(kErrLowSlots);
  area.size -= kLowSlotSize;
  s->low_descriptor = area.base + area.size;
  s->low_descriptor_offset = static_cast<uint16_t>(area.size);
  low_slot_write(s);
  return s;
}

// ---- Literals, freeing and temporaries.

rt_string* str_from_text(const void* bytes, int32_t length) {
  // The bytes are not copied; `data` points at the caller's storage. The string is never listed,
  // so str_free only drops its temporary entry and descriptor.
  rt_string* s = descriptor_new();
  s->data = static_cast<uint8_t*>(const_cast<void*>(bytes));
  s->len = length < 0 ? 0 : length;
  s->read_only = 1;
  temp_register(s);
  return s;
}

rt_string* str_from_cstr(const char* text) {
  // A null text gives a zero-length string whose data is null.
  return str_from_text(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

void str_free(rt_string* s) {
  if (!s) return;
  // Record-buffer bindings belong to random-access files, which this runtime does not have.
  s->field_binding = nullptr;

  string_list& temps = temp_string_list;
  const uint32_t slot = s->temp_index;
  // Slot 0 means not registered. The bounds and identity checks skip a stale temp_index left on a
  // descriptor.
  if (slot != 0 && slot <= temps.capacity && temps.entries[slot] == s) {
    temps.entries[slot] = kFreeMarker;
    while (temps.count > 1 && temps.entries[temps.count - 1] == kFreeMarker) --temps.count;
  }

  // Bytes are given back by dropping the list entry. Fixed and read-only strings whose bytes
  // lie outside the areas are never listed; a fixed string made inside an area is, and its
  // entry must go too, or the list would keep pointing at a recycled descriptor.
  if (s->in_low_area) {
    string_list& list = low_string_list;
    if (listed(list, s)) {
      list.entries[s->list_index] = kFreeMarker;
      // Only one trailing marker is trimmed and `used` is not lowered; the bytes return at the
      // next low_area_compact.
      if (s->list_index == list.count - 1) --list.count;
    }
  } else if (listed(string_space_list, s)) {
    string_list& list = string_space_list;
    list.entries[s->list_index] = kFreeMarker;
    while (list.count > 0 && list.entries[list.count - 1] == kFreeMarker) --list.count;
    if (list.count > 0) {
      const rt_string* last = list.entries[list.count - 1];
      // `used` drops back to the last live string's end plus slack, so the freed tail is reused at
      // once. Example: last string at offset 1,000, length 10, gives 1,042.
      const uint64_t end =
          static_cast<uint64_t>(last->data - string_space.base) + last->len + kStringSlack;
      // Capped at size, so `used` never points past the buffer.
      string_space.used = end < string_space.size ? end : string_space.size;
    } else {
      string_space.used = 0;
    }
  }
  // s goes onto the released stack and may be handed out again by the next descriptor_new.
  descriptor_release(s);
}

int32_t str_release_temps(uint32_t mark, int32_t value) {
  string_list& temps = temp_string_list;
  if (mark < 1) mark = 1;  // slot 0 is never a temporary
  // Entries are popped from the top; null entries come from zeroed room that was never filled.
  while (temps.count > mark) {
    --temps.count;
    rt_string* s = temps.entries[temps.count];
    // count is lowered before str_free, so str_free's own trim of trailing markers starts below
    // this slot.
    if (s != kFreeMarker && s != nullptr) str_free(s);
  }
  return value;
}

// ---- Variable storage.

void* var_alloc(uint32_t size) {
  // Rounds up to a multiple of 8, for example 13 to 16.
  const uint64_t rounded = (uint64_t{size} + 7) & ~uint64_t{7};
  // The test is strict, so a request that exactly fills the rest also opens a new block.
  if (static_cast<uint64_t>(var_area.end - var_area.current) > rounded) {
    void* p = var_area.current;
    var_area.current += rounded;
    return p;
  }
  // Example: block_size 4,096 and a 16-byte request give 8,208 bytes. The old block's remainder is
  // abandoned but stays allocated until var_area_init.
  const uint64_t block_size = rounded + 2 * var_area.block_size;
  uint8_t* base = var_block_new(block_size);
  if (!base) storage_exhausted(kErrVarArea);
  var_area.block_size = block_size;
  var_area.base = base;
  var_area.current = base + rounded;
  var_area.end = base + block_size;
  return base;
}

}  // namespace rt
