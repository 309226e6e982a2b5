// String operations: results, in-place work on temporaries, and who frees what.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "runtime/strings/strings.h"
#include "tests/strings/strings_testing.h"
#include "tests/support/scripted.h"

namespace {

using namespace rt;
using strings_testing::permanent;
using strings_testing::temp;
using strings_testing::text;
using strings_testing::variable;

// Each test starts from a fresh runtime and records the temporary mark and the descriptor count
// before it makes anything.
class Operations : public ::testing::Test {
 protected:
  void SetUp() override {
    xytest::fresh_runtime();
    mark_ = temp_mark();
    in_use_ = descriptors_in_use();
  }
  // Every temporary made by the test is gone once the statement ends.
  void TearDown() override {
    str_release_temps(mark_, 0);
    EXPECT_EQ(temp_mark(), mark_);
  }
  uint32_t mark_ = 0;
  uint64_t in_use_ = 0;
};

// Slot 0 is never handed out, so a temp_index of 0 means not registered. The entry must also point
// back at `s`, because a freed slot does not.
bool registered(const rt_string* s) {
  return s->temp_index != 0 && s->temp_index < temp_string_list.count &&
         temp_string_list.entries[s->temp_index] == s;
}

// An ordinary temporary source gives its bytes and its string_space_list entry to the variable.
// Its descriptor goes to the released stack, and the variable's old entry becomes a free marker.
TEST_F(Operations, AssigningAnOrdinaryTemporaryHandsOverItsBytes) {
  rt_string* v = variable("old value");
  rt_string* t = temp("new");
  uint8_t* t_data = t->data;
  const uint32_t t_entry = t->list_index;
  const uint32_t v_entry = v->list_index;
  const uint32_t count = temp_mark();
  const uint64_t in_use = descriptors_in_use();

  EXPECT_EQ(str_assign(v, t), v);
  EXPECT_EQ(v->data, t_data);
  EXPECT_EQ(text(v), "new");
  // t was the newest temporary, so consuming it lowers the count by one.
  EXPECT_EQ(temp_mark(), count - 1);
  EXPECT_EQ(descriptors_in_use(), in_use - 1);
  // t's descriptor is now on top of the released stack, so it is the next one descriptor_new hands
  // out.
  EXPECT_EQ(descriptor_pool.released[descriptor_pool.released_count - 1], t);
  EXPECT_EQ(v->list_index, t_entry);
  EXPECT_EQ(string_space_list.entries[t_entry], v);
  EXPECT_EQ(string_space_list.entries[v_entry], kFreeMarker);
}

// A read-only literal and a low-area temporary are both copied and then consumed. A variable is
// copied and stays intact.
TEST_F(Operations, AssigningANonTemporaryOrReadOnlySourceCopies) {
  struct Case {
    const char* name;
    std::function<rt_string*()> source;
    bool consumed;  // the source's descriptor goes back to the pool
  };
  static const char kLiteral[] = "abc";
  const Case cases[] = {
      {"3-byte literal", [] { return str_from_text(kLiteral, 3); }, true},
      {"variable", [] { return permanent("abc"); }, false},
      {"low-area temporary",
       [] {
         rt_string* s = str_new_low(3, true);
         std::memcpy(s->data, "abc", 3);
         return s;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt_string* v = str_new(0, false);
    rt_string* src = c.source();
    const uint8_t* src_data = src->data;
    const uint64_t in_use = descriptors_in_use();
    str_assign(v, src);
    EXPECT_EQ(text(v), "abc");
    EXPECT_NE(v->data, src_data);
    // The copy must not have written into the literal's own bytes.
    EXPECT_EQ(std::string(kLiteral), "abc");
    EXPECT_EQ(descriptors_in_use(), c.consumed ? in_use - 1 : in_use);
    if (!c.consumed) {
      EXPECT_EQ(text(src), "abc");
    }
  }
}

// The destination has a fixed length of 5 and keeps its bytes in place. "ab" becomes "ab   " and
// "abcdefg" becomes "abcde".
TEST_F(Operations, FixedDestinationPadsOrCuts) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {{"ab", "ab   "}, {"abcdefg", "abcde"}, {"", "     "}, {"12345", "12345"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    rt_string* dest = permanent("#####");
    dest->fixed = 1;
    uint8_t* data = dest->data;
    rt_string* src = temp(c.source);
    const uint64_t in_use = descriptors_in_use();
    str_assign(dest, src);
    EXPECT_EQ(dest->data, data);
    EXPECT_EQ(text(dest), c.expected);
    EXPECT_EQ(descriptors_in_use(), in_use - 1);  // the temporary source was consumed
  }
}

// Self-assignment does nothing. A temporary stays registered, so the release at the end of the
// statement still frees it.
TEST_F(Operations, AssigningAStringToItselfChangesNothing) {
  for (bool temporary : {false, true}) {
    SCOPED_TRACE(temporary);
    rt_string* s = temporary ? temp("same") : variable("same");
    uint8_t* data = s->data;
    const uint64_t in_use = descriptors_in_use();
    EXPECT_EQ(str_assign(s, s), s);
    EXPECT_EQ(s->data, data);
    EXPECT_EQ(text(s), "same");
    EXPECT_EQ(descriptors_in_use(), in_use);
    EXPECT_EQ(registered(s), temporary);
  }
}

// v is made with str_new(0): 32 bytes of slack behind it.
TEST_F(Operations, LongerValueGrowsInPlaceWhenRoomAllows) {
  struct Case {
    const char* name;
    size_t length;
    bool string_after;  // a live string follows v
    bool in_place;
  };
  // str_new(0) leaves 32 bytes of slack. A 32-byte value fits exactly, 33 bytes forces a move, and
  // the last string in the space can grow to any length.
  const Case cases[] = {
      {"fills the slack", 32, true, true},
      {"one past the slack relocates", 33, true, false},
      {"last string grows to the end", 5000, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xytest::fresh_runtime();
    rt_string* v = str_new(0, false);
    rt_string* after = c.string_after ? permanent("next") : nullptr;
    uint8_t* data = v->data;
    const std::string value(c.length, 'q');
    str_assign(v, str_from_text(value.data(), static_cast<int32_t>(value.size())));
    EXPECT_EQ(text(v), value);
    EXPECT_EQ(v->data == data, c.in_place);
    if (after) {
      EXPECT_EQ(text(after), "next");
    } else {
      // After growing in place, used ends exactly at v's last byte, with no slack after it.
      EXPECT_EQ(string_space.used, static_cast<uint64_t>(v->data + v->len - string_space.base));
    }
    // Each case starts a fresh runtime, so mark_ may not apply. Releasing down to 1 frees every
    // temporary, since slot 0 is never used.
    str_release_temps(1, 0);
  }
}

// With an empty operand, the other operand is returned as it is. No descriptor or string_space
// bytes are taken, and the empty temporaries stay registered.
TEST_F(Operations, ConcatWithAnEmptyOperandReturnsTheOtherItself) {
  rt_string* x = variable("xyz");
  rt_string* t = temp("tmp");
  rt_string* empty_var = str_new(0, false);
  struct Case {
    const char* name;
    rt_string* a;
    rt_string* b;
    rt_string* expected;
  };
  rt_string* empty_temp = temp("");
  rt_string* empty_literal = str_from_cstr("");
  const Case cases[] = {
      {"variable + empty variable", x, empty_var, x},
      {"empty literal + variable", empty_literal, x, x},
      {"temporary + empty temporary", t, empty_temp, t},
      {"empty variable + temporary", empty_var, t, t},
  };
  const uint64_t in_use = descriptors_in_use();
  const uint64_t used = string_space.used;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(str_concat(c.a, c.b), c.expected);
  }
  EXPECT_EQ(descriptors_in_use(), in_use);
  EXPECT_EQ(string_space.used, used);
  EXPECT_TRUE(registered(empty_temp));
  EXPECT_TRUE(registered(empty_literal));
  EXPECT_EQ(text(x), "xyz");
  EXPECT_EQ(text(t), "tmp");
}

TEST_F(Operations, ConcatJoinsAndConsumesTemporariesOnly) {
  rt_string* v = variable("VAR");
  const uint64_t in_use = descriptors_in_use();
  // The literal is consumed and v is copied. The next join then consumes both temporaries.
  rt_string* first = str_concat(str_from_cstr("lit-"), v);
  rt_string* joined = str_concat(first, temp("-tmp"));
  EXPECT_EQ(text(joined), "lit-VAR-tmp");
  EXPECT_TRUE(registered(joined));
  EXPECT_EQ(descriptors_in_use(), in_use + 1);  // only the result is left
  EXPECT_EQ(text(v), "VAR");

  // Joining a temporary to itself frees it once.
  rt_string* t = temp("ab");
  // A temporary used on both sides is freed only once. That leaves the joined result and twice,
  // hence in_use + 2.
  rt_string* twice = str_concat(t, t);
  EXPECT_EQ(text(twice), "abab");
  EXPECT_EQ(descriptors_in_use(), in_use + 2);
}

enum class kind { ordinary_temporary, variable, literal };

// A literal is made over the caller's bytes. Here those are the Case's input, which outlives each
// use.
rt_string* make(kind k, const std::string& value) {
  switch (k) {
    case kind::ordinary_temporary:
      return temp(value);
    case kind::variable:
      return variable(value);
    case kind::literal:
      break;
  }
  return str_from_text(value.data(), static_cast<int32_t>(value.size()));
}

// Every slicing and trimming case runs on three kinds of argument: an ordinary temporary
// (worked on in place), a variable (copied, never freed) and a literal (copied, freed).
TEST_F(Operations, SlicesAndTrims) {
  using op = std::function<rt_string*(rt_string*)>;
  struct Case {
    const char* name;
    std::string input;
    op apply;
    std::string expected;
  };
  // For mid, the last position is start + count - 1. For -5,7 that is -5..1, which clamps to "a".
  // For INT32_MIN,INT32_MAX the last position is -2, so the result is "". ucase changes only a-z:
  // its neighbours '`' and '{', '@' and '[' beside A-Z, and the bytes above 0x7f stay as they are.
  const Case cases[] = {
      {"left -3", "0123456789", [](rt_string* s) { return str_left(s, -3); }, ""},
      {"left 1000", "0123456789", [](rt_string* s) { return str_left(s, 1000); }, "0123456789"},
      {"left 4", "0123456789", [](rt_string* s) { return str_left(s, 4); }, "0123"},
      {"right 3", "0123456789", [](rt_string* s) { return str_right(s, 3); }, "789"},
      {"right 0", "0123456789", [](rt_string* s) { return str_right(s, 0); }, ""},
      {"right 11", "0123456789", [](rt_string* s) { return str_right(s, 11); }, "0123456789"},
      {"mid 0,3", "abcdef", [](rt_string* s) { return str_mid(s, 0, 3, true); }, "ab"},
      {"mid 5,10", "abcdef", [](rt_string* s) { return str_mid(s, 5, 10, true); }, "ef"},
      {"mid 7,2", "abcdef", [](rt_string* s) { return str_mid(s, 7, 2, true); }, ""},
      {"mid 7", "abcdef", [](rt_string* s) { return str_mid(s, 7, 0, false); }, ""},
      {"mid 3", "abcdef", [](rt_string* s) { return str_mid(s, 3, 0, false); }, "cdef"},
      {"mid 2,3", "abcdef", [](rt_string* s) { return str_mid(s, 2, 3, true); }, "bcd"},
      {"mid 1,6", "abcdef", [](rt_string* s) { return str_mid(s, 1, 6, true); }, "abcdef"},
      {"mid 3,0", "abcdef", [](rt_string* s) { return str_mid(s, 3, 0, true); }, ""},
      {"mid -5,7", "abcdef", [](rt_string* s) { return str_mid(s, -5, 7, true); }, "a"},
      {"mid extreme", "abcdef", [](rt_string* s) { return str_mid(s, INT32_MIN, INT32_MAX, true); },
       ""},
      {"mid 2,max", "abcdef", [](rt_string* s) { return str_mid(s, 2, INT32_MAX, true); }, "bcdef"},
      {"ltrim", "  a b ", [](rt_string* s) { return str_ltrim(s); }, "a b "},
      {"rtrim", "  a b ", [](rt_string* s) { return str_rtrim(s); }, "  a b"},
      {"trim pair", "  1.5  ", [](rt_string* s) { return str_ltrim(str_rtrim(s)); }, "1.5"},
      {"trim pair on spaces", "     ", [](rt_string* s) { return str_ltrim(str_rtrim(s)); }, ""},
      {"trim pair on empty", "", [](rt_string* s) { return str_ltrim(str_rtrim(s)); }, ""},
      {"trims keep tabs", "\t x \t", [](rt_string* s) { return str_ltrim(str_rtrim(s)); },
       "\t x \t"},
      {"ucase", std::string("az AZ 09 @[`{ \x80\xe1\xff", 17),
       [](rt_string* s) { return str_ucase(s); }, std::string("AZ AZ 09 @[`{ \x80\xe1\xff", 17)},
  };
  for (const Case& c : cases) {
    for (kind k : {kind::ordinary_temporary, kind::variable, kind::literal}) {
      SCOPED_TRACE(std::string(c.name) + " on kind " + std::to_string(static_cast<int>(k)));
      rt_string* s = make(k, c.input);
      uint8_t* data = s->data;
      const uint64_t in_use = descriptors_in_use();
      rt_string* r = c.apply(s);
      EXPECT_EQ(text(r), c.expected);
      // When the result equals the whole input, a variable or literal argument is returned itself.
      const bool unchanged = c.expected == c.input;
      if (k == kind::ordinary_temporary) {
        // Worked in place: no new descriptor, bytes within the original ones.
        EXPECT_EQ(r, s);
        // In place means the result lies within the original bytes.
        EXPECT_GE(r->data, data);
        EXPECT_LE(r->data + r->len, data + c.input.size());
        EXPECT_EQ(descriptors_in_use(), in_use);
      } else if (unchanged) {
        EXPECT_EQ(r, s);  // the whole string: the argument itself
        EXPECT_EQ(descriptors_in_use(), in_use);
      } else {
        EXPECT_NE(r, s);
        EXPECT_TRUE(registered(r));
        // A variable gains a new result descriptor. A literal's descriptor is consumed and
        // replaced by the result, so the count stays the same.
        EXPECT_EQ(descriptors_in_use(), k == kind::variable ? in_use + 1 : in_use);
      }
      if (k == kind::variable) {
        EXPECT_EQ(text(s), c.input);
      }
      if (r->temporary) {
        EXPECT_TRUE(registered(r));
      }
      str_release_temps(mark_, 0);
    }
  }
}

// Equal gives -1 and unequal gives 0. Lengths must match, and bytes after an embedded NUL are
// still compared.
TEST_F(Operations, EqualityComparesLengthAndEveryByte) {
  struct Case {
    std::string a;
    std::string b;
    int32_t equal;
  };
  const Case cases[] = {
      {"", "", -1},
      {"abc", "abc", -1},
      {"abc", "abd", 0},
      {"abc", "ABC", 0},
      {"abc", "abcd", 0},
      {"x", "", 0},
      {std::string("a\0b", 3), std::string("a\0c", 3), 0},
      {std::string("a\0b", 3), std::string("a\0b", 3), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    rt_string* a = temp(c.a);
    rt_string* b = str_from_text(c.b.data(), static_cast<int32_t>(c.b.size()));
    EXPECT_EQ(str_equal(a, b), c.equal);
    EXPECT_EQ(str_not_equal(a, b), c.equal == -1 ? 0 : -1);
    EXPECT_EQ(str_not_equal(b, a), str_not_equal(a, b));
    // Comparisons leave their temporary operands registered.
    EXPECT_TRUE(registered(a));
    EXPECT_TRUE(registered(b));
    // str_not_equal against the empty constant gives -1 unless a is empty. The release frees a and
    // b and passes that value through.
    EXPECT_EQ(str_release_temps(mark_, str_not_equal(a, str_const_empty)), c.a.empty() ? 0 : -1);
  }
}

}  // namespace
