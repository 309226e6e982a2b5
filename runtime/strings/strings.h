// rt_string: the runtime's counted byte strings. Descriptors come from a recycling pool,
// bytes live in string_space (bump-allocated with 32 bytes of slack per new string), in the
// low string area inside emulated_memory, or in outside storage (literals). Temporaries are
// registered in temp_string_list and released in bulk at each statement's end.
//
// Used by one thread at a time: start-up, then program_thread only. No locking.
#pragma once

#include <cstdint>

namespace rt {

struct rt_string {
  uint8_t* data;                   // first byte; not zero-terminated, any byte value allowed
  int32_t len;                     // length in bytes
  uint8_t in_low_area;             // 1: bytes lie in low_string_area
  uint8_t* low_descriptor;         // permanent low-area string: its 4-byte slot, else null
  uint16_t low_descriptor_offset;  // offset of that slot from the low area's base
  uint32_t list_index;             // position in string_space_list (or low_string_list)
  uint8_t temporary;               // created as a temporary
  uint32_t temp_index;             // slot in temp_string_list; 0: not registered
  uint8_t fixed;                   // fixed length: assignment pads or cuts, never reallocates
  uint8_t read_only;               // bytes are a literal or outside storage: never moved or freed
  void* field_binding;             // binding into a random-access record buffer; always null here
};

// Marks a free entry in the area lists and in temp_string_list.
inline rt_string* const kFreeMarker = reinterpret_cast<rt_string*>(~uintptr_t{0});

// A byte area strings are bump-allocated in.
struct string_area {
  uint8_t* base;
  uint64_t size;
  uint64_t used;  // offset at which the next string goes
};

// An array of descriptor references; `capacity` is the highest usable index, so the array
// holds capacity + 1 entries.
struct string_list {
  rt_string** entries;
  uint32_t count;
  uint32_t capacity;
};

extern string_area string_space;
extern string_area low_string_area;
extern string_list string_space_list;
extern string_list low_string_list;
extern string_list temp_string_list;

// Storage for the variables of main_routine; never freed individually.
struct var_area_state {
  uint8_t* base;
  uint8_t* current;
  uint8_t* end;
  uint64_t block_size;
};
extern var_area_state var_area;

// The permanent low-area strings made at start-up: the empty string printed to end a line,
// and a one-space string.
extern rt_string* str_const_empty;
extern rt_string* str_const_space;

// ---- Start-up (each may be called again by tests to start from a clean state).
// The first descriptor block, the released stack, both area lists, temp_string_list and the
// 1 MiB string_space.
void string_storage_init();
// var_area's first block of `block_size` bytes.
void var_area_init(uint64_t block_size);
// low_string_area over emulated_memory (which must be cleared already): top 8 bytes set aside.
void low_string_area_init();
// str_const_empty and str_const_space.
void strings_create_constants();

// ---- Descriptors, creation and release.
rt_string* descriptor_new();
void descriptor_release(rt_string* s);
rt_string* str_new(uint32_t length, bool temporary);
rt_string* str_new_low(uint32_t length, bool temporary);
rt_string* str_from_text(const void* bytes, int32_t length);
rt_string* str_from_cstr(const char* text);
void str_free(rt_string* s);
// Frees every temporary registered at or above `mark`; returns `value` unchanged.
int32_t str_release_temps(uint32_t mark, int32_t value);
// The current temporary-string mark (the count of temp_string_list).
inline uint32_t temp_mark() { return temp_string_list.count; }
void* var_alloc(uint32_t size);

// ---- Operations. Temporary arguments are consumed (freed or returned); others never are.
rt_string* str_assign(rt_string* dest, rt_string* src);
rt_string* str_concat(rt_string* a, rt_string* b);
rt_string* str_left(rt_string* s, int32_t n);
rt_string* str_right(rt_string* s, int32_t n);
rt_string* str_mid(rt_string* s, int32_t start, int32_t length, bool length_given);
rt_string* str_ltrim(rt_string* s);
rt_string* str_rtrim(rt_string* s);
rt_string* str_ucase(rt_string* s);
// Truth values: -1 true, 0 false. Temporary operands stay registered.
int32_t str_equal(const rt_string* a, const rt_string* b);
int32_t str_not_equal(const rt_string* a, const rt_string* b);

// ---- Storage internals, shared by the operations and read by tests.

// The recycling pool descriptors come from. Blocks of kDescriptorBlock zero-filled
// descriptors are never returned while the run lasts; released descriptors wait on a stack.
constexpr uint32_t kDescriptorBlock = 65536;
struct descriptor_pool_state {
  rt_string* block;      // the block being handed out
  uint32_t next_slot;    // next unused slot of `block`
  uint32_t blocks;       // blocks obtained since string_storage_init
  rt_string** released;  // stack of released descriptors
  uint32_t released_count;
  uint32_t released_capacity;  // entries the stack can hold; doubles when full
};
extern descriptor_pool_state descriptor_pool;

// Descriptors handed out and not released: slots taken from blocks minus the released stack.
uint64_t descriptors_in_use();

constexpr uint32_t kStringSlack = 32;            // bytes left free behind each new string
constexpr uint64_t kStringSpaceStart = 1048576;  // string_space's first size
constexpr uint32_t kLowAreaReserved = 256;       // low-area offsets below this hold no strings
constexpr uint32_t kLowSlotSize = 4;             // 16-bit length, then 16-bit offset

// Closes the gaps of more than kStringSlack bytes between live strings of string_space; when
// need + 2 x used + 32 still reaches `size`, grows the buffer to need + 2 x size and moves
// every live string with it (critical error 512 when it cannot).
void string_space_compact(uint64_t need);
// Packs the live strings of low_string_area down to offset 256, rewriting their slots;
// critical error 513 when `need` more bytes still do not fit.
void low_area_compact(uint64_t need);
// Drops the free markers of `list` (string_space_list or low_string_list) and doubles its
// room when it stays at least half full (critical error 510 or 509).
void string_list_compact(string_list& list);
// Puts `s` in the next slot of temp_string_list, growing it when full (critical error 511).
void temp_register(rt_string* s);
// Writes a permanent low-area string's 4-byte slot from its current length and position.
void low_slot_write(const rt_string* s);

}  // namespace rt
