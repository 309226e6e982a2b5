// String operations: assignment, concatenation, slicing, trimming, upper-casing, equality.
// Temporary arguments are consumed (freed, or handed back as the result); others never are.
#include <algorithm>
#include <cstring>

#include "runtime/strings/strings.h"

namespace rt {

namespace {

constexpr uint8_t kSpace = 32;

// A temporary whose bytes lie in string_space and belong to nobody else: operations may
// change it in place and return it.
bool ordinary_temporary(const rt_string* s) {
  return s->temporary && !s->fixed && !s->read_only && !s->in_low_area;
}

string_area& area_of(const rt_string* s) { return s->in_low_area ? low_string_area : string_space; }
string_list& list_of(const rt_string* s) {
  return s->in_low_area ? low_string_list : string_space_list;
}

bool listed(const string_list& list, const rt_string* s) {
  return s->list_index < list.count && list.entries[s->list_index] == s;
}

void consume(rt_string* s) {
  if (s->temporary) str_free(s);
}

// A new temporary holding `n` bytes of `s` from offset `from`; consumes `s`. The bytes of `s`
// are read only after str_new, which may move them.
rt_string* copy_part(rt_string* s, int32_t from, int32_t n) {
  rt_string* part = str_new(static_cast<uint32_t>(n), true);
  if (n > 0) std::memcpy(part->data, s->data + from, static_cast<size_t>(n));
  consume(s);
  return part;
}

// `dest` takes over the bytes and the list entry of the temporary `src`; src's descriptor
// goes back to the pool.
void take_over(rt_string* dest, rt_string* src) {
  string_list& list = list_of(dest);
  if (listed(list, dest)) list.entries[dest->list_index] = kFreeMarker;
  list.entries[src->list_index] = dest;
  dest->list_index = src->list_index;

  string_list& temps = temp_string_list;
  const uint32_t slot = src->temp_index;
  if (slot != 0 && slot < temps.count && temps.entries[slot] == src) {
    temps.entries[slot] = kFreeMarker;
    if (slot == temps.count - 1) --temps.count;
  }
  dest->data = src->data;
  dest->len = src->len;
  descriptor_release(src);
}

// Moves `dest` to fresh bytes at the area's `used` and copies `src` there.
void relocate(rt_string* dest, const rt_string* src) {
  string_area& area = area_of(dest);
  string_list& list = list_of(dest);
  if (listed(list, dest)) list.entries[dest->list_index] = kFreeMarker;
  const auto length = static_cast<uint64_t>(src->len);
  if (area.used + length > area.size) {
    if (dest->in_low_area) {
      low_area_compact(length);
    } else {
      string_space_compact(length);
    }
  }
  if (list.count > list.capacity) string_list_compact(list);
  list.entries[list.count] = dest;
  dest->list_index = list.count;
  ++list.count;
  dest->data = area.base + area.used;
  dest->len = src->len;
  area.used += length;
  if (length > 0) std::memmove(dest->data, src->data, length);
}

void copy_in_place(rt_string* dest, const rt_string* src) {
  if (src->len > 0) std::memmove(dest->data, src->data, static_cast<size_t>(src->len));
  dest->len = src->len;
}

// Gives `dest` the longer value of `src`: in place when the bytes up to the next live string
// (or up to the area's end, for the last string) allow, else at a new place.
void grow(rt_string* dest, const rt_string* src) {
  string_area& area = area_of(dest);
  string_list& list = list_of(dest);
  if (!listed(list, dest)) {
    relocate(dest, src);
    return;
  }
  const uint32_t index = dest->list_index;
  if (index + 1 < list.count) {
    const rt_string* next = nullptr;
    for (uint32_t i = index + 1; i < list.count; ++i) {
      const rt_string* e = list.entries[i];
      if (e == kFreeMarker || (src->temporary && e == src)) continue;
      next = e;
      break;
    }
    if (next) {
      if (dest->data + src->len <= next->data) {
        copy_in_place(dest, src);
      } else {
        relocate(dest, src);
      }
      return;
    }
    list.count = index + 1;  // only dead entries follow: drop them
  }
  if (dest->data + src->len <= area.base + area.size) {
    copy_in_place(dest, src);
    area.used = static_cast<uint64_t>(dest->data + dest->len - area.base);
  } else {
    relocate(dest, src);
  }
}

}  // namespace

rt_string* str_assign(rt_string* dest, rt_string* src) {
  if (dest == src) return dest;
  if (dest->fixed) {
    const int32_t n = std::min(src->len, dest->len);
    if (n > 0) std::memmove(dest->data, src->data, static_cast<size_t>(n));
    if (n < dest->len) std::memset(dest->data + n, kSpace, static_cast<size_t>(dest->len - n));
  } else if (src->temporary && !src->fixed && !src->read_only &&
             src->in_low_area == dest->in_low_area && listed(list_of(src), src)) {
    take_over(dest, src);
    if (dest->low_descriptor) low_slot_write(dest);
    return dest;
  } else if (src->len <= dest->len) {
    copy_in_place(dest, src);
  } else {
    grow(dest, src);
  }
  if (src->temporary) str_free(src);
  if (dest->low_descriptor) low_slot_write(dest);
  return dest;
}

rt_string* str_concat(rt_string* a, rt_string* b) {
  if (b->len == 0) return a;
  if (a->len == 0) return b;
  rt_string* joined = str_new(static_cast<uint32_t>(a->len) + static_cast<uint32_t>(b->len), true);
  std::memcpy(joined->data, a->data, static_cast<size_t>(a->len));
  std::memcpy(joined->data + a->len, b->data, static_cast<size_t>(b->len));
  consume(a);
  if (b != a) consume(b);
  return joined;
}

rt_string* str_left(rt_string* s, int32_t n) {
  n = std::max(std::min(n, s->len), 0);
  if (n == s->len) return s;
  if (ordinary_temporary(s)) {
    s->len = n;
    return s;
  }
  return copy_part(s, 0, n);
}

rt_string* str_right(rt_string* s, int32_t n) {
  n = std::max(std::min(n, s->len), 0);
  if (n == s->len) return s;
  if (ordinary_temporary(s)) {
    s->data += s->len - n;
    s->len = n;
    return s;
  }
  return copy_part(s, s->len - n, n);
}

rt_string* str_mid(rt_string* s, int32_t start, int32_t length, bool length_given) {
  // 64-bit arithmetic: start and length may be anywhere in the 32-bit range.
  int64_t from = start;
  int64_t count;
  if (length_given) {
    count = length;
    if (from <= 0) {
      count -= 1 - from;
      from = 1;
    }
    if (count <= 0 || from > s->len) {
      from = 1;
      count = 0;
    } else if (from + count > s->len) {
      count = s->len - from + 1;
    }
  } else {
    if (from <= 0) from = 1;
    count = s->len - from + 1;
    if (count <= 0) {
      from = 1;
      count = 0;
    }
  }
  if (from == 1 && count == s->len) return s;
  if (ordinary_temporary(s)) {
    s->data += from - 1;
    s->len = static_cast<int32_t>(count);
    return s;
  }
  return copy_part(s, static_cast<int32_t>(from - 1), static_cast<int32_t>(count));
}

rt_string* str_ltrim(rt_string* s) {
  if (s->len == 0 || s->data[0] != kSpace) return s;
  if (ordinary_temporary(s)) {
    while (s->len > 0 && s->data[0] == kSpace) {
      ++s->data;
      --s->len;
    }
    return s;
  }
  int32_t k = 0;
  while (k < s->len && s->data[k] == kSpace) ++k;
  return copy_part(s, k, s->len - k);
}

rt_string* str_rtrim(rt_string* s) {
  if (s->len == 0 || s->data[s->len - 1] != kSpace) return s;
  if (ordinary_temporary(s)) {
    while (s->len > 0 && s->data[s->len - 1] == kSpace) --s->len;
    return s;
  }
  int32_t k = 0;
  while (k < s->len && s->data[s->len - 1 - k] == kSpace) ++k;
  return copy_part(s, 0, s->len - k);
}

rt_string* str_ucase(rt_string* s) {
  if (s->len == 0) return s;
  rt_string* out = ordinary_temporary(s) ? s : str_new(static_cast<uint32_t>(s->len), true);
  for (int32_t i = 0; i < s->len; ++i) {
    const uint8_t c = s->data[i];
    out->data[i] = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c & ~0x20) : c;
  }
  if (out != s) consume(s);
  return out;
}

int32_t str_equal(const rt_string* a, const rt_string* b) {
  if (a->len != b->len) return 0;
  if (a->len > 0 && std::memcmp(a->data, b->data, static_cast<size_t>(a->len)) != 0) return 0;
  return -1;
}

int32_t str_not_equal(const rt_string* a, const rt_string* b) { return ~str_equal(a, b); }

}  // namespace rt
