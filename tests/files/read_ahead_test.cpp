// Read-ahead (--fast): a file opened only for reading is read in blocks, and every reader still
// sees what it sees one byte at a time: the same fields, errors, ends and positions.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "tests/files/files_test_util.h"

namespace xytest {
namespace {

using platform::call;

class ReadAheadTest : public FilesTest {
 protected:
  void TearDown() override {
    rt::file_read_ahead.store(false);
    FilesTest::TearDown();
  }

  // Everything the tool's loops can see of `path` as numbers, then as strings: each field's
  // result with file_eof and the position after it.
  std::vector<std::string> transcript(const std::string& path, bool read_ahead) {
    rt::file_read_ahead.store(read_ahead);
    std::vector<std::string> seen;
    for (bool numbers : {true, false}) {
      open_file(path, rt::kOpenModeInput);
      seen.push_back("open " + std::to_string(take_error()));
      rt::rt_string* var = rt::str_new(0, false);
      for (int field = 0; field < 40000 && rt::file_eof(1) == 0; ++field) {
        if (numbers) {
          seen.push_back(number_result(rt::file_input_number(1, kTypeDouble)));
        } else {
          rt::file_input_string(1, var);
          seen.push_back(rt::error_pending() ? "#" + std::to_string(take_error())
                                             : "[" + text_of(var) + "]");
        }
        seen.back() += " at " + std::to_string(rt::slot_position(rt::file_number_slot(1)));
      }
      // One read past the end, as a run that goes on after the last field would make.
      seen.push_back(number_result(rt::file_input_number(1, kTypeDouble)) + " eof " +
                     std::to_string(rt::file_eof(1)));
      rt::str_free(var);
      rt::file_close(0, false);
    }
    return seen;
  }
};

// Contents whose bytes meet the edge between two blocks: a block's last byte, the line break
// split between two blocks, a Ctrl+Z just inside and just past the edge, a file of several
// large blocks.
std::vector<std::pair<std::string, std::string>> edge_contents() {
  const int64_t edge = rt::kFirstReadAhead + rt::kReadAhead;
  std::string lines;
  for (int i = 0; lines.size() < 3 * static_cast<size_t>(rt::kReadAhead); ++i) {
    lines += std::to_string(i) + "," + std::to_string(i * 7 % 1000) + ".25\r\n";
  }
  const auto padded = [](int64_t size, const std::string& tail) {
    std::string s(static_cast<size_t>(size) - tail.size(), ' ');
    s.replace(0, 4, "1,2,");
    return s + tail;
  };
  return {
      {"a CR as a block's last byte, its LF the next block's first",
       padded(edge, "3\r") + "\n4,5\r\n"},
      {"a block ends the file after a line break", padded(edge, "3,4\r\n")},
      {"a Ctrl+Z as a block's last byte", padded(edge, "3,\x1a") + "7,8\r\n"},
      {"a Ctrl+Z as a block's first byte", padded(edge, "3,4\r\n") + "\x1a" + "9"},
      {"a quoted field across the edge", padded(edge - 3, "\"a,") + "b\"x,7\r\n"},
      {"spaces before the end across the edge", padded(edge, "5,6\r\n   ") + "  "},
      {"numbers parted by spaces across the edge", padded(edge, "3 ") + "4  5 \r\n6"},
      {"a number across the edge, its line break in the next block",
       padded(edge, "3,-12.5e") + "+1\r\n\r\n7"},
      {"several large blocks of lines", lines},
  };
}

TEST_F(ReadAheadTest, ReadersSeeTheSameFieldsErrorsEndsAndPositionsAsByteByByte) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(XY_FIXTURES)) {
    files.emplace_back(entry.path().filename().string(), entry.path().string());
  }
  for (const auto& [what, content] : edge_contents()) {
    dir_.write(std::to_string(files.size()) + ".csv", content);
    files.emplace_back(what, dir_.at(std::to_string(files.size()) + ".csv"));
  }
  ASSERT_GT(files.size(), edge_contents().size()) << "no fixtures found in " << XY_FIXTURES;
  for (const auto& [what, path] : files) {
    SCOPED_TRACE(what);
    const std::vector<std::string> by_byte = transcript(path, false);
    ASSERT_GE(by_byte.size(), 4u);
    EXPECT_EQ(transcript(path, true), by_byte);
  }
}

TEST_F(ReadAheadTest, BlocksReachTheSystemAndTheSizeComesWithTheOpen) {
  std::string content;
  for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i) + ",1.5\r\n";
  dir_.write("big.csv", content);
  rt::file_read_ahead.store(true);
  open_file(dir_.at("big.csv"), rt::kOpenModeInput);
  ASSERT_FALSE(rt::error_pending());
  backend().forget_calls();
  const std::vector<std::string> numbers = read_numbers(kTypeDouble, 100000);
  EXPECT_EQ(numbers.back(), "1.5");
  // The open's first byte, then large blocks, then the reads that find the end.
  const int blocks = static_cast<int>((content.size() - rt::kFirstReadAhead) / rt::kReadAhead) + 2;
  EXPECT_LE(backend().count(call::read_file), blocks + 2);
  EXPECT_EQ(backend().count(call::get_file_size), 0) << "every end-of-file test asked for it";
  EXPECT_EQ(backend().count(call::set_file_pointer), 0) << "put-backs left the block";
}

#ifndef _WIN32
// A pipe cannot go back over what a block took from it: it keeps its read per byte, and a
// put-back fails as it does without read-ahead.
TEST_F(ReadAheadTest, APipeIsReadByteByByteAndCannotPutBack) {
  const std::string fifo = dir_.at("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (bool read_ahead : {false, true}) {
    SCOPED_TRACE(read_ahead ? "read-ahead" : "byte by byte");
    rt::file_read_ahead.store(read_ahead);
    rt::rt_string name = view(fifo);
    const int64_t slot = rt::slot_open(&name, rt::kAccessRead, 0, rt::kOpenExistingKind);
    ASSERT_GE(slot, 0);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "ab", 2), 2);
    backend().forget_calls();
    uint8_t byte = 0;
    EXPECT_EQ(rt::slot_read(static_cast<int32_t>(slot), -1, &byte, 1), 0);
    EXPECT_EQ(byte, 'a');
    EXPECT_EQ(backend().calls().back().detail, "1") << "a block was asked of a pipe";
    EXPECT_EQ(rt::slot_seek(static_cast<int32_t>(slot), 0), rt::kSlotWrongDirection);
    EXPECT_EQ(rt::slot_read(static_cast<int32_t>(slot), -1, &byte, 1), 0);
    EXPECT_EQ(byte, 'b');
    close(writer);
    rt::slot_close(static_cast<int32_t>(slot));
  }
}
#endif

}  // namespace
}  // namespace xytest
