// A --fast run's files: each input file read once, whole, and served from that reading; a file
// past the memory limit read in blocks; output written in blocks. Every reader still sees what
// it sees one byte at a time: the same fields, errors, ends and positions.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/forwarding_backend.h"
#include "runtime/base/flags.h"
#include "runtime/base/process_exit.h"
#include "tests/files/files_test_util.h"

namespace xytest {
namespace {

using platform::call;

// The machine's files, except that every read whose bytes reach `bad_offset` of a file whose
// name ends in `bad_name` fails, all of it, as a bad sector fails: before it, reads succeed.
class bad_sector final : public platform::forwarding_backend {
 public:
  bad_sector(std::string bad_name, int64_t bad_offset)
      : bad_name_(std::move(bad_name)), bad_offset_(bad_offset) {}

  platform::file_handle create_file(const char* name, uint32_t access, uint32_t share,
                                    uint32_t disposition) override {
    const platform::file_handle h = real_.create_file(name, access, share, disposition);
    if (h != platform::kInvalidHandle) {
      const std::string n(name);
      positions_[h] = n.size() >= bad_name_.size() &&
                              n.compare(n.size() - bad_name_.size(), bad_name_.size(),
                                        bad_name_) == 0
                          ? 0
                          : -1;
    }
    return h;
  }
  bool read_file(platform::file_handle h, void* buffer, uint32_t count, uint32_t* done) override {
    const auto at = positions_.find(h);
    if (at != positions_.end() && at->second >= 0) {
      if (count > 0 && at->second + count > bad_offset_) {
        *done = 0;
        real_.set_last_error(platform::kErrorReadFault);
        return false;
      }
      const bool ok = real_.read_file(h, buffer, count, done);
      at->second += *done;
      return ok;
    }
    return real_.read_file(h, buffer, count, done);
  }
  bool set_file_pointer(platform::file_handle h, int64_t position) override {
    const auto at = positions_.find(h);
    if (at != positions_.end() && at->second >= 0) at->second = position;
    return real_.set_file_pointer(h, position);
  }
  bool close_handle(platform::file_handle h) override {
    positions_.erase(h);
    return real_.close_handle(h);
  }

 private:
  std::string bad_name_;
  int64_t bad_offset_;
  std::map<platform::file_handle, int64_t> positions_;  // -1: a file without a bad sector
};

enum class way { byte_by_byte, reading, blocks };

const char* name_of(way w) {
  switch (w) {
    case way::byte_by_byte:
      return "byte by byte";
    case way::reading:
      return "from a reading";
    case way::blocks:
      return "in blocks, past the memory limit";
  }
  return "";
}

class ReadAheadTest : public FilesTest {
 protected:
  void TearDown() override {
    set_way(way::byte_by_byte);
    FilesTest::TearDown();
  }

  // A fresh run read the given way: no reading kept from before.
  static void set_way(way w) {
    rt::fast_run.store(w != way::byte_by_byte);
    // In blocks: a limit that no file of the tests fits in.
    const char* limit = w == way::blocks ? "16" : "";
#ifdef _WIN32
    _putenv_s("XYRASTER_FAST_MEMORY", limit);
#else
    if (*limit != '\0') {
      setenv("XYRASTER_FAST_MEMORY", limit, 1);
    } else {
      unsetenv("XYRASTER_FAST_MEMORY");
    }
#endif
    rt::readings_forget();
  }

  // Everything the tool's loops can see of `path` as numbers, then as strings: each field's
  // result with file_eof and the position after it.
  std::vector<std::string> transcript(const std::string& path, way w) {
    set_way(w);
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
      {"plain decimals and their near relatives",
       "0,0.000,-0,+.5,-.25,007.50,123456789012345,1234567890123456,-99999999999999.9\r\n"
       "0.00000000000000000000001,1e3,12 ,  -12.5 ,3.4.5,--5,-,.,1.5\r\r2\n\r3\r4\n5\r\n"
       "65504,3.4028235e38,340282350000000000000000000000000000000,0.1,0.2,0.3\r\n"},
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
    const std::vector<std::string> by_byte = transcript(path, way::byte_by_byte);
    ASSERT_GE(by_byte.size(), 4u);
    EXPECT_EQ(transcript(path, way::reading), by_byte);
    EXPECT_EQ(transcript(path, way::blocks), by_byte);
  }
}

// A read that fails at a bad sector is met at the byte where reading one at a time meets it,
// whichever way the file is read, however large the read that first ran into it; before that
// byte everything reads as usual.
TEST_F(ReadAheadTest, AFaultyByteIsMetWhereReadingOneAtATimeMeetsIt) {
  std::string content;
  for (int i = 0; content.size() < 3 * static_cast<size_t>(rt::kReadAhead); ++i) {
    content += std::to_string(i) + ",2.5\r\n";
  }
  dir_.write("bad.csv", content);
  for (const int64_t offset : {int64_t{0}, int64_t{1}, int64_t{40},
                               rt::kFirstReadAhead + rt::kReadAhead + 3}) {
    SCOPED_TRACE("bad byte at " + std::to_string(offset));
    bad_sector faulty("bad.csv", offset);
    platform::services* previous = platform::set_os(&faulty);
    const std::vector<std::string> by_byte = transcript(dir_.at("bad.csv"), way::byte_by_byte);
    const std::vector<std::string> reading = transcript(dir_.at("bad.csv"), way::reading);
    const std::vector<std::string> blocks = transcript(dir_.at("bad.csv"), way::blocks);
    platform::set_os(previous);
    ASSERT_NE(std::find_if(by_byte.begin(), by_byte.end(),
                           [](const std::string& s) { return s.find("#75") != std::string::npos; }),
              by_byte.end())
        << "the fault was never met";
    EXPECT_EQ(reading, by_byte);
    EXPECT_EQ(blocks, by_byte);
  }
}

// The first open reads the file whole; every later open of it, by the same name or by another
// that reaches the same file, asks the system nothing more (by the same name, nothing at all).
TEST_F(ReadAheadTest, AFileIsReadOnceAndLaterOpensAskTheSystemNothing) {
  std::string content;
  for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i) + ",1.5\r\n";
  dir_.write("big.csv", content);
#ifndef _WIN32
  ASSERT_EQ(link(dir_.at("big.csv").c_str(), dir_.at("link.csv").c_str()), 0);
#endif
  set_way(way::reading);
  backend().forget_calls();
  for (int open = 0; open < 3; ++open) {
    open_file(dir_.at("big.csv"), rt::kOpenModeInput);
    ASSERT_FALSE(rt::error_pending());
    EXPECT_EQ(read_numbers(kTypeDouble, 100000).back(), "1.5");
    rt::file_close(1, true);
    if (open == 0) {
      EXPECT_LE(backend().count(call::read_file), 3) << "the file was not read whole";
      backend().forget_calls();
    }
  }
  EXPECT_TRUE(backend().calls().empty()) << "a later open by the same name asked the system";
#ifndef _WIN32
  open_file(dir_.at("link.csv"), rt::kOpenModeInput);
  ASSERT_FALSE(rt::error_pending());
  EXPECT_EQ(read_numbers(kTypeDouble, 100000).back(), "1.5");
  rt::file_close(1, true);
  EXPECT_EQ(backend().count(call::create_file), 1);
  EXPECT_EQ(backend().count(call::read_file), 0) << "the other name read the file again";
#endif
}

// What the run writes, it reads: a file open for input that the run then opens for output
// (the list overwritten by a result) reads the new bytes from where it stood, and a later
// open reads the file anew, as without a reading.
TEST_F(ReadAheadTest, AFileTheRunWritesIsReadAsWritten) {
  const auto run = [&](way w) {
    dir_.write("list.csv", "first,second,third\r\n");
    set_way(w);
    std::vector<std::string> seen;
    open_file(dir_.at("list.csv"), rt::kOpenModeInput, 1);
    for (const std::string& s : read_strings(1)) seen.push_back(s);
    open_file(dir_.at("list.csv"), rt::kOpenModeOutput, 2);
    rt::rt_string* line = make_var("0123456,new,lines");
    rt::file_print(2, line, false, false, true);
    rt::file_close(2, true);
    for (const std::string& s : read_strings()) seen.push_back(s);
    rt::file_close(1, true);
    open_file(dir_.at("list.csv"), rt::kOpenModeInput, 1);
    for (const std::string& s : read_strings()) seen.push_back(s);
    rt::file_close(1, true);
    rt::str_free(line);
    return seen;
  };
  const std::vector<std::string> by_byte = run(way::byte_by_byte);
  // After "first," the list stands at offset 6, in the middle of the new first field.
  EXPECT_EQ(by_byte, (std::vector<std::string>{"[first]", "[6]", "[new]", "[lines]",
                                               "[0123456]", "[new]", "[lines]"}));
  EXPECT_EQ(run(way::reading), by_byte);
  EXPECT_EQ(run(way::blocks), by_byte);
}

// Output is written in blocks: the lines reach the file at its close (or when a block is
// full), a failed write is raised at the close, and an ending writes out what is held.
TEST_F(ReadAheadTest, OutputIsWrittenInBlocksAtTheCloseAndAtAnEnding) {
  set_way(way::reading);
  rt::rt_string* line = make_var("12.5,-3.25");
  open_file(dir_.at("out.csv"), rt::kOpenModeOutput, 2);
  backend().forget_calls();
  for (int i = 0; i < 1000; ++i) rt::file_print(2, line, false, false, true);
  EXPECT_EQ(backend().count(call::write_file), 0) << "a line went out on its own";
  ASSERT_NE(rt::write_out_files, nullptr);
  rt::write_out_files();  // as end_process does
  EXPECT_EQ(backend().count(call::write_file), 1);
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "12.5,-3.25\r\n";
  EXPECT_EQ(dir_.read("out.csv"), expected);
  for (int i = 0; i < 10000; ++i) rt::file_print(2, line, false, false, true);
  rt::file_close(2, true);
  EXPECT_FALSE(rt::error_pending());
  EXPECT_EQ(dir_.read("out.csv")->size(), 11000u * 12);
  EXPECT_LE(backend().count(call::write_file), 1 + 11000 * 12 / rt::kWriteBlock + 1);

  // The disk fills: the error comes at the close, and the file is closed all the same.
  open_file(dir_.at("full.csv"), rt::kOpenModeOutput, 2);
  rt::file_print(2, line, false, false, true);
  backend().fail(call::write_file, 1, platform::kErrorDiskFull);
  rt::file_close(2, true);
  EXPECT_EQ(take_error(), 75u);
  EXPECT_EQ(rt::file_number_slot(2), -1);
  rt::str_free(line);
}

#ifndef _WIN32
// A pipe cannot go back over what a block took from it: it keeps its read per byte, and a
// put-back fails as it does without a reading.
TEST_F(ReadAheadTest, APipeIsReadByteByByteAndCannotPutBack) {
  const std::string fifo = dir_.at("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (way w : {way::byte_by_byte, way::reading}) {
    SCOPED_TRACE(name_of(w));
    set_way(w);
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
