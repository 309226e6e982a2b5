// Sequential output: the bytes file_print writes, the column it keeps for print zones, and the
// checks before writing.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "runtime/frame/statements.h"
#include "tests/files/files_test_util.h"

namespace xytest {
namespace {

using platform::call;
using FileOutputTest = FilesTest;

// Each row prints once into a fresh out.csv. Zones are 14 wide, starting at 1, 15 and 29, and a
// zone always moves to the next start after the column, so 14 x's ending at 15 gain 14 spaces. A
// CR sets the column back to 1 and an LF leaves it as it is, so "ab\rcd" pads 12 from column 3 and
// "ab\ncd" pads 10 from column 5.
TEST_F(FileOutputTest, TextSpaceZoneAndLineEnd) {
  // Thirteen letters leave the column at 14, so one space reaches the zone start at 15.
  const std::string thirteen = "abcdefghijklm";
  const struct {
    std::string text;
    bool space, zone, end;
    std::string bytes;
    int64_t column;
  } rows[] = {
      {"1.5,-3.2", false, false, true, "1.5,-3.2\r\n", 1},
      {"", false, false, true, "\r\n", 1},
      {"", false, false, false, "", 1},
      {"abc", false, true, false, "abc" + std::string(11, ' '), 15},
      {thirteen, false, true, false, thirteen + " ", 15},
      {"ab", true, false, false, "ab ", 4},
      {"ab", true, true, true, "ab" + std::string(12, ' ') + "\r\n", 1},
      {"ab\rcd", false, true, false, "ab\rcd" + std::string(12, ' '), 15},
      {"ab\ncd", false, true, false, "ab\ncd" + std::string(10, ' '), 15},
      {std::string(14, 'x'), false, true, false, std::string(14, 'x') + std::string(14, ' '), 29},
  };
  for (const auto& row : rows) {
    rt::file_close(0, false);
    open_file(dir_.at("out.csv"), rt::kOpenModeOutput);
    rt::rt_string* text = make_var(row.text.c_str());
    // make_var stops at the first 0 byte; none of the rows holds one.
    rt::file_print(1, text, row.space, row.zone, row.end);
    EXPECT_FALSE(rt::error_pending());
    // The column is read from the slot bound to number 1 while it is still open.
    EXPECT_EQ(rt::slot_ref(rt::file_number_slot(1)).column, row.column) << row.text;
    rt::file_close(1, true);
    EXPECT_EQ(dir_.read("out.csv"), row.bytes) << row.text;
  }
}

// The column lives in the slot between calls: the first "a" pads 13 to column 15, the second
// starts at 16 and pads 13 to 29, and the third ends the line, so the fourth starts again at 1.
TEST_F(FileOutputTest, ColumnCarriesAcrossCallsUntilALineEnd) {
  open_file(dir_.at("out.csv"), rt::kOpenModeOutput);
  rt::rt_string* a = make_var("a");
  rt::file_print(1, a, false, true, false);
  rt::file_print(1, a, false, true, false);
  rt::file_print(1, a, false, false, true);
  rt::file_print(1, a, true, false, true);
  rt::file_close(1, true);
  EXPECT_EQ(dir_.read("out.csv"),
            "a" + std::string(13, ' ') + "a" + std::string(13, ' ') + "a\r\na \r\n");
}

TEST_F(FileOutputTest, ChecksBeforeWriting) {
  rt::rt_string* text = make_var("x");
  // Number 5 was never opened, so the print raises 52 before any file is touched.
  rt::file_print(5, text, false, false, true);
  EXPECT_EQ(take_error(), 52u);

  rt::file_print(-1, text, false, false, true);
  EXPECT_FALSE(rt::error_pending()) << "negative numbers are network streams";

  dir_.write("in.csv", "1\r\n");
  open_file(dir_.at("in.csv"), rt::kOpenModeInput, 1);
  backend().forget_calls();
  rt::file_print(1, text, false, false, true);
  // A file opened for input refuses the print with 54; no write reaches the backend and the file
  // keeps its contents.
  EXPECT_EQ(take_error(), 54u);
  EXPECT_EQ(backend().count(call::write_file), 0);
  EXPECT_EQ(dir_.read("in.csv"), "1\r\n");

  // Sequential output asked with read access only: open, but not writable.
  const std::string readable_path = dir_.at("readable.csv");
  rt::rt_string name = view(readable_path);
  // The third argument asks for access 2. The open succeeds, and the refusal comes only at the
  // print, as 75.
  rt::file_open(&name, rt::kOpenModeOutput, 2, 0, 2, 0, false);
  ASSERT_FALSE(rt::error_pending());
  rt::file_print(2, text, false, false, true);
  EXPECT_EQ(take_error(), 75u);

  open_file(dir_.at("out.csv"), rt::kOpenModeOutput, 3);
  // With 6 already pending, the print writes nothing and leaves 6 in place of any error of its
  // own.
  rt::raise_error(6);
  rt::file_print(3, text, false, false, true);
  EXPECT_EQ(take_error(), 6u);
  rt::file_close(3, true);
  EXPECT_EQ(dir_.read("out.csv"), "") << "nothing is written while an error is pending";
}

TEST_F(FileOutputTest, ScreenDeviceOutputGoesToTheScreenHook) {
  // This is static because the hook is a lambda without captures, which can reach only static or
  // global state.
  static std::string seen;
  seen.clear();
  rt::file_screen_print = [](const rt::rt_string* text, bool line_end) {
    seen += text_of(text) + (line_end ? "|" : "");
  };
  open_file("SCRN:", rt::kOpenModeOutput);
  rt::rt_string* text = make_var("hello");
  rt::file_print(1, text, false, false, true);
  rt::file_print(1, text, false, false, false);
  // The hook is cleared so that no later code calls this lambda; the next print then shows that a
  // missing hook raises nothing.
  rt::file_screen_print = nullptr;
  EXPECT_FALSE(rt::error_pending());
  EXPECT_EQ(seen, "hello|hello");
  rt::file_print(1, text, false, false, true);
  EXPECT_FALSE(rt::error_pending()) << "without a hook, screen output is dropped";
}

#ifndef _WIN32  // POSIX FIFOs (mkfifo) and their broken pipe exist on Linux only.
// Output to a FIFO whose reader has gone: the write raises 75 like any other failed write,
// the error dialog reports it after the statement, and on Yes the routine goes on.
TEST_F(FileOutputTest, APipeWhoseReaderHasGoneRaises75ThroughTheDialog) {
  const std::string fifo = dir_.at("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The read end is opened first, without blocking, so the output open finds a reader on the FIFO.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  open_file(fifo, rt::kOpenModeOutput);
  ASSERT_FALSE(rt::error_pending());
  rt::rt_string* text = make_var("row");
  rt::file_print(1, text, false, false, true);
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_STREQ(got, "row\r\n");
  ::close(reader);

  // Once the reader is closed, the next write fails; the dialog is answered with Yes.
  backend().answer_boxes({platform::kIdYes});
  {
    rt::routine r;
    rt::file_print(1, text, false, false, true);
    r.end(41);
  }
  const std::vector<platform::box_record> boxes = backend().boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Unhandled Error #75");
  EXPECT_EQ(boxes[0].text, "Line: 41 (in main module)\nPath/File access error\nContinue?");
  EXPECT_FALSE(rt::error_pending());
  rt::file_close(1, true);
  EXPECT_FALSE(rt::error_pending());
}
#endif

}  // namespace
}  // namespace xytest
