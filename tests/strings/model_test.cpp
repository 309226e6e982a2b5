// Long random sequences of string statements checked against a plain std::string model:
// contents, temporaries released at every statement end, and no descriptor lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/strings/strings.h"
#include "tests/strings/strings_testing.h"
#include "tests/support/scripted.h"

namespace {

using namespace rt;
using strings_testing::permanent;
using strings_testing::text;

// Inputs for the literal leaves. They cover the empty string, a string of only spaces, tabs that
// the trims must keep, an embedded NUL (the explicit length 8 keeps the bytes after it), a 95-byte
// value, and bytes above 0x7f that the upper-case model leaves alone.
const std::string kLiterals[] = {
    "",
    " ",
    "abc",
    "  1.5  ",
    "     ",
    "Hello, World",
    "x",
    "\t tab \t",
    std::string("nul\0byte", 8),
    std::string(90, 'L') + " end ",
    "lower UPPER 123 \xe4\xfc",
};

// Pairs a runtime string with the text it must hold. `s` may be a variable, a temporary or a
// literal, so the pair does not own it.
struct value {
  rt_string* s;
  std::string model;
};

// The part of `s` between 1-based positions first and last, both clamped to the string.
std::string positions(const std::string& s, int64_t first, int64_t last) {
  first = std::max<int64_t>(first, 1);
  last = std::min<int64_t>(last, static_cast<int64_t>(s.size()));
  if (first > last) return "";
  return s.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

// Keeps eight variables beside their model texts and fixed flags. statement() builds random
// expression trees with expression() and leaf(), applies one statement, releases the temporaries
// and compares every variable with its model.
class Program {
 public:
  // `ballast` bytes of string_space are taken by a live string first, so that the space
  // fills up and compaction (or growth) runs during the sequence.
  Program(uint32_t seed, uint32_t ballast) : rng_(seed) {
    ballast_model_.resize(ballast);
    // The ballast holds a varied byte pattern, so a byte that compaction moves wrongly shows up in
    // the periodic check.
    for (uint32_t i = 0; i < ballast; ++i) ballast_model_[i] = static_cast<char>(i * 7 % 251);
    ballast_ = permanent(ballast_model_);
    // There are five empty string_space variables, one fixed variable of length 6, and two
    // low-area variables whose slots are checked after each statement.
    for (int i = 0; i < 5; ++i) add_variable(str_new(0, false), false);
    add_variable(permanent("      "), true);  // fixed length 6
    add_variable(str_new_low(0, false), false);
    add_variable(str_new_low(0, false), false);
    // These are taken after the variables exist. Every statement must bring the temporary count
    // and the descriptor count back to these values.
    mark_ = temp_mark();
    in_use_ = descriptors_in_use();
  }

  const rt_string* ballast() const { return ballast_; }
  const std::string& ballast_model() const { return ballast_model_; }

  // Runs one statement and checks the state at its end. False after the first mismatch.
  bool statement() {
    // Cases 0 and 1 each come up 1 time in 10, the self-append case 2 in 10, and plain assignment
    // 6 in 10.
    switch (pick(0, 9)) {
      case 0: {  // compare, passing the truth value through the release
        value a = expression(3);
        value b = expression(3);
        const bool equal = a.model == b.model;
        EXPECT_EQ(str_equal(a.s, b.s), equal ? -1 : 0);
        // str_release_temps frees both operands' temporaries and returns its second argument
        // unchanged, using the -1/0 truth values.
        EXPECT_EQ(str_release_temps(mark_, str_not_equal(a.s, b.s)), equal ? 0 : -1);
        break;
      }
      case 1: {  // a scratch string for one printed line, freed at the statement's end
        rt_string* scratch = str_new(0, false);
        value v = expression(3);
        str_assign(scratch, v.s);
        EXPECT_EQ(text(scratch), v.model);
        str_free(scratch);
        break;
      }
      case 2:
      // Once a model passes 2000 bytes the variable is reset. This keeps the self-append from
      // growing without bound.
      case 3: {  // v = v + expression: leaves a hole of v's old length each time
        const size_t i = static_cast<size_t>(pick(0, static_cast<int>(vars_.size()) - 1));
        value v = models_[i].size() > 2000 ? value{str_from_cstr("reset"), "reset"} : expression(2);
        if (v.model != "reset") {
          v = {str_concat(vars_[i], v.s), models_[i] + v.model};
        }
        str_assign(vars_[i], v.s);
        models_[i] = v.model;
        // Matches the fixed-length rule: the value is padded with spaces or cut to 6 bytes.
        if (fixed_[i]) models_[i] = (v.model + std::string(6, ' ')).substr(0, 6);
        break;
      }
      default: {
        const size_t i = static_cast<size_t>(pick(0, static_cast<int>(vars_.size()) - 1));
        value v = expression(4);
        str_assign(vars_[i], v.s);
        models_[i] = v.model;
        if (fixed_[i]) models_[i] = (v.model + std::string(6, ' ')).substr(0, 6);
        break;
      }
    }
    // Everything the statement made above the mark is freed here, including leaves that no
    // operation consumed.
    str_release_temps(mark_, 0);
    EXPECT_EQ(temp_mark(), mark_);
    EXPECT_EQ(descriptors_in_use(), in_use_);
    for (size_t i = 0; i < vars_.size(); ++i) {
      EXPECT_EQ(text(vars_[i]), models_[i]) << "variable " << i;
      // A low-area variable's 4-byte slot holds its length and then its data offset from the low
      // area's base, low byte first. For example, length 5 is stored as 5, 0.
      if (const uint8_t* slot = vars_[i]->low_descriptor) {
        EXPECT_EQ(slot[0] | slot[1] << 8, vars_[i]->len);
        EXPECT_EQ(slot[2] | slot[3] << 8, vars_[i]->data - low_string_area.base);
      }
    }
    // The ballast is large, so it is compared only every 1000 statements.
    if (++statements_ % 1000 == 0) {
      EXPECT_EQ(text(ballast_), ballast_model_);
    }
    // HasFailure covers the whole test, so once any expectation fails, every later call also
    // returns false.
    return !::testing::Test::HasFailure();
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  void add_variable(rt_string* s, bool fixed) {
    s->fixed = fixed;
    vars_.push_back(s);
    models_.push_back(text(s));
    fixed_.push_back(fixed);
  }

  std::string random_text() {
    static const char kAlphabet[] = "  abcXYZ.-019";
    const int length = pick(0, 9) == 0 ? pick(100, 5000) : pick(0, 24);
    std::string s;
    // sizeof counts the terminating NUL. With 13 characters, sizeof is 14 and the index range is
    // 0..12.
    for (int i = 0; i < length; ++i) s += kAlphabet[pick(0, sizeof kAlphabet - 2)];
    return s;
  }

  // A leaf is one of four kinds: a read-only literal over kLiterals, a variable itself (not a
  // copy), a low-area temporary or an ordinary temporary.
  value leaf() {
    switch (pick(0, 3)) {
      case 0: {
        const std::string& lit = kLiterals[pick(0, std::size(kLiterals) - 1)];
        return {str_from_text(lit.data(), static_cast<int32_t>(lit.size())), lit};
      }
      case 1: {
        const size_t i = static_cast<size_t>(pick(0, static_cast<int>(vars_.size()) - 1));
        return {vars_[i], models_[i]};
      }
      case 2: {
        std::string t = random_text();
        rt_string* s = str_new_low(static_cast<uint32_t>(t.size()), true);
        if (!t.empty()) std::memcpy(s->data, t.data(), t.size());
        return {s, t};
      }
      default: {
        std::string t = random_text();
        return {strings_testing::temp(t), t};
      }
    }
  }

  // A leaf is returned at depth 0, or 1 time in 4. Each node is checked against its model, so the
  // first mismatch is reported at the operation that caused it.
  value expression(int depth) {
    if (depth == 0 || pick(0, 3) == 0) return leaf();
    value a = expression(depth - 1);
    const int len = static_cast<int>(a.model.size());
    value r;
    switch (pick(0, 7)) {
      case 0: {
        value b = expression(depth - 1);
        r = {str_concat(a.s, b.s), a.model + b.model};
        break;
      }
      case 1: {
        // n runs 3 past each end of the string to exercise clamping. A negative n gives the range
        // 1..n, which is empty.
        const int n = pick(-3, len + 3);
        r = {str_left(a.s, n), positions(a.model, 1, n)};
        break;
      }
      case 2: {
        const int n = pick(-3, len + 3);
        // For example, with len 10 and n 3 the range is 8..10, the last three bytes. With n -3 it
        // is 14..10, which is empty.
        r = {str_right(a.s, n), positions(a.model, len - n + 1, len)};
        break;
      }
      case 3: {
        const int start = pick(-3, len + 3);
        if (pick(0, 1)) {
          const int count = pick(-3, len + 3);
          r = {str_mid(a.s, start, count, true),
               positions(a.model, start, int64_t{start} + count - 1)};
        } else {
          // Without a count, the slice runs to the end of the string.
          r = {str_mid(a.s, start, 0, false), positions(a.model, start, len)};
        }
        break;
      }
      case 4: {
        // The trims remove only ' ', so tabs stay, as in the runtime.
        const size_t k = a.model.find_first_not_of(' ');
        r = {str_ltrim(a.s), k == std::string::npos ? "" : a.model.substr(k)};
        break;
      }
      case 5: {
        const size_t k = a.model.find_last_not_of(' ');
        r = {str_rtrim(a.s), k == std::string::npos ? "" : a.model.substr(0, k + 1)};
        break;
      }
      case 6: {
        std::string up = a.model;
        for (char& c : up) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        r = {str_ucase(a.s), up};
        break;
      }
      default: {  // assignment into an ordinary temporary, else a join in reverse order
        value b = expression(depth - 1);
        // Only an ordinary temporary is assigned into, and str_assign returns it as the result.
        // Any other left side is joined after b so that b is still used.
        const bool ordinary = a.s->temporary && !a.s->fixed && !a.s->read_only && !a.s->in_low_area;
        if (ordinary) {
          r = {str_assign(a.s, b.s), b.model};
        } else {
          r = {str_concat(b.s, a.s), b.model + a.model};
        }
        break;
      }
    }
    EXPECT_EQ(text(r.s), r.model);
    return r;
  }

  std::mt19937 rng_;
  std::vector<rt_string*> vars_;
  std::vector<std::string> models_;
  std::vector<bool> fixed_;
  uint32_t mark_ = 0;
  uint64_t in_use_ = 0;
  rt_string* ballast_ = nullptr;
  std::string ballast_model_;
  int statements_ = 0;
};

TEST(StringModel, RandomStatementsMatchThePlainModel) {
  struct Run {
    uint32_t seed;
    uint32_t ballast;
  };
  // The seeds are fixed, so a failing run repeats exactly. The ballasts of 400,000 and 520,000
  // bytes make compaction or growth happen during the run.
  for (const Run& run : {Run{1, 0}, Run{2, 400000}, Run{3, 520000}}) {
    SCOPED_TRACE(run.seed);
    xytest::fresh_runtime();
    Program program(run.seed, run.ballast);
    for (int i = 0; i < 20000; ++i) {
      // Stopping at the first mismatch keeps later, derived failures out of the report.
      if (!program.statement()) {
        ADD_FAILURE() << "first mismatch at statement " << i;
        return;
      }
    }
    EXPECT_EQ(text(program.ballast()), program.ballast_model());
  }
}

}  // namespace
