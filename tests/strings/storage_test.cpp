// String storage: descriptors, string_space placement, freeing, compaction and growth,
// temporaries, the low area and var_area.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "runtime/base/emulated_memory.h"
#include "runtime/strings/strings.h"
#include "tests/strings/strings_testing.h"
#include "tests/support/scripted.h"

namespace {

using namespace rt;
using strings_testing::offset;
using strings_testing::permanent;
using strings_testing::temp;
using strings_testing::text;
using strings_testing::variable;

class Storage : public ::testing::Test {
 protected:
  void SetUp() override { xytest::fresh_runtime(); }
};

TEST_F(Storage, EmptyStringTakesSlackAndAListEntry) {
  const uint64_t used = string_space.used;
  const uint32_t count = string_space_list.count;
  rt_string* s = str_new(0, false);
  EXPECT_EQ(s->len, 0);
  EXPECT_EQ(s->data, string_space.base + used);
  EXPECT_EQ(string_space.used, used + 32);
  ASSERT_EQ(string_space_list.count, count + 1);
  EXPECT_EQ(string_space_list.entries[count], s);
  EXPECT_EQ(s->list_index, count);
  EXPECT_EQ(s->temp_index, 0u);
  EXPECT_EQ(s->temporary, 0);
}

TEST_F(Storage, FreeingTheNewestTemporaryGivesEverythingBack) {
  struct Case {
    const char* name;
    int live_before;  // live variables made first
    uint64_t used_after;
  };
  const Case cases[] = {
      {"no string left", 0, 0},
      {"one 5-byte variable left", 1, 5 + 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xytest::fresh_runtime();
    for (int i = 0; i < c.live_before; ++i) variable("hello");
    const uint32_t list_count = string_space_list.count;
    const uint32_t temp_count = temp_string_list.count;
    const uint64_t in_use = descriptors_in_use();
    rt_string* t = str_new(100, true);
    EXPECT_EQ(t->temp_index, temp_count);
    EXPECT_EQ(temp_string_list.count, temp_count + 1);
    str_free(t);
    EXPECT_EQ(string_space_list.count, list_count);
    EXPECT_EQ(temp_string_list.count, temp_count);
    EXPECT_EQ(descriptors_in_use(), in_use);
    EXPECT_EQ(string_space.used, c.used_after);
  }
}

TEST_F(Storage, FreeingAMiddleStringLeavesAHole) {
  rt_string* a = variable("aaaa");
  rt_string* b = variable("bbbbbbbb");
  rt_string* c = variable("cc");
  str_free(b);
  EXPECT_EQ(string_space_list.entries[1], kFreeMarker);
  EXPECT_EQ(string_space_list.count, 3u);
  EXPECT_EQ(offset(c), 12);
  EXPECT_EQ(string_space.used, 12u + 2 + 32);  // behind the last live string, with slack
  EXPECT_EQ(text(a), "aaaa");
  EXPECT_EQ(text(c), "cc");
}

TEST_F(Storage, ReleaseTempsFreesDownToTheMarkAndPassesTheValue) {
  rt_string* keep = temp("below the mark");
  const uint32_t mark = temp_mark();
  const uint64_t in_use = descriptors_in_use();
  temp("one");
  str_from_cstr("two");
  rt_string* consumed = temp("three");
  str_free(consumed);  // a free slot inside the range
  temp("four");

  // A mark at or above the count frees nothing.
  const uint32_t count = temp_mark();
  EXPECT_EQ(str_release_temps(count, 7), 7);
  EXPECT_EQ(str_release_temps(count + 5, -1), -1);
  EXPECT_EQ(temp_mark(), count);
  EXPECT_EQ(descriptors_in_use(), in_use + 3);

  EXPECT_EQ(str_release_temps(mark, -1), -1);
  EXPECT_EQ(temp_mark(), mark);
  EXPECT_EQ(descriptors_in_use(), in_use);
  EXPECT_EQ(text(keep), "below the mark");
  EXPECT_EQ(temp_string_list.entries[keep->temp_index], keep);

  // Slot 0 is never handed out, even after releasing with a mark of 0.
  str_release_temps(0, 0);
  EXPECT_EQ(temp_mark(), 1u);
  EXPECT_EQ(temp_string_list.entries[0], nullptr);
  EXPECT_EQ(temp("x")->temp_index, 1u);
}

TEST_F(Storage, LiteralIsATemporaryOverTheCallersBytes) {
  static const char kBytes[] = "lit\0eral";
  const uint64_t used = string_space.used;
  const uint32_t list_count = string_space_list.count;
  const uint64_t in_use = descriptors_in_use();
  rt_string* s = str_from_text(kBytes, 8);
  EXPECT_EQ(s->data, reinterpret_cast<const uint8_t*>(kBytes));
  EXPECT_EQ(s->len, 8);
  EXPECT_EQ(s->read_only, 1);
  EXPECT_EQ(s->temporary, 1);
  EXPECT_NE(s->temp_index, 0u);
  EXPECT_EQ(string_space.used, used);

  str_free(s);
  EXPECT_EQ(std::string(kBytes, 8), std::string("lit\0eral", 8));
  EXPECT_EQ(descriptors_in_use(), in_use);
  EXPECT_EQ(temp_string_list.count, 1u);
  EXPECT_EQ(string_space_list.count, list_count);

  EXPECT_EQ(str_from_cstr("abc")->len, 3);
  EXPECT_EQ(str_from_cstr(nullptr)->len, 0);
}

// a (10 bytes), b (20 bytes, temporary), c (8 bytes), each made with 32 bytes of slack:
// a at 0, b at 42, c at 94. The row changes b, then compaction runs.
TEST_F(Storage, CompactionClosesOnlyGapsOfMoreThan32Bytes) {
  struct Case {
    const char* name;
    int change_b;  // 0 nothing, 1 drop b's first byte in place, 2 free b
    long b_after;  // -1: b is gone
    long c_after;
    uint64_t used_after;
  };
  const Case cases[] = {
      {"slack of exactly 32 stays", 0, 42, 94, 102},
      {"gap of 33 closes and the next follows", 1, 10, 29, 37},
      {"hole of a freed string closes", 2, -1, 10, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xytest::fresh_runtime();
    rt_string* a = permanent("0123456789");
    rt_string* b = temp("abcdefghijklmnopqrst");
    rt_string* s = permanent("ABCDEFGH");
    ASSERT_EQ(offset(b), 42);
    ASSERT_EQ(offset(s), 94);
    if (c.change_b == 1) {
      ASSERT_EQ(str_right(b, 19), b);
    }
    if (c.change_b == 2) str_free(b);
    string_space_compact(0);
    EXPECT_EQ(offset(a), 0);
    EXPECT_EQ(text(a), "0123456789");
    if (c.b_after >= 0) {
      EXPECT_EQ(offset(b), c.b_after);
      EXPECT_EQ(text(b), c.change_b == 1 ? "bcdefghijklmnopqrst" : "abcdefghijklmnopqrst");
    }
    EXPECT_EQ(offset(s), c.c_after);
    EXPECT_EQ(text(s), "ABCDEFGH");
    EXPECT_EQ(string_space.used, c.used_after);
    EXPECT_EQ(string_space.size, kStringSpaceStart);
  }
}

std::string pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 97);
  return s;
}

#ifdef _WIN32
// Reserves the address range from the first allocation boundary (64 KiB) behind `end`, when
// it is free, so that the buffer ending there cannot grow by more than the gap up to it and
// must move. Returns the reservation to undo, or null.
void* block_after(const uint8_t* end) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uintptr_t unit = info.dwAllocationGranularity;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(end) + unit - 1) & ~(unit - 1);
  // Taken already: it blocks growth just the same.
  return VirtualAlloc(reinterpret_cast<void*>(at), unit, MEM_RESERVE, PAGE_NOACCESS);
}

void unblock(void* blocker) { VirtualFree(blocker, 0, MEM_RELEASE); }
#else
// Maps the page behind `end` (when it is free), so that the buffer ending there cannot be
// grown where it is and must move. Returns the mapping to undo, or null.
void* block_after(const uint8_t* end) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t at = (reinterpret_cast<uintptr_t>(end) + page - 1) & ~(page - 1);
  void* p = mmap(reinterpret_cast<void*>(at), page, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED) return nullptr;  // already taken: it blocks growth just the same
  if (reinterpret_cast<uintptr_t>(p) != at) {
    munmap(p, page);
    return nullptr;
  }
  return p;
}

void unblock(void* blocker) { munmap(blocker, static_cast<size_t>(sysconf(_SC_PAGESIZE))); }
#endif

TEST_F(Storage, FullSpaceCompactsOrGrowsKeepingEveryString) {
  // a 200,000 bytes at 0; m 500,000 and t 100,000 (temporaries) behind it; c 50,000; then a
  // new temporary of 250,000 bytes that does not fit behind c.
  struct Case {
    const char* name;
    bool free_m;  // free m first, so that compaction alone makes room
    uint64_t size_after;
  };
  const Case cases[] = {
      {"compaction makes room", true, kStringSpaceStart},
      {"growth to length + 32 + 2 x size", false, 250000 + 32 + 2 * kStringSpaceStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xytest::fresh_runtime();
    const std::vector<std::string> values = {pattern(200000, 'a'), pattern(500000, 'm'),
                                             pattern(100000, 't'), pattern(50000, 'c')};
    std::vector<rt_string*> live = {variable(values[0]), temp(values[1]), temp(values[2]),
                                    variable(values[3])};
    ASSERT_GT(string_space.used + 250000 + 32, string_space.size);
    if (c.free_m) str_free(live[1]);

    const uint8_t* old_base = string_space.base;
    void* blocker = block_after(string_space.base + string_space.size);
    rt_string* fresh = str_new(250000, true);
    if (blocker) unblock(blocker);
    EXPECT_EQ(string_space.size, c.size_after);
    if (!c.free_m) {
      EXPECT_NE(string_space.base, old_base);  // every string had to move
    }
    ASSERT_LE(fresh->data + fresh->len, string_space.base + string_space.size);
    std::memset(fresh->data, 'z', fresh->len);
    for (size_t i = 0; i < live.size(); ++i) {
      if (c.free_m && i == 1) continue;
      SCOPED_TRACE(i);
      EXPECT_GE(live[i]->data, string_space.base);
      EXPECT_LE(live[i]->data + live[i]->len, fresh->data);
      EXPECT_EQ(text(live[i]), values[i]);
    }
    EXPECT_EQ(offset(live[0]), 0);
  }
}

// A fixed-length string made inside string_space gives up its list entry when freed;
// otherwise the list would go on pointing at its descriptor after the pool hands it out again.
TEST_F(Storage, FreedFixedStringLeavesNoListEntryBehind) {
  rt_string* f = permanent("fixed");
  f->fixed = 1;
  rt_string* after = permanent("after");
  const uint32_t entry = f->list_index;
  str_free(f);
  EXPECT_EQ(string_space_list.entries[entry], kFreeMarker);

  static const char kLiteral[] = "literal";
  rt_string* lit = str_from_cstr(kLiteral);
  ASSERT_EQ(lit, f);  // the same descriptor, back from the pool
  string_space_compact(0);
  EXPECT_EQ(lit->data, reinterpret_cast<const uint8_t*>(kLiteral));
  EXPECT_EQ(offset(after), 0);
  EXPECT_EQ(text(after), "after");
}

TEST_F(Storage, DescriptorsComeFromBlocksThenFromTheReleasedStack) {
  const uint64_t in_use = descriptors_in_use();
  const uint32_t left = kDescriptorBlock - descriptor_pool.next_slot;
  rt_string* first_block = descriptor_pool.block;
  std::vector<rt_string*> taken;
  for (uint32_t i = 0; i < left; ++i) taken.push_back(descriptor_new());
  EXPECT_EQ(descriptor_pool.blocks, 1u);
  EXPECT_EQ(taken.back(), first_block + kDescriptorBlock - 1);
  EXPECT_EQ(descriptors_in_use(), uint64_t{kDescriptorBlock});

  rt_string* next = descriptor_new();  // the 65,537th
  EXPECT_EQ(descriptor_pool.blocks, 2u);
  EXPECT_EQ(next, descriptor_pool.block);
  EXPECT_TRUE(next < first_block || next >= first_block + kDescriptorBlock);
  taken.push_back(next);
  taken.push_back(descriptor_new());
  taken.push_back(descriptor_new());

  // Released descriptors come back last-in first-out and zero-filled; the stack doubles
  // when the 65,537th is pushed.
  for (rt_string* d : taken) {
    d->len = 99;
    d->temporary = 1;
    descriptor_release(d);
  }
  EXPECT_EQ(descriptor_pool.released_count, kDescriptorBlock + 1);
  EXPECT_EQ(descriptor_pool.released_capacity, 2 * kDescriptorBlock);
  EXPECT_EQ(descriptors_in_use(), in_use);
  rt_string* again = descriptor_new();
  EXPECT_EQ(again, taken.back());
  EXPECT_EQ(again->len, 0);
  EXPECT_EQ(again->temporary, 0);
  EXPECT_EQ(descriptors_in_use(), in_use + 1);
}

TEST_F(Storage, StringListCompactionDropsMarkersAndRenumbers) {
  std::vector<rt_string*> v;
  for (int i = 0; i < 6; ++i) v.push_back(variable(std::string(1, static_cast<char>('a' + i))));
  str_free(v[1]);
  str_free(v[4]);
  string_list_compact(string_space_list);
  ASSERT_EQ(string_space_list.count, 4u);
  EXPECT_EQ(string_space_list.capacity, 65535u);
  const std::vector<rt_string*> kept = {v[0], v[2], v[3], v[5]};
  for (uint32_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(string_space_list.entries[i], kept[i]);
    EXPECT_EQ(kept[i]->list_index, i);
  }
}

TEST_F(Storage, ListsAndTemporariesGrowPastTheirFirstRoom) {
  // 70,000 live temporaries: both string_space_list and temp_string_list outgrow 65,536.
  const uint32_t mark = temp_mark();
  std::vector<rt_string*> t;
  for (int i = 0; i < 70000; ++i) t.push_back(temp(std::to_string(i)));
  EXPECT_EQ(string_space_list.capacity, 131070u);
  EXPECT_EQ(temp_string_list.capacity, 131070u);
  EXPECT_EQ(text(t[0]), "0");
  EXPECT_EQ(text(t[69999]), "69999");
  for (uint32_t i = 0; i < t.size(); i += 997)
    EXPECT_EQ(string_space_list.entries[t[i]->list_index], t[i]);
  str_release_temps(mark, 0);
  EXPECT_EQ(temp_mark(), mark);
  EXPECT_EQ(string_space_list.count, 0u);
  EXPECT_EQ(string_space.used, 0u);
}

uint16_t slot_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

TEST_F(Storage, LowAreaConstantsReadBackFromTheirSlots) {
  const uint8_t* low = emulated_memory + kLowStringAreaOffset;
  EXPECT_EQ(low_string_area.base, low);
  // Top 8 bytes set aside, then one 4-byte slot per constant.
  EXPECT_EQ(low_string_area.size, 65536u - 8 - 2 * 4);
  EXPECT_EQ(low_string_area.used, 256u + 1);
  struct Case {
    const char* name;
    const rt_string* s;
    uint16_t slot_offset;
    uint16_t length;
    uint16_t data_offset;
  };
  const Case cases[] = {
      {"empty", str_const_empty, 65524, 0, 256},
      {"space", str_const_space, 65520, 1, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.s->in_low_area, 1);
    EXPECT_EQ(c.s->low_descriptor_offset, c.slot_offset);
    EXPECT_EQ(c.s->low_descriptor, low + c.slot_offset);
    EXPECT_EQ(slot_u16(low + c.slot_offset), c.length);
    EXPECT_EQ(slot_u16(low + c.slot_offset + 2), c.data_offset);
  }
  EXPECT_EQ(low[256], ' ');
  for (int i = 65528; i < 65536; ++i) EXPECT_EQ(low[i], 0) << i;
}

TEST_F(Storage, LowAreaSlotFollowsAssignmentAndCompaction) {
  const uint8_t* low = low_string_area.base;
  rt_string* doomed = str_new_low(10, false);
  std::memset(doomed->data, 'd', 10);
  rt_string* v = str_new_low(0, false);
  str_assign(v, str_from_cstr("hello"));
  EXPECT_EQ(text(v), "hello");
  EXPECT_EQ(slot_u16(v->low_descriptor), 5);
  EXPECT_EQ(slot_u16(v->low_descriptor + 2), v->data - low);

  // A low temporary is taken over by a low variable: no copy, slot rewritten.
  rt_string* t = str_new_low(3, true);
  std::memcpy(t->data, "xyz", 3);
  uint8_t* t_data = t->data;
  str_assign(v, t);
  EXPECT_EQ(v->data, t_data);
  EXPECT_EQ(slot_u16(v->low_descriptor), 3);
  EXPECT_EQ(slot_u16(v->low_descriptor + 2), t_data - low);

  str_free(doomed);
  low_area_compact(0);
  EXPECT_EQ(v->data, low + 256 + 1);  // right behind the space constant
  EXPECT_EQ(text(v), "xyz");
  EXPECT_EQ(slot_u16(v->low_descriptor + 2), 257);
  EXPECT_EQ(low_string_area.used, 260u);
}

TEST_F(Storage, VarAllocRoundsToEightAndTakesANewBlockAtTheEnd) {
  var_area_init(64);
  struct Step {
    uint32_t size;
    long advance;  // of current within the block; -1: a new block
  };
  const Step steps[] = {{1, 8}, {8, 8}, {0, 0}, {9, 16}, {24, 24}, {8, -1}};
  uint8_t* first_base = var_area.base;
  std::vector<uint8_t*> handed;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.size);
    uint8_t* before = var_area.current;
    auto* p = static_cast<uint8_t*>(var_alloc(s.size));
    handed.push_back(p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    if (s.advance >= 0) {
      EXPECT_EQ(p, before);
      EXPECT_EQ(var_area.current - before, s.advance);
    } else {
      // 56 of 64 bytes used: 8 more would end exactly at `end`.
      EXPECT_EQ(before, first_base + 56);
      EXPECT_NE(var_area.base, first_base);
      EXPECT_EQ(p, var_area.base);
      EXPECT_EQ(var_area.block_size, 8u + 2 * 64);
      EXPECT_EQ(var_area.end, var_area.base + 136);
      EXPECT_EQ(var_area.current, var_area.base + 8);
    }
  }
  // Storage from the old block stays usable.
  std::memset(handed[3], 0x5a, 16);
  std::memset(handed[5], 0xa5, 8);
  EXPECT_EQ(handed[3][15], 0x5a);
}

}  // namespace
