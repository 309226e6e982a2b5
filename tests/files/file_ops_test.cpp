// Opening, closing and end of file on numbered files: the open errors with real files and
// with injected platform failures, the end-of-file rules, byte 26, close one or all.
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "tests/files/files_test_util.h"
#include "tests/support/wine.h"

namespace xytest {
namespace {

using platform::call;

using FileOpenTest = FilesTest;

// Whether the system refuses to write a file whose write permission is off. Windows does;
// Wine keeps the read-only attribute in the Unix permission bits, which root passes, and
// the Linux layer looks at the bits itself.
bool write_protection_holds(const std::string& read_only_file) {
#ifdef _WIN32
  // Checks opening, closing and end of file on numbered files through the runtime's file API,
  // using real files in the test folder and platform calls made to fail through the scripted
  // backend. Every open row is followed by closing all files, so one wrong open cannot spoil the
  // rows after it, and take_error supplies the pending number for comparison. End-of-file fixtures
  // are each read twice, once as numbers and once as strings, looping while file_eof is 0. The
  // failure rows also fix whether the file stays open and check that a failed write leaves the
  // data file unchanged.
  const HANDLE h = CreateFileA(read_only_file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  // If the file cannot be opened for writing, protection holds; otherwise the handle is closed and
  // the read-only rows are skipped.
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
#else
  (void)read_only_file;
  // Elsewhere protection is assumed to hold.
  return true;
#endif
}

TEST_F(FileOpenTest, OpenErrorsFromRealFiles) {
  dir_.write("data.csv", "1,2\r\n");
  dir_.write("readonly.csv", "1\r\n");
  // 0444 leaves only read permission, for the read-only rows added below.
  ASSERT_EQ(chmod(dir_.at("readonly.csv").c_str(), 0444), 0);
  dir_.make_folder("folder");
#ifndef _WIN32
  drive_config drives;  // no letter but C: and Z: mapped, whatever the user's configuration
#endif
  struct row {
    std::string name;
    int32_t mode;
    uint32_t error;
  };
  // Missing folders give 76, a folder opened as a file 70, a name with a question mark 53, "COM:"
  // and "com0:" 64, and a COM port with settings 68.
  std::vector<row> rows = {
      {dir_.at("missing.csv"), rt::kOpenModeInput, 53},
      {dir_.at("nofolder/data.csv"), rt::kOpenModeInput, 76},
      {dir_.at("nofolder/out.csv"), rt::kOpenModeOutput, 76},
      {dir_.at("folder"), rt::kOpenModeInput, 70},
      {dir_.at("folder"), rt::kOpenModeOutput, 70},
      // Wine answers a folder named with a trailing separator with 5 (access denied), where
      // Windows and the Linux layer say 3 (path not found).
      {dir_.at("folder/"), rt::kOpenModeInput, under_wine() ? 70u : 76u},
      {"Q:\\nowhere\\data.csv", rt::kOpenModeInput, 76},
      {dir_.at("bad?name.csv"), rt::kOpenModeOutput, 53},
      {"COM:", rt::kOpenModeOutput, 64},
      {"com0:", rt::kOpenModeInput, 64},
      {"COM1:9600,N,8,1", rt::kOpenModeOutput, 68},
  };
  if (write_protection_holds(dir_.at("readonly.csv"))) {
    rows.push_back({dir_.at("readonly.csv"), rt::kOpenModeOutput, 70});
    rows.push_back({dir_.at("readonly.csv"), rt::kOpenModeAppend, 70});
  } else {
    std::printf("the read-only rows are left out: this system writes read-only files\n");
  }
  for (const auto& row : rows) {
    open_file(row.name, row.mode);
    EXPECT_EQ(take_error(), row.error) << row.name << " mode " << row.mode;
    // A state of 0 means number 1 is not open after the failed open.
    EXPECT_EQ(rt::file_number_state(1), 0) << row.name << ": nothing stays open";
    rt::file_close(0, false);  // a wrong open would take every later row down with it
  }
  // The refused output and append opens left the read-only file as it was.
  EXPECT_EQ(dir_.read("readonly.csv"), "1\r\n");
}

TEST_F(FileOpenTest, OpenErrorsFromArguments) {
  const std::string path = dir_.at("data.csv");
  dir_.write("data.csv", "1\r\n");
  rt::rt_string name = view(path);
  // Worked rows: numbers 0 and -1 give 52. Mode 1 with a given length of 0 or -2 gives 5, while -1
  // is accepted. Mode 6, access 4 and lock 5 each give 5.
  const struct {
    int32_t mode, access, lock, number;
    int64_t length;
    bool given;
    uint32_t error;
  } rows[] = {
      {3, 0, 0, 0, 0, false, 52},   {3, 0, 0, -1, 0, false, 52},
      {1, 0, 0, 1, 0, true, 5},     {1, 0, 0, 1, -2, true, 5},
      {6, 0, 0, 1, 0, false, 5},    {3, 4, 0, 1, 0, false, 5},
      {3, 0, 5, 1, 0, false, 5},    {1, 0, 0, 1, -1, true, 0},
  };
  for (const auto& r : rows) {
    rt::file_open(&name, r.mode, r.access, r.lock, r.number, r.length, r.given);
    EXPECT_EQ(take_error(), r.error) << "mode " << r.mode << " number " << r.number;
    rt::file_close(0, false);
  }

  open_file(path, rt::kOpenModeInput, 1);
  open_file(dir_.at("other.csv"), rt::kOpenModeOutput, 1);
  // Number 1 is already taken, so the second open raises 55.
  EXPECT_EQ(take_error(), 55u);
  EXPECT_FALSE(dir_.read("other.csv").has_value()) << "the second open touched nothing";
  EXPECT_EQ(rt::file_input_number(1, kTypeDouble), 1.0L) << "the first file stays open";
}

TEST_F(FileOpenTest, NothingHappensWhileAnErrorIsPending) {
  rt::raise_error(62);
  // With 62 pending, open creates no file and opens no number.
  open_file(dir_.at("new.csv"), rt::kOpenModeOutput);
  EXPECT_FALSE(dir_.read("new.csv").has_value());
  EXPECT_EQ(rt::file_number_state(1), 0);
  EXPECT_EQ(take_error(), 62u);
}

TEST_F(FileOpenTest, OutputEmptiesOrCreatesAndAppendContinuesAtTheEnd) {
  dir_.write("out.csv", "old line\r\n");
  dir_.write("log.csv", "abc");
  rt::rt_string* text = make_var("new");
  open_file(dir_.at("out.csv"), rt::kOpenModeOutput, 1);
  open_file(dir_.at("created.csv"), rt::kOpenModeOutput, 2);
  open_file(dir_.at("log.csv"), rt::kOpenModeAppend, 3);
  open_file(dir_.at("fresh_log.csv"), rt::kOpenModeAppend, 4);
  ASSERT_FALSE(rt::error_pending());
  // Each print writes "new" followed by a line break. Output empties or creates its file; append
  // adds after the existing bytes, as in "abcnew\r\n".
  for (int32_t n = 1; n <= 4; ++n) rt::file_print(n, text, false, false, true);
  rt::file_close(0, false);
  EXPECT_EQ(dir_.read("out.csv"), "new\r\n");
  EXPECT_EQ(dir_.read("created.csv"), "new\r\n");
  EXPECT_EQ(dir_.read("log.csv"), "abcnew\r\n");
  EXPECT_EQ(dir_.read("fresh_log.csv"), "new\r\n");
  for (int32_t n = 1; n <= 4; ++n) EXPECT_EQ(rt::file_number_state(n), 0) << n;
  EXPECT_EQ(rt::slot_ref(0).mode, rt::kModeOutput) << "append is stored as output";
}

// The main routine's loop over each fixture: while file_eof is 0, read one more field. Each
// read yields a value, a bracketed string, or #<error>.
TEST_F(FileOpenTest, EndOfFileRules) {
  // eof_cr_cr yields an empty field after each pair, read as 0 or []. The trailing-spaces fixture
  // ends in a read that meets only spaces and raises 62. The Ctrl-Z fixtures stop at byte 26, and
  // a file starting with it yields nothing.
  const struct {
    const char* fixture;
    std::vector<std::string> numbers;
    std::vector<std::string> strings;
  } rows[] = {
      {"eof_crlf.csv", {"1", "2", "3", "4"}, {"[1]", "[2]", "[3]", "[4]"}},
      {"eof_lfcr.csv", {"1", "2", "3", "4"}, {"[1]", "[2]", "[3]", "[4]"}},
      {"eof_lone_cr.csv", {"1", "2", "3", "4"}, {"[1]", "[2]", "[3]", "[4]"}},
      {"eof_lone_lf.csv", {"1", "2", "3", "4"}, {"[1]", "[2]", "[3]", "[4]"}},
      {"eof_cr_cr.csv", {"1", "2", "0", "3", "4", "0"},
       {"[1]", "[2]", "[]", "[3]", "[4]", "[]"}},
      {"eof_ctrl_z_mid.csv", {"1", "2"}, {"[1]", "[2]"}},
      {"eof_ctrl_z_mid_line.csv", {"1", "2"}, {"[1]", "[2]"}},
      {"eof_ctrl_z_after_last_break.csv", {"1", "2", "3", "4"}, {"[1]", "[2]", "[3]", "[4]"}},
      {"eof_ctrl_z_first.csv", {}, {}},
      {"eof_empty.csv", {}, {}},
      {"eof_no_final_break.csv", {"1", "2", "3", "4"}, {"[1]", "[2]", "[3]", "[4]"}},
      {"eof_trailing_empty_line.csv", {"1", "2", "3", "4", "0"},
       {"[1]", "[2]", "[3]", "[4]", "[]"}},
      {"eof_trailing_spaces.csv", {"1", "2", "3", "4", "#62"},
       {"[1]", "[2]", "[3]", "[4]", "#62"}},
  };
  for (const auto& row : rows) {
    open_file(fixture(row.fixture), rt::kOpenModeInput);
    ASSERT_FALSE(rt::error_pending()) << row.fixture;
    EXPECT_EQ(read_numbers(), row.numbers) << row.fixture;
    // After the loop, file_eof reports -1.
    EXPECT_EQ(rt::file_eof(1), -1) << row.fixture;
    rt::file_close(1, true);

    open_file(fixture(row.fixture), rt::kOpenModeInput);
    EXPECT_EQ(read_strings(), row.strings) << row.fixture;
    rt::file_close(1, true);
  }
}

TEST_F(FileOpenTest, ByteTwentySixStaysUnreadAndEndsEveryLaterRead) {
  open_file(fixture("eof_ctrl_z_mid.csv"), rt::kOpenModeInput);
  int32_t slot = rt::file_number_slot(1);
  // The two values before byte 26 read normally.
  EXPECT_EQ(rt::file_input_number(1, kTypeDouble), 1.0L);
  EXPECT_EQ(rt::file_input_number(1, kTypeDouble), 2.0L);
  EXPECT_EQ(rt::file_eof(1), -1);
  EXPECT_EQ(rt::slot_position(slot), 5) << "positioned on the byte 26";
  for (int i = 0; i < 3; ++i) {
    // Each read at byte 26 returns -1 and leaves the position where it was, so every later read
    // still ends there.
    EXPECT_EQ(rt::file_read_byte(slot), -1);
    EXPECT_EQ(rt::slot_position(slot), 5);
  }
  EXPECT_EQ(rt::file_input_number(1, kTypeDouble), 0.0L);
  // Input at byte 26 raises 62 and returns 0.
  EXPECT_EQ(take_error(), 62u);

  // A file that starts with byte 26 is at its end right after opening.
  open_file(fixture("eof_ctrl_z_first.csv"), rt::kOpenModeInput, 2);
  EXPECT_EQ(rt::file_eof(2), -1);
  rt::rt_string* kept = make_var("old");
  rt::file_input_string(2, kept);
  EXPECT_EQ(take_error(), 62u);
  EXPECT_EQ(text_of(kept), "") << "end of data empties the variable";
}

TEST_F(FileOpenTest, CloseAndEndOfFileOnNumbersThatAreNotOpen) {
  // Closing numbers that are not open, including -2 and 0, raises nothing.
  rt::file_close(7, true);
  rt::file_close(-2, true);
  rt::file_close(0, true);
  EXPECT_FALSE(rt::error_pending()) << "closing a free number is no error";

  const int32_t numbers[] = {7, 0, rt::kMaxFileNumber + 1};
  // file_eof on 7, 0 and one past kMaxFileNumber returns 0 and raises 52.
  for (int32_t n : numbers) {
    EXPECT_EQ(rt::file_eof(n), 0);
    EXPECT_EQ(take_error(), 52u) << n;
  }
  EXPECT_EQ(rt::file_eof(-3), 0) << "negative numbers are network streams";
  EXPECT_FALSE(rt::error_pending());

  // file_eof reports even while an error is pending.
  open_file(fixture("eof_empty.csv"), rt::kOpenModeInput);
  rt::raise_error(6);
  // file_eof still answers while an error is pending, but the close below is ignored and the
  // number stays open.
  EXPECT_EQ(rt::file_eof(1), -1);
  rt::file_close(1, true);
  EXPECT_EQ(rt::file_number_state(1), 1) << "close does nothing while an error is pending";
  EXPECT_EQ(take_error(), 6u);

  // "SCRN:" opens for output, but file_eof on it raises 5.
  open_file("SCRN:", rt::kOpenModeOutput, 2);
  EXPECT_EQ(rt::file_eof(2), 0);
  EXPECT_EQ(take_error(), 5u);
}

// Statement-level errors from injected platform failures: (call, which one, error) -> number.
TEST_F(FileOpenTest, InjectedFailuresRaiseTheMappedErrors) {
  dir_.write("data.csv", "12 34\r\n56\r\n");
  const std::string path = dir_.at("data.csv");
  enum action { open_input, read_number, read_string, print_line, open_append };
  // Each row pairs an action with the platform call to fail and its error code, then gives the
  // expected runtime number and whether number 1 stays open. For opens, a missing file and too
  // many open files both give 53, access denied and sharing violation give 70, and an invalid
  // drive or a drive that is not ready gives 68.
  const struct {
    action act;
    call kind;
    uint32_t error;
    uint32_t expected;
    bool stays_open;
  } rows[] = {
      {open_input, call::create_file, platform::kErrorFileNotFound, 53, false},
      {open_input, call::create_file, platform::kErrorPathNotFound, 76, false},
      {open_input, call::create_file, platform::kErrorTooManyOpenFiles, 53, false},
      {open_input, call::create_file, platform::kErrorAccessDenied, 70, false},
      {open_input, call::create_file, platform::kErrorSharingViolation, 70, false},
      {open_input, call::create_file, platform::kErrorInvalidDrive, 68, false},
      {open_input, call::create_file, platform::kErrorNotReady, 68, false},
      // The first-byte check of sequential input: the file stays open.
      {open_input, call::read_file, platform::kErrorLockViolation, 70, true},
      {open_input, call::read_file, platform::kErrorReadFault, 75, true},
      {read_number, call::read_file, platform::kErrorAccessDenied, 70, true},
      {read_number, call::read_file, platform::kErrorReadFault, 75, true},
      {read_string, call::read_file, platform::kErrorLockViolation, 70, true},
      {read_string, call::read_file, platform::kErrorInvalidHandle, 75, true},
      // A put-back that cannot seek would lose a byte; it is reported as the seek's result.
      {read_number, call::set_file_pointer, platform::kErrorInvalidHandle, 54, true},
      {print_line, call::write_file, platform::kErrorAccessDenied, 70, true},
      {print_line, call::write_file, platform::kErrorLockViolation, 70, true},
      {print_line, call::write_file, platform::kErrorDiskFull, 75, true},
      {print_line, call::write_file, platform::kErrorWriteFault, 75, true},
      // Append that cannot reach the end would overwrite the file: it is refused and closed.
      {open_append, call::set_file_pointer, platform::kErrorInvalidHandle, 75, false},
  };
  rt::rt_string* var = rt::str_new(0, false);
  rt::rt_string* line = make_var("9");
  for (const auto& row : rows) {
    // Print rows open in append mode, so data.csv is never emptied and the final content check can
    // hold.
    const int32_t mode = row.act == open_append || row.act == print_line ? rt::kOpenModeAppend
                                                                          : rt::kOpenModeInput;
    // Open rows inject the failure before opening; the other rows inject it after, so it hits only
    // the read or write.
    if (row.act == open_input || row.act == open_append) backend().fail(row.kind, 1, row.error);
    open_file(path, mode);
    // Resets the variable to "9" each row so that a kept value can be told apart from one a read
    // replaced.
    rt::str_assign(var, line);
    switch (row.act) {
      case read_number:
        backend().fail(row.kind, 1, row.error);
        EXPECT_EQ(rt::file_input_number(1, kTypeDouble), 0.0L);
        break;
      case read_string:
        backend().fail(row.kind, 1, row.error);
        rt::file_input_string(1, var);
        EXPECT_EQ(text_of(var), "9") << "a read error keeps the variable";
        break;
      case print_line:
        backend().fail(row.kind, 1, row.error);
        rt::file_print(1, line, false, false, true);
        break;
      default:
        break;
    }
    EXPECT_EQ(take_error(), row.expected) << row.act << " " << row.error;
    EXPECT_EQ(rt::file_number_state(1), row.stays_open ? 1 : 0) << row.act << " " << row.error;
    // Clears any failure left unused before the next row.
    backend().clear_failures();
    rt::file_close(0, false);
  }
  // The appending print rows failed before writing, so the file is unchanged.
  EXPECT_EQ(dir_.read("data.csv"), "12 34\r\n56\r\n") << "no failed write left anything";
}

TEST_F(FileOpenTest, EndOfFileWithoutAFileSizeFallsBackOnTheEndFlag) {
  open_file(fixture("eof_no_final_break.csv"), rt::kOpenModeInput);
  // With the size unavailable, end of file still comes out right and no error is raised.
  backend().fail(call::get_file_size, 1, platform::kErrorInvalidHandle, true);
  EXPECT_EQ(read_numbers(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_FALSE(rt::error_pending());
}

#ifndef _WIN32  // /dev/full and drive letters mapped to folders exist on Linux only.
TEST_F(FileOpenTest, FullDeviceThroughADriveMapping) {
  drive_config drives;
  drives.map('X', "/dev");
  // X: maps to /dev, so this opens /dev/full, which accepts the open but fails every write.
  open_file("X:\\full", rt::kOpenModeOutput);
  ASSERT_FALSE(rt::error_pending()) << rt::error_state.error_number;
  rt::rt_string* text = make_var("1.5,-3.2");
  rt::file_print(1, text, false, false, true);
  // The failing write raises 75 and the column stays at 1.
  EXPECT_EQ(take_error(), 75u);
  EXPECT_EQ(rt::slot_ref(rt::file_number_slot(1)).column, 1) << "column moves only after a write";
}
#endif

TEST_F(FileOpenTest, BytesWrittenBeforeAFailedWriteStayInTheFile) {
  open_file(dir_.at("out.csv"), rt::kOpenModeOutput);
  rt::rt_string* text = make_var("abc");
  // Fails the second write call. The first call writes "abc", which moves the column from 1 to 4;
  // the line break is lost with the failed second call.
  backend().fail(call::write_file, 2, platform::kErrorDiskFull);
  rt::file_print(1, text, false, false, true);
  EXPECT_EQ(take_error(), 75u);
  EXPECT_EQ(rt::slot_ref(rt::file_number_slot(1)).column, 4);
  rt::file_close(1, true);
  // The bytes written before the failure stay in the file, without the break.
  EXPECT_EQ(dir_.read("out.csv"), "abc");
}

}  // namespace
}  // namespace xytest
