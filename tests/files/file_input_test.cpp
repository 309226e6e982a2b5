// Sequential input: how numeric and string fields are cut from the bytes of a file, what the
// scanner makes of them, and the checks before reading.
#include "tests/files/files_test_util.h"

namespace xytest {
namespace {

using platform::call;

// Writes chosen bytes to a file, opens it as number 1 for sequential input and compares each read
// against a row, with FilesTest's read_numbers and read_strings writing one entry per read.
// Numeric rows cover separators (comma, line break, and a space after a number), the &H, &O and &B
// prefixes, exponents written with E or D, malformed text, and overflow raising 6. String rows
// cover quotes, trimming, line breaks and byte 26 ending the data. The last two tests check the
// errors raised before any byte is read and count the platform reads a short line costs.
class FileInputTest : public FilesTest {
 protected:
  // Writes `content` to a file and opens it as number 1 for sequential input.
  void open_content(const std::string& content) {
    // Closes every file first so that number 1 is free for each row.
    rt::file_close(0, false);
    dir_.write("in.csv", content);
    open_file(dir_.at("in.csv"), rt::kOpenModeInput);
    ASSERT_FALSE(rt::error_pending());
  }
};

struct field_case {
  std::string content;
  std::vector<std::string> fields;  // value, [string] or #error, one per read
};

TEST_F(FileInputTest, NumericFields) {
  // 256 ones still fit a double ("1.11111111e+255"), but 258 digits raise 6.
  const std::string ones(256, '1');
  // Worked rows: "12abc,7" gives 12 then 7, so the rest of a field after the number is dropped up
  // to the comma. "5-3,7" gives 5. "\t5,7" gives 0 before 7. "1.5;2.25\r\n3" drops everything up
  // to the line break. The huge negative exponent gives 0, while the huge positive one raises 6.
  const field_case rows[] = {
      {"1.5", {"1.5"}},
      {"-0.05", {"-0.05"}},
      {".5", {"0.5"}},
      {"1E3,1e+3,1D2,1d-2", {"1000", "1000", "100", "0.01"}},
      {"12abc,7", {"12", "7"}},
      {"5-3,7", {"5", "7"}},
      {",,", {"0", "0"}},
      {"&HFF,&hff,&O17,&b101", {"255", "255", "15", "5"}},
      {"&x5,7", {"0", "7"}},
      {"&H,&", {"0", "0"}},
      {"&HFFg,1", {"255", "1"}},
      {"&O78,&B12,2", {"7", "1", "2"}},
      {"1.5,2.25\r\n", {"1.5", "2.25"}},
      {"1.5 2.25\r\n", {"1.5", "2.25"}},
      {"1.5   ,2.25", {"1.5", "2.25"}},
      {"1.5 \r\n2.25", {"1.5", "2.25"}},
      {"1.5;2.25\r\n3", {"1.5", "3"}},
      {"\t5,7", {"0", "7"}},
      {"  42  \r\n", {"42"}},
      {"\r\n\r\n", {"0", "0"}},
      {"007,100,0.000,-0,-.25", {"7", "100", "0", "0", "-0.25"}},
      {"1e5e3,2", {"100000", "2"}},
      {"-+5,1.2.3,E5,+7", {"0", "1.2", "0", "7"}},
      {"\"5\",6", {"0", "6"}},
      {"1,\x1a" "2", {"1", "#62"}},
      {"   ", {"#62"}},
      {"1E0000000000000000000003", {"1000"}},
      {"1E-123456789012345678,5", {"0", "5"}},
      {"1E123456789012345678,5", {"#6", "5"}},
      {"1E1234567890123456789,5", {"#6", "5"}},
      {ones + ",5", {"1.11111111e+255", "5"}},
      {ones + "12,5", {"#6", "5"}},
      {"0." + std::string(300, '0') + "1,5", {"1e-301", "5"}},
      {"&H" + std::string(257, 'F') + ",5", {"#6", "5"}},
      {"&H" + std::string(17, '0') + ",5", {"#6", "5"}},
  };
  for (const auto& row : rows) {
    open_content(row.content);
    EXPECT_EQ(read_numbers(), row.fields) << row.content.substr(0, 40);
  }
}

TEST_F(FileInputTest, NumericFieldsForASinglePrecisionVariable) {
  // Read into a single-precision variable, values beyond the single range raise 6. After the #6,
  // the next field, -1E39, is read by the same double rules as in NumericFields.
  const field_case rows[] = {
      {"3.4E+38", {"3.4e+38"}},
      {"3.4028234663E+38,1", {"#6", "1"}},
      {"1E39,-1E39", {"#6", "-1e+39"}},
      {"12.5,-3.25", {"12.5", "-3.25"}},
  };
  for (const auto& row : rows) {
    open_content(row.content);
    EXPECT_EQ(read_numbers(rt::kTypeSingle), row.fields) << row.content;
  }
}

TEST_F(FileInputTest, StringFields) {
  // Unquoted fields are trimmed of spaces and tabs. After a closing quote, " tail" is dropped up
  // to the comma. A quote inside an unquoted field is kept. An unterminated quote reads to the end
  // of the file. "\n\r" counts as one break.
  const field_case rows[] = {
      {"  name with spaces  \r\n", {"[name with spaces]"}},
      {"a,b\r\n", {"[a]", "[b]"}},
      {"\"x,y\r\nz\" tail,next\r\n", {"[x,y\r\nz]", "[next]"}},
      {"\tTabbed\t\r\n", {"[Tabbed]"}},
      {"\"  keep  \"\r\n", {"[  keep  ]"}},
      {"ab\"cd\",e", {"[ab\"cd\"]", "[e]"}},
      {"\"unterminated", {"[unterminated]"}},
      {"\"q\"\r\n\"r\"", {"[q]", "[r]"}},
      {"x\n\ry\r", {"[x]", "[y]"}},
      {"\r\n", {"[]"}},
      {",", {"[]"}},
      {"a\x1a,b", {"[a]"}},
      {"   ", {"#62"}},
      {"D:\\data\\A.csv\r\n", {"[D:\\data\\A.csv]"}},
  };
  for (const auto& row : rows) {
    open_content(row.content);
    EXPECT_EQ(read_strings(), row.fields) << row.content;
  }
}

TEST_F(FileInputTest, ChecksBeforeReading) {
  dir_.write("empty.csv", "");
  dir_.write("out.csv", "");
  rt::rt_string* var = make_var("old");

  rt::file_input_string(9, var);
  // Number 9 is not open: 52 for both kinds of read.
  EXPECT_EQ(take_error(), 52u);
  EXPECT_EQ(rt::file_input_number(9, kTypeDouble), 0.0L);
  EXPECT_EQ(take_error(), 52u);

  open_file(dir_.at("out.csv"), rt::kOpenModeOutput, 2);
  rt::file_input_string(2, var);
  // The file is open for output, so reading raises 54.
  EXPECT_EQ(take_error(), 54u);
  EXPECT_EQ(rt::file_input_number(2, kTypeDouble), 0.0L);
  EXPECT_EQ(take_error(), 54u);

  // Sequential input asked with write access only: open, but not readable.
  const std::string empty_path = dir_.at("empty.csv");
  rt::rt_string name = view(empty_path);
  rt::file_open(&name, rt::kOpenModeInput, 3, 0, 3, 0, false);
  ASSERT_FALSE(rt::error_pending()) << rt::error_state.error_number;
  rt::file_input_string(3, var);
  // The file opened without error, but reading it raises 75 and the variable keeps "old".
  EXPECT_EQ(take_error(), 75u);
  EXPECT_EQ(rt::file_input_number(3, kTypeDouble), 0.0L);
  EXPECT_EQ(take_error(), 75u);
  EXPECT_EQ(text_of(var), "old");

  rt::file_input_string(-1, var);
  // Negative numbers are not checked like file numbers.
  EXPECT_FALSE(rt::error_pending()) << "negative numbers are network streams";

  open_file(fixture("eof_crlf.csv"), rt::kOpenModeInput, 4);
  backend().forget_calls();
  rt::raise_error(6);
  // With 6 pending, neither read touches the file and the pending number is still 6 afterwards.
  rt::file_input_string(4, var);
  EXPECT_EQ(rt::file_input_number(4, kTypeDouble), 0.0L);
  EXPECT_EQ(backend().count(call::read_file), 0) << "nothing is read while an error is pending";
  EXPECT_EQ(take_error(), 6u);
  EXPECT_EQ(text_of(var), "old");
}

TEST_F(FileInputTest, OneReadPerByteAndOneLookPastEachLineBreak) {
  open_content("12.5,-3.25\r\n");
  backend().forget_calls();
  // "12.5,-3.25\r\n" is 4 + 1 + 5 + 2 = 12 bytes, each read on its own.
  EXPECT_EQ(read_numbers(rt::kTypeSingle), (std::vector<std::string>{"12.5", "-3.25"}));
  // 12 bytes, plus the look past the break that meets the end.
  EXPECT_EQ(backend().count(call::read_file), 13);
  for (const auto& c : backend().calls()) {
    if (c.kind == call::read_file) {
      EXPECT_EQ(c.detail, "1");
    }
  }
}

}  // namespace
}  // namespace xytest
