// Field checks as tables: typed texts that pass and fail for integers of each width, based
// numbers, floating point with its range limits, and strings; then the numeric, several-
// variable and whole-line paths through the editor itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/keyboard/input_fields.h"
#include "tests/input/editor_fixture.h"

namespace xytest {
namespace {

using rt::kInputTypeDouble;
using rt::kInputTypeExtended;
using rt::kInputTypeInt16;
using rt::kInputTypeInt32;
using rt::kInputTypeInt64;
using rt::kInputTypeSingle;
using rt::kInputTypeUInt32;
using rt::kInputTypeUInt64;
// A type code that is only the width 8, with no float or unsigned bit, used for the signed 8-bit
// rows below; value() reads such a field back as int8_t.
constexpr uint32_t kInt8 = 8;

// A cell wide enough for every number type, read back by type.
struct number_cell {
  // 32 bytes aligned to 16 let input_field_check write any field type straight into the cell, a
  // padded long double included, and leave spare bytes whose fill pattern run_rows can inspect.
  alignas(16) uint8_t bytes[32];
  // Picks the C type from the width bits and the float and unsigned flags. For example,
  // kInputTypeUInt32 takes the unsigned branch with width 32 and reads a uint32_t. A float width
  // other than 32 or 64 reads a long double, and an integer width not listed reads 64 bits. The
  // result is widened to long double so every row's value can be compared with one type.
  long double value(uint32_t type) const {
    const uint32_t width = type & rt::kInputWidthMask;
    if (type & rt::kInputFloat) {
      if (width == 32) return read<float>();
      if (width == 64) return read<double>();
      return read<long double>();
    }
    if (type & rt::kInputUnsigned) {
      switch (width) {
        case 8: return read<uint8_t>();
        case 16: return read<uint16_t>();
        case 32: return read<uint32_t>();
        default: return read<uint64_t>();
      }
    }
    switch (width) {
      case 8: return read<int8_t>();
      case 16: return read<int16_t>();
      case 32: return read<int32_t>();
      default: return read<int64_t>();
    }
  }
  template <typename T>
  T read() const {
    // memcpy from the start of the cell avoids alignment and aliasing trouble, and assumes the
    // field was stored at offset 0.
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
};

// Fill pattern laid over the whole cell before each check, so a refused integer can be shown to
// have written no byte at all.
constexpr uint8_t kUntouched = 0xA5;

struct field_row {
  uint32_t type;
  std::string text;
  bool passes;
  // Compared exactly with value(type), so the table literals are written in the field's own
  // precision, as in 1.2345678f.
  long double value;  // stored when it passes
};

// Each row gets a fresh, filled cell and one call to input_field_check. A passing row must store
// its value. A refused floating-point row must leave 0, because the variable is zeroed before
// checking. A refused integer row must leave all 32 bytes holding the pattern.
void run_rows(const std::vector<field_row>& rows) {
  for (const auto& r : rows) {
    SCOPED_TRACE("type " + std::to_string(r.type) + " text \"" + r.text + "\"");
    number_cell c;
    std::memset(c.bytes, kUntouched, sizeof c.bytes);
    EXPECT_EQ(rt::input_field_check(r.type, r.text, c.bytes), r.passes);
    if (r.passes) {
      EXPECT_EQ(c.value(r.type), r.value);
    } else if (r.type & rt::kInputFloat) {
      EXPECT_EQ(c.value(r.type), 0.0L) << "a floating-point variable is set to 0 first";
    } else {
      for (uint8_t b : c.bytes) ASSERT_EQ(b, kUntouched) << "a refused integer stores nothing";
    }
  }
}

// An empty text passes as 0, as does a lone "-" for signed types, since both are partial entries
// of a number. A leading zero is refused unless it is the only digit, so "05" and "00" fail. A
// plus sign and spaces fail. The limits are the type's own: "2147483647" passes, "2147483648"
// fails.
TEST(InputFields, DecimalIntegersWithinTheirWidth) {
  run_rows({
      {kInputTypeInt32, "", true, 0},
      {kInputTypeInt32, "-", true, 0},
      {kInputTypeInt32, "0", true, 0},
      {kInputTypeInt32, "-0", true, 0},
      {kInputTypeInt32, "05", false, 0},
      {kInputTypeInt32, "00", false, 0},
      {kInputTypeInt32, "+1", false, 0},
      {kInputTypeInt32, " 1", false, 0},
      {kInputTypeInt32, "12a", false, 0},
      {kInputTypeInt32, "1.5", false, 0},
      {kInputTypeInt32, "--1", false, 0},
      {kInputTypeInt32, "2147483647", true, 2147483647},
      {kInputTypeInt32, "2147483648", false, 0},
      {kInputTypeInt32, "-2147483648", true, -2147483648.0L},
      {kInputTypeInt32, "-2147483649", false, 0},
      {kInputTypeUInt32, "4294967295", true, 4294967295.0L},
      {kInputTypeUInt32, "4294967296", false, 0},
      {kInputTypeUInt32, "-1", false, 0},
      {kInputTypeUInt32, "-", false, 0},
      {kInputTypeInt16, "32767", true, 32767},
      {kInputTypeInt16, "32768", false, 0},
      {kInputTypeInt16, "-32768", true, -32768},
      {kInt8, "127", true, 127},
      {kInt8, "128", false, 0},
      {kInt8, "-128", true, -128},
      {kInputTypeInt64, "9223372036854775807", true, 9223372036854775807.0L},
      {kInputTypeInt64, "9223372036854775808", false, 0},
      {kInputTypeInt64, "-9223372036854775808", true, -9223372036854775808.0L},
      {kInputTypeInt64, "-9223372036854775809", false, 0},
      {kInputTypeInt64, "10000000000000000000", false, 0},
      {kInputTypeUInt64, "18446744073709551615", true, 18446744073709551615.0L},
      {kInputTypeUInt64, "18446744073709551616", false, 0},
      {kInputTypeUInt64, "99999999999999999999", false, 0},
  });
}

// "&" and "&H" pass as 0 while the number is still being typed. The digit count may not exceed
// that of the type's largest value even with leading zeros, so "&H00000001" passes with eight
// digits and nine fail. A value filling every bit reads as -1 in a signed type, and a 22-digit
// 64-bit octal passes only when its first digit is at most 1.
TEST(InputFields, BasedIntegersByDigitsAndValue) {
  run_rows({
      {kInputTypeInt32, "&", true, 0},
      {kInputTypeInt32, "&H", true, 0},
      {kInputTypeInt32, "&o", true, 0},
      {kInputTypeInt32, "&hff", true, 255},
      {kInputTypeInt32, "&HfF", true, 255},
      {kInputTypeInt32, "&HFFFFFFFF", true, -1},
      {kInputTypeUInt32, "&HFFFFFFFF", true, 4294967295.0L},
      {kInputTypeInt32, "&H100000000", false, 0},
      {kInputTypeInt32, "&H000000001", false, 0},  // more digits than the type's largest value
      {kInputTypeInt32, "&H00000001", true, 1},
      {kInputTypeInt32, "&HG", false, 0},
      {kInputTypeInt32, "&X1", false, 0},
      {kInputTypeInt32, "&O37777777777", true, -1},
      {kInputTypeInt32, "&O40000000000", false, 0},
      {kInputTypeInt32, "&O8", false, 0},
      {kInputTypeInt32, "&B" + std::string(32, '1'), true, -1},
      {kInputTypeInt32, "&B1" + std::string(32, '0'), false, 0},
      {kInputTypeInt32, "&B102", false, 0},
      {kInputTypeInt16, "&HFFFF", true, -1},
      {kInputTypeInt16, "&H10000", false, 0},
      {kInputTypeInt64, "&HFFFFFFFFFFFFFFFF", true, -1},
      {kInputTypeInt64, "&H10000000000000000", false, 0},
      {kInputTypeInt64, "&O1777777777777777777777", true, -1},   // 22 digits, first is 1
      {kInputTypeInt64, "&O2000000000000000000000", false, 0},
      {kInputTypeInt64, "&O0777777777777777777777", true, 9223372036854775807.0L},
      {kInputTypeUInt64, "&B" + std::string(64, '1'), true, 18446744073709551615.0L},
  });
}

// Partial forms pass with the value read so far, so "1e-" stores 1. An exponent must follow a
// digit directly, which refuses "1.e5", and may not start with 0. The D exponent belongs to double
// only. An integer written with & passes for float fields too.
TEST(InputFields, FloatingPointFormAndPartialTexts) {
  run_rows({
      {kInputTypeSingle, "", true, 0},
      {kInputTypeSingle, "-", true, 0},
      {kInputTypeSingle, "0", true, 0},
      {kInputTypeSingle, ".", true, 0},
      {kInputTypeSingle, "1.", true, 1},
      {kInputTypeSingle, "1e", true, 1},
      {kInputTypeSingle, "1e-", true, 1},
      {kInputTypeSingle, "1E+", true, 1},
      {kInputTypeSingle, ".25", true, 0.25L},
      {kInputTypeSingle, "-.5", true, -0.5L},
      {kInputTypeSingle, "0.25", true, 0.25L},
      {kInputTypeSingle, "-100", true, -100},
      {kInputTypeSingle, "1.5e2", true, 150},
      {kInputTypeSingle, "25e-1", true, 2.5L},
      {kInputTypeSingle, "00", false, 0},
      {kInputTypeSingle, "05", false, 0},
      {kInputTypeSingle, "0e1", false, 0},
      {kInputTypeSingle, "e5", false, 0},
      {kInputTypeSingle, "-e5", false, 0},
      {kInputTypeSingle, "1.e5", false, 0},
      {kInputTypeSingle, ".e5", false, 0},
      {kInputTypeSingle, "1E05", false, 0},
      {kInputTypeSingle, "1d5", false, 0},  // no D exponent for single precision
      {kInputTypeSingle, "1.2.3", false, 0},
      {kInputTypeSingle, "1x", false, 0},
      {kInputTypeSingle, "1-", false, 0},
      {kInputTypeSingle, "+1", false, 0},
      {kInputTypeSingle, "1e5e", false, 0},
      {kInputTypeDouble, "1d5", true, 100000},
      {kInputTypeDouble, "-2.5D-1", true, -0.25L},
      {kInputTypeSingle, "&H10", true, 16},
      {kInputTypeDouble, "&B101", true, 5},
  });
}

// With a point present, single precision allows 8 significant digits and double 16, while a text
// with no fraction has no digit limit. Values must lie between the type's smallest positive
// denormal and its largest finite value. A written-out fraction is refused once its first nonzero
// digit falls at place 45 for single or 324 for double, even where "2e-45" in exponent form
// passes. Extended drops the digit limit and the double's lower limits but still refuses anything
// beyond double range.
TEST(InputFields, FloatingPointRangeLimitsBySingleAndDouble) {
  const std::string z43(43, '0');
  const std::string z322(322, '0');
  run_rows({
      {kInputTypeSingle, "12345678901", true, 12345678901.0f},  // no fraction: no digit limit
      {kInputTypeSingle, "1.2345678", true, 1.2345678f},
      {kInputTypeSingle, "1.23456789", false, 0},
      {kInputTypeSingle, ".12345678", true, 0.12345678f},
      {kInputTypeSingle, ".000123456789", false, 0},
      {kInputTypeSingle, "3.402823e38", true, 3.402823e38f},
      {kInputTypeSingle, "3.402824e38", false, 0},
      {kInputTypeSingle, "9e38", false, 0},
      {kInputTypeSingle, "1e39", false, 0},
      {kInputTypeSingle, "1.401298e-45", true, 1.401298e-45f},
      {kInputTypeSingle, "1.401297e-45", false, 0},
      {kInputTypeSingle, "2e-45", true, 2e-45f},
      {kInputTypeSingle, "1e-46", false, 0},
      {kInputTypeSingle, "." + z43 + "2", true, 2e-44f},
      {kInputTypeSingle, ".0" + z43 + "2", false, 0},
      {kInputTypeSingle, "0.0e99", true, 0},  // all digits zero: no limits
      {kInputTypeDouble, "1.234567890123456", true, 1.234567890123456},
      {kInputTypeDouble, "1.2345678901234567", false, 0},
      {kInputTypeDouble, "1.7976931e308", true, 1.7976931e308},
      {kInputTypeDouble, "1.7976932e308", false, 0},
      {kInputTypeDouble, "4.940656e-324", true, 4.940656e-324},
      {kInputTypeDouble, "4.940655e-324", false, 0},
      {kInputTypeDouble, "." + z322 + "5", true, 5e-323},
      {kInputTypeDouble, ".0" + z322 + "5", false, 0},
      {kInputTypeDouble, "1e309", false, 0},
      {kInputTypeExtended, "1.23456789012345678", true, 1.23456789012345678},  // no digit limit
      {kInputTypeExtended, "1.5e-320", true, 1.5e-320},  // nor the double's lower limits
      {kInputTypeExtended, "1e309", false, 0},    // beyond a double's range: refused
      {kInputTypeExtended, "1e99999", false, 0},
  });
}

// The bytes that carry a long double's value (the x87 80-bit format is padded to 16).
constexpr size_t kLongDoubleValueBytes =
    std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);

// An extended-precision field holds the double its text reads as, widened: for texts whose
// nearest long double is another value, the stored bits are the widened double's.
TEST(InputFields, ExtendedPrecisionHoldsTheWidenedDouble) {
  const struct {
    std::string text;
    double as_double;          // the text as a double literal
    long double as_extended;   // the same text as a long double literal
  } rows[] = {
      {"0.1", 0.1, 0.1L},
      {".1", 0.1, 0.1L},
      {"-0.1", -0.1, -0.1L},
      {"1e-5", 1e-5, 1e-5L},
      {"1D-5", 1e-5, 1e-5L},
      {"2.7", 2.7, 2.7L},
      {"-123.456", -123.456, -123.456L},
      {"3.14159265358979323846", 3.14159265358979323846, 3.14159265358979323846L},
      {"1.23456789012345678e300", 1.23456789012345678e300, 1.23456789012345678e300L},
      // Read correctly rounded, as the C standard's conversion does: a scanf that rounds
      // this one a unit in the last place away (mingw's) must not be the reader.
      {"-5.0E125", -5.0E125, -5.0E125L},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const long double widened = r.as_double;
    // A row whose two literals had the same bits could not show which conversion the reader used,
    // so each row must first prove them different.
    ASSERT_NE(std::memcmp(&widened, &r.as_extended, kLongDoubleValueBytes), 0)
        << "the row must tell the widened double from the nearest long double";
    number_cell c;
    std::memset(c.bytes, kUntouched, sizeof c.bytes);
    ASSERT_TRUE(rt::input_field_check(kInputTypeExtended, r.text, c.bytes));
    // Only the value bytes are compared, because the padding of the 80-bit format in widened holds
    // unspecified bytes while the cell's padding holds the fill pattern.
    EXPECT_EQ(std::memcmp(c.bytes, &widened, kLongDoubleValueBytes), 0)
        << "stored " << c.value(kInputTypeExtended) << ", widened double " << widened;
  }
}

TEST(InputFields, StringsPassUnlessAFixedLengthOverflows) {
  // A plain TEST has no fixture to prepare string storage, so it is set up here before str_new.
  rt::string_storage_init();
  rt::rt_string* var = rt::str_new(0, false);
  EXPECT_TRUE(rt::input_field_check(rt::kInputTypeString, "a,\"b\" ", var));
  EXPECT_EQ(text_of(var), "a,\"b\" ");
  EXPECT_TRUE(rt::input_field_check(rt::kInputTypeString, "", var));
  EXPECT_EQ(text_of(var), "");

  rt::rt_string* fixed = rt::str_new(3, false);
  // Marks the 3-byte string as fixed length: shorter texts are padded with spaces, an empty text
  // gives three spaces, and a longer text is refused while the variable still reads "abc".
  fixed->fixed = 1;
  const struct {
    const char* text;
    bool passes;
    const char* after;
  } rows[] = {{"ab", true, "ab "}, {"abc", true, "abc"}, {"abcd", false, "abc"}, {"", true, "   "}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(rt::input_field_check(rt::kInputTypeString, r.text, fixed), r.passes);
    EXPECT_EQ(text_of(fixed), r.after);
  }
}

// ---- Through the editor: numbers typed key by key, several variables, whole lines.

using Editor = EditorTest;

// A key is kept only if the text with it added still passes the field check, so a refused key is
// neither echoed nor stored. With "-05", "-0" passes but "-05" fails, so the 5 is dropped. With
// "1.e5", the e is refused after the point and the 5 then gives "1.5".
TEST_F(Editor, NumbersTypedKeyByKeyKeepOnlyWhatPasses) {
  const struct {
    uint32_t type;
    std::vector<int32_t> typed;
    std::string echo;
    long double value;
  } rows[] = {
      {kInputTypeInt32, keys("12a3"), "123", 123},
      {kInputTypeInt32, keys("-05"), "-0", 0},
      {kInputTypeInt16, keys("40000"), "4000", 4000},
      {kInputTypeUInt32, keys("-7"), "7", 7},
      {kInputTypeInt32, keys("&hff"), "&hff", 255},
      {kInputTypeSingle, keys(".25"), ".25", 0.25L},
      {kInputTypeSingle, keys("-.5"), "-.5", -0.5L},
      {kInputTypeSingle, keys("1.e5"), "1.5", 1.5L},
      {kInputTypeSingle, keys("1.5e2") + kBackspaceKey + keys("3"), "1.5e3", 1500},
      {kInputTypeSingle, keys("1.23456789"), "1.2345678", 1.2345678f},
      {kInputTypeSingle, keys("1e"), "1e", 1},
      {kInputTypeExtended, keys("0.1"), "0.1", 0.1},  // the double 0.1, widened
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.echo);
    // The fixture's SetUp runs once per test, so each row repeats its resets to start on a clean
    // page and an empty key ring.
    FrameTest::SetUp();
    rt::keyboard_reset();
    rt::keyboard_state_init();
    number_cell c;
    std::memset(c.bytes, kUntouched, sizeof c.bytes);
    // Slot 1 points the editor at the raw cell, and input_types tells it which check to apply to
    // the text.
    rt::input_targets[1] = c.bytes;
    rt::input_types[1] = r.type;
    ASSERT_TRUE(edit("? ", 1, 1, r.typed + kEnterKey));
    EXPECT_EQ(c.value(r.type), r.value);
    // The row shows the prompt followed only by the accepted keys, which proves the refused ones
    // never reached the screen.
    EXPECT_EQ(row_text(1), "? " + r.echo);
  }
}

// Several variables: each field is checked while it is the last one and stays stored when
// more follow; a comma beyond the last variable is refused; untyped fields keep the cleared
// value. Whole-line mode takes commas and quotes as ordinary bytes.
TEST_F(Editor, SeveralVariablesAndWholeLines) {
  {
    number_cell n;
    std::memset(n.bytes, kUntouched, sizeof n.bytes);
    rt::input_targets[1] = n.bytes;
    rt::input_types[1] = kInputTypeInt32;
    rt::rt_string* s = string_slot(2);
    rt::rt_string* t = string_slot(3);
    rt::str_assign(t, rt::str_from_cstr("old"));
    // The x is refused and the first comma moves on to the string field. The quoted "a,b" keeps
    // its comma. The following comma opens the third field, and Backspace takes it back, so the
    // third variable is never typed.
    ASSERT_TRUE(edit("? ", 3, 1, keys("12x,\"a,b\",") + kBackspaceKey + kEnterKey));
    EXPECT_EQ(n.value(kInputTypeInt32), 12);
    EXPECT_EQ(text_of(s), "a,b");
    // The editor clears every target on entry, so "old" is gone even though no text reached this
    // field.
    EXPECT_EQ(text_of(t), "") << "cleared on entry, never typed";
    EXPECT_EQ(row_text(1), "? 12,\"a,b\"");
  }
  {
    FrameTest::SetUp();
    rt::keyboard_reset();
    rt::keyboard_state_init();
    rt::rt_string* s = string_slot(1);
    rt::rt_string* u = string_slot(2);
    // With two variables the second comma would open a third field, so it is refused and the c
    // joins the b.
    ASSERT_TRUE(edit("? ", 2, 1, keys("a,b,c") + kEnterKey));
    EXPECT_EQ(text_of(s), "a");
    EXPECT_EQ(text_of(u), "bc") << "the third comma was refused";
    EXPECT_EQ(row_text(1), "? a,bc");
  }
  {
    FrameTest::SetUp();
    rt::keyboard_reset();
    rt::keyboard_state_init();
    // kInputTypeLine takes the whole line as one field, so commas and quotes are stored and echoed
    // unchanged.
    rt::rt_string* line = string_slot(1, rt::kInputTypeLine);
    ASSERT_TRUE(edit("? ", 1, 1, keys("x, \"y\" z,") + kEnterKey));
    EXPECT_EQ(text_of(line), "x, \"y\" z,");
    EXPECT_EQ(row_text(1), "? x, \"y\" z,");
  }
}

}  // namespace
}  // namespace xytest
