// File handles of the POSIX backend: dispositions, sharing, reading, writing, seeking, sizes,
// error numbers per thread, and change_directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/windows_names.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::file_handle;
using platform::kInvalidHandle;

// Short names for the backend's access and share flags. kShareBoth is the share mode open() uses
// when a case gives none.
constexpr uint32_t kRead = platform::kGenericRead;
constexpr uint32_t kWrite = platform::kGenericWrite;
constexpr uint32_t kShareRead = platform::kFileShareRead;
constexpr uint32_t kShareWrite = platform::kFileShareWrite;
constexpr uint32_t kShareBoth = kShareRead | kShareWrite;

// A temporary folder reachable as drive T:, and the backend under test.
class files : public ::testing::Test {
 protected:
  // Maps drive T to the temporary folder, so names such as T:\f.csv resolve inside it.
  files() { drives_.map('T', dir_.path()); }

  // The argument order differs from create_file, which takes name, access, share, disposition.
  // This helper takes the disposition before the share so the share can default.
  file_handle open(const char* name, uint32_t access, uint32_t disposition,
                   uint32_t share = kShareBoth) {
    return os_.create_file(name, access, share, disposition);
  }
  // Makes one read_file call of up to max bytes and cuts the buffer to the count read, so a read
  // at or past the end comes back shorter or empty. EXPECT rather than ASSERT lets the calling
  // test carry on.
  std::string read_all(file_handle h, uint32_t max = 256) {
    std::string buffer(max, '\0');
    uint32_t done = 0;
    EXPECT_TRUE(os_.read_file(h, buffer.data(), max, &done));
    buffer.resize(done);
    return buffer;
  }
  void write(file_handle h, const std::string& bytes) {
    uint32_t done = 0;
    EXPECT_TRUE(os_.write_file(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &done));
    EXPECT_EQ(done, bytes.size());
  }
  uint64_t size_of(file_handle h) {
    // Starts at all ones so a call that fails without writing size is easy to spot.
    uint64_t size = ~0ull;
    EXPECT_TRUE(os_.get_file_size(h, &size));
    return size;
  }

  platform::services& os_ = platform::native_services();
  xytest::temp_dir dir_;
  xytest::drive_config drives_;
};

// ---- Creation dispositions.

struct disposition_case {
  uint32_t disposition;
  uint32_t access;
  bool exists;              // "old" (4 bytes) is there before the open
  uint32_t error;           // 0 or 183 when it opens
  const char* content;      // the file afterwards; nullptr: it does not exist
};

// Each case starts from a removed file, optionally rewritten as "old". Open-always and
// create-always on an existing file still open but leave kErrorAlreadyExists, and create-always
// truncates. Truncate-existing needs write access, and disposition 0 is refused with
// kErrorInvalidParameter.
TEST_F(files, dispositions) {
  const disposition_case cases[] = {
      {platform::kOpenExisting, kRead, true, 0, "old"},
      {platform::kOpenExisting, kRead, false, platform::kErrorFileNotFound, nullptr},
      {platform::kOpenAlways, kWrite, true, platform::kErrorAlreadyExists, "old"},
      {platform::kOpenAlways, kWrite, false, 0, ""},
      {platform::kTruncateExisting, kWrite, true, 0, ""},
      {platform::kTruncateExisting, kWrite, false, platform::kErrorFileNotFound, nullptr},
      {platform::kTruncateExisting, kRead, true, platform::kErrorInvalidParameter, "old"},
      {platform::kCreateAlways, kWrite, true, platform::kErrorAlreadyExists, ""},
      {platform::kCreateAlways, kRead, true, platform::kErrorAlreadyExists, ""},
      {platform::kCreateAlways, kWrite, false, 0, ""},
      {platform::kCreateNew, kWrite, true, platform::kErrorFileExists, "old"},
      {platform::kCreateNew, kWrite, false, 0, ""},
      {0, kWrite, true, platform::kErrorInvalidParameter, "old"},
  };
  for (const disposition_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " access " << c.access
                                    << " exists " << c.exists);
    // std::remove merely fails when the file is absent, so each case starts without f.csv.
    std::remove(dir_.at("f.csv").c_str());
    if (c.exists) dir_.write("f.csv", "old");
    const file_handle h = open("T:\\f.csv", c.access, c.disposition);
    // A result of kErrorAlreadyExists still comes with a valid handle; every other nonzero error
    // in the table means no handle.
    const bool opens = c.error == 0 || c.error == platform::kErrorAlreadyExists;
    EXPECT_EQ(h != kInvalidHandle, opens);
    // This is checked on success as well, so a plain successful open must leave the last error at
    // 0.
    EXPECT_EQ(os_.last_error(), c.error);
    if (h != kInvalidHandle) {
      EXPECT_TRUE(os_.close_handle(h));
    }
    // An empty optional means the file does not exist after the case.
    const std::optional<std::string> after = dir_.read("f.csv");
    if (c.content) {
      EXPECT_EQ(after, std::string(c.content));
    } else {
      EXPECT_FALSE(after.has_value());
    }
  }
}

// ---- Sharing between handles of this process.

struct sharing_case {
  uint32_t first_access, first_share;
  uint32_t second_access, second_share;
  bool second_opens;
};

// The second open succeeds only when the first handle's share mode admits the second's access and
// the second's share mode admits the first's access. For example, a writer sharing reads lets in a
// reader sharing both, but not a reader sharing only reads.
TEST_F(files, sharing_refuses_what_either_handle_forbids) {
  dir_.write("s.csv", "data");
  const sharing_case cases[] = {
      {kRead, kShareRead, kRead, kShareRead, true},
      {kRead, kShareRead, kWrite, kShareBoth, false},      // the first refuses writers
      {kRead, kShareBoth, kWrite, kShareBoth, true},
      {kWrite, kShareBoth, kRead, kShareRead, false},      // the second refuses the writer
      {kWrite, kShareRead, kRead, kShareBoth, true},
      {kWrite, kShareRead, kRead, kShareRead, false},
      {kRead, 0, kRead, kShareBoth, false},
      {kRead | kWrite, kShareBoth, kRead | kWrite, kShareBoth, true},
      {kRead, kShareRead | kShareWrite, kRead, 0, false},  // the second refuses the reader
  };
  for (const sharing_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first_access << "/" << c.first_share << " then "
                                    << c.second_access << "/" << c.second_share);
    const file_handle first = open("T:\\s.csv", c.first_access, platform::kOpenExisting,
                                   c.first_share);
    // ASSERT ends the test here, since every later step needs the first handle.
    ASSERT_NE(first, kInvalidHandle);
    // Another spelling of the name reaches the same file.
    const file_handle second = open("t:/S.CSV", c.second_access, platform::kOpenExisting,
                                    c.second_share);
    if (c.second_opens) {
      EXPECT_NE(second, kInvalidHandle);
      EXPECT_TRUE(os_.close_handle(second));
    } else {
      EXPECT_EQ(second, kInvalidHandle);
      EXPECT_EQ(os_.last_error(), platform::kErrorSharingViolation);
    }
    // The first handle is closed in every case so the next row starts with no open handle on the
    // file.
    EXPECT_TRUE(os_.close_handle(first));
  }
}

// A refused create-always leaves the content untouched. Once the reader is closed, the same call
// goes through and truncates the file to empty.
TEST_F(files, sharing_violation_leaves_the_file_alone_and_ends_with_the_close) {
  dir_.write("s.csv", "keep me");
  const file_handle reader = open("T:\\s.csv", kRead, platform::kOpenExisting, kShareRead);
  ASSERT_NE(reader, kInvalidHandle);
  EXPECT_EQ(open("T:\\s.csv", kWrite, platform::kCreateAlways), kInvalidHandle);
  EXPECT_EQ(os_.last_error(), platform::kErrorSharingViolation);
  EXPECT_EQ(dir_.read("s.csv"), "keep me");
  EXPECT_TRUE(os_.close_handle(reader));
  const file_handle writer = open("T:\\s.csv", kWrite, platform::kCreateAlways);
  ASSERT_NE(writer, kInvalidHandle);
  EXPECT_TRUE(os_.close_handle(writer));
  EXPECT_EQ(dir_.read("s.csv"), "");
}

// ---- Reading, writing, seeking and sizes.

TEST_F(files, reads_at_the_end_come_back_short) {
  dir_.write("r.csv", "abcdef");
  const file_handle h = open("T:\\r.csv", kRead, platform::kOpenExisting);
  ASSERT_NE(h, kInvalidHandle);
  EXPECT_EQ(read_all(h, 4), "abcd");
  EXPECT_EQ(read_all(h, 10), "ef");
  // Reading at the end succeeds with 0 bytes rather than failing.
  EXPECT_EQ(read_all(h, 10), "");
  // Seeking past the end is allowed, and reading there also gives 0 bytes.
  ASSERT_TRUE(os_.set_file_pointer(h, 100));
  EXPECT_EQ(read_all(h, 10), "");
  // Position 1 reads "bc", showing the seek sets an absolute offset.
  ASSERT_TRUE(os_.set_file_pointer(h, 1));
  EXPECT_EQ(read_all(h, 2), "bc");
  EXPECT_TRUE(os_.close_handle(h));
}

// Seeking to 8 leaves the size at 3. The write there puts Z at offset 8, making the file 9 bytes
// with offsets 3 to 7 filled with zero bytes.
TEST_F(files, seeking_past_the_end_then_writing_fills_the_gap_with_zeros) {
  const file_handle h = open("T:\\g.bin", kRead | kWrite, platform::kCreateAlways);
  ASSERT_NE(h, kInvalidHandle);
  write(h, "abc");
  ASSERT_TRUE(os_.set_file_pointer(h, 8));
  EXPECT_EQ(size_of(h), 3u);
  write(h, "Z");
  EXPECT_EQ(size_of(h), 9u);
  EXPECT_EQ(dir_.read("g.bin"), std::string("abc\0\0\0\0\0Z", 9));
  // A negative position fails and leaves the position where it was.
  EXPECT_FALSE(os_.set_file_pointer(h, -1));
  EXPECT_EQ(os_.last_error(), platform::kErrorNegativeSeek);
  // The refused seek left the position at 9, so "!" lands at offset 9.
  write(h, "!");
  EXPECT_EQ(dir_.read("g.bin"), std::string("abc\0\0\0\0\0Z!", 10));
  EXPECT_TRUE(os_.close_handle(h));
}

// The reader opens the same file under an upper-case name. Each write is visible through the other
// handle at once, in size and content. The reader keeps its own position: after reading 12345, the
// next read returns only 6.
TEST_F(files, every_write_is_seen_at_once_by_other_handles) {
  const file_handle writer = open("T:\\w.csv", kWrite, platform::kCreateAlways);
  const file_handle reader = open("T:\\W.CSV", kRead, platform::kOpenExisting);
  ASSERT_NE(writer, kInvalidHandle);
  ASSERT_NE(reader, kInvalidHandle);
  write(writer, "12345");
  EXPECT_EQ(size_of(writer), 5u);
  EXPECT_EQ(size_of(reader), 5u);
  EXPECT_EQ(read_all(reader), "12345");
  write(writer, "6");
  EXPECT_EQ(size_of(reader), 6u);
  EXPECT_EQ(read_all(reader), "6");
  EXPECT_TRUE(os_.close_handle(writer));
  EXPECT_TRUE(os_.close_handle(reader));
}

// Each handle is limited to the direction it was opened for. done is preset to 99 so the failed
// calls are seen to reset it to 0, and the file keeps its content.
TEST_F(files, a_handle_refuses_the_other_direction) {
  dir_.write("d.csv", "abc");
  const file_handle reader = open("T:\\d.csv", kRead, platform::kOpenExisting);
  const file_handle writer = open("T:\\d.csv", kWrite, platform::kOpenExisting);
  ASSERT_NE(reader, kInvalidHandle);
  ASSERT_NE(writer, kInvalidHandle);
  char buffer[4];
  uint32_t done = 99;
  EXPECT_FALSE(os_.write_file(reader, "x", 1, &done));
  EXPECT_EQ(os_.last_error(), platform::kErrorAccessDenied);
  EXPECT_EQ(done, 0u);
  done = 99;
  EXPECT_FALSE(os_.read_file(writer, buffer, sizeof buffer, &done));
  EXPECT_EQ(os_.last_error(), platform::kErrorAccessDenied);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(dir_.read("d.csv"), "abc");
  EXPECT_TRUE(os_.close_handle(reader));
  EXPECT_TRUE(os_.close_handle(writer));
}

TEST_F(files, unknown_and_closed_handles_fail_with_6) {
  dir_.write("c.csv", "abc");
  const file_handle closed = open("T:\\c.csv", kRead | kWrite, platform::kOpenExisting);
  ASSERT_NE(closed, kInvalidHandle);
  ASSERT_TRUE(os_.close_handle(closed));
  // Three kinds of bad handle: the invalid constant, 0 and one already closed. All five calls
  // fail; the last one, close_handle, sets the kErrorInvalidHandle that the check after the array
  // sees.
  for (file_handle h : {kInvalidHandle, file_handle{0}, closed}) {
    SCOPED_TRACE(h);
    char buffer[4];
    uint32_t done = 0;
    uint64_t size = 0;
    const bool results[] = {
        os_.read_file(h, buffer, sizeof buffer, &done), os_.write_file(h, "x", 1, &done),
        os_.set_file_pointer(h, 0), os_.get_file_size(h, &size), os_.close_handle(h)};
    for (bool ok : results) EXPECT_FALSE(ok);
    EXPECT_EQ(os_.last_error(), platform::kErrorInvalidHandle);
  }
  EXPECT_EQ(dir_.read("c.csv"), "abc");
}

// A thread that used a handle a moment ago must not keep reaching the file once another
// thread has closed it.
TEST_F(files, a_handle_closed_on_another_thread_fails_with_6_here) {
  dir_.write("c.csv", "abc");
  const file_handle h = open("T:\\c.csv", kRead, platform::kOpenExisting);
  ASSERT_NE(h, kInvalidHandle);
  char byte = 0;
  uint32_t done = 0;
  ASSERT_TRUE(os_.read_file(h, &byte, 1, &done));
  EXPECT_EQ(byte, 'a');
  bool closed = false;
  // join() completes the close before the next read, so the order is fixed rather than a race.
  std::thread([&] { closed = os_.close_handle(h); }).join();
  ASSERT_TRUE(closed);
  EXPECT_FALSE(os_.read_file(h, &byte, 1, &done));
  EXPECT_EQ(os_.last_error(), platform::kErrorInvalidHandle);
}

// ---- A full disk: /dev/full through a drive letter, and a partial write stopped by the
// process's file-size limit.

TEST_F(files, a_full_device_gives_112) {
  // Drive F is mapped to /dev, so F:\full names /dev/full. Open-always opens the existing device,
  // and the write reports kErrorDiskFull with 0 bytes done.
  drives_.map('F', "/dev");
  const file_handle h = open("F:\\full", kWrite, platform::kOpenAlways);
  ASSERT_NE(h, kInvalidHandle) << "last error " << os_.last_error();
  uint32_t done = 99;
  EXPECT_FALSE(os_.write_file(h, "data", 4, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(os_.last_error(), platform::kErrorDiskFull);
  EXPECT_TRUE(os_.close_handle(h));
}

TEST_F(files, a_write_that_stops_short_reports_the_bytes_that_went_out) {
  const file_handle h = open("T:\\big.bin", kWrite, platform::kCreateAlways);
  ASSERT_NE(h, kInvalidHandle);
  write(h, std::string(1000, 'a'));
  // The soft file-size limit is lowered to 4096 with SIGXFSZ ignored, so exceeding it makes the
  // write stop short instead of ending the process.
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string block(10000, 'b');
  uint32_t done = 0;
  const bool ok = os_.write_file(h, block.data(), static_cast<uint32_t>(block.size()), &done);
  const uint32_t error = os_.last_error();
  // The limit and the handler are restored before the checks, so the size query and later tests
  // run without them.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  // 1000 bytes were already in the file, so only 4096 - 1000 = 3096 of the 10000 fit under the
  // limit.
  EXPECT_EQ(done, 4096u - 1000u);
  EXPECT_EQ(error, platform::kErrorDiskFull);
  EXPECT_EQ(size_of(h), 4096u);
  EXPECT_TRUE(os_.close_handle(h));
}

// ---- Links and pipes.

// A name that is a dangling link: reading finds nothing, output creates the link's target
// and writes there, and a new file is refused because the name exists.
TEST_F(files, a_dangling_link_is_created_through_by_output) {
  struct row {
    uint32_t disposition;
    uint32_t access;
    uint32_t error;  // 0: it opens
  } rows[] = {
      {platform::kOpenAlways, kWrite, 0},
      {platform::kCreateAlways, kWrite, 0},
      {platform::kCreateAlways, kRead, 0},
      {platform::kOpenExisting, kRead, platform::kErrorFileNotFound},
      {platform::kTruncateExisting, kWrite, platform::kErrorFileNotFound},
      {platform::kCreateNew, kWrite, platform::kErrorFileExists},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "disposition " << r.disposition);
    std::remove(dir_.at("target.csv").c_str());
    std::remove(dir_.at("link.csv").c_str());
    // The link is relative, so it points at target.csv beside it. Both names are removed first so
    // each row starts from a dangling link.
    ASSERT_EQ(symlink("target.csv", dir_.at("link.csv").c_str()), 0);
    const file_handle h = open("T:\\LINK.csv", r.access, r.disposition);
    if (r.error != 0) {
      EXPECT_EQ(h, kInvalidHandle);
      EXPECT_EQ(os_.last_error(), r.error);
      EXPECT_FALSE(dir_.read("target.csv").has_value());
      continue;
    }
    ASSERT_NE(h, kInvalidHandle) << "last error " << os_.last_error();
    // A successful open through the dangling link leaves the last error at 0, even for
    // create-always, because the target did not exist.
    EXPECT_EQ(os_.last_error(), 0u);
    if (r.access & kWrite) write(h, "through");
    EXPECT_TRUE(os_.close_handle(h));
    // Read-only create-always still creates the target, empty.
    EXPECT_EQ(dir_.read("target.csv"), r.access & kWrite ? "through" : "");
  }
}

// A FIFO whose reader has gone: the write fails with 232 and the process lives on.
TEST_F(files, a_pipe_whose_reader_has_gone_fails_the_write_with_232) {
  ASSERT_EQ(mkfifo(dir_.at("pipe").c_str(), 0600), 0);
  // Opening the read end nonblocking returns at once with no writer. Holding it open gives the
  // backend's write-only open a reader to pair with.
  const int reader = ::open(dir_.at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const file_handle h = open("T:\\pipe", kWrite, platform::kOpenAlways);
  ASSERT_NE(h, kInvalidHandle) << "last error " << os_.last_error();
  write(h, "seen");
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 4);
  EXPECT_STREQ(got, "seen");
  ::close(reader);
  uint32_t done = 99;
  EXPECT_FALSE(os_.write_file(h, "lost", 4, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(os_.last_error(), platform::kErrorNoData);
  EXPECT_TRUE(os_.close_handle(h));
}

// ---- The last error belongs to the thread.

TEST_F(files, last_error_is_per_thread) {
  // Set on the main thread before the other thread runs; it must survive that thread's failing
  // call.
  os_.set_last_error(77);
  uint32_t other = 0;
  std::thread([&] {
    // Cleared first, so the value read afterwards can only come from the failing close.
    os_.set_last_error(0);
    os_.close_handle(kInvalidHandle);
    other = os_.last_error();
  }).join();
  EXPECT_EQ(other, platform::kErrorInvalidHandle);
  EXPECT_EQ(os_.last_error(), 77u);
}

// ---- change_directory.

TEST_F(files, change_directory_maps_names_like_files) {
  dir_.write("Work/Sub/in.csv", "here");
  dir_.write("plain.csv", "");
  xytest::cwd_override restore(dir_.path());
  struct row {
    const char* start;   // the current directory before the change (a real path)
    const char* name;
    uint32_t error;      // 0: it changes
    std::string folder;  // the current directory afterwards
  };
  const std::string top = dir_.path();
  const std::string work = dir_.at("Work");
  // The rows cover mixed-case parts, a bare drive going to its root, a trailing backslash or dot,
  // and two .. steps from Work ending one folder above the temporary one. The failures are a
  // missing last part, a missing middle part, a file, an unmapped drive and an empty name, each
  // leaving the directory unchanged.
  const row rows[] = {
      {top.c_str(), "T:\\work\\SUB", 0, dir_.at("Work/Sub")},
      {work.c_str(), "T:", 0, top},
      {top.c_str(), "T:\\Work\\", 0, work},
      {work.c_str(), "sub.", 0, dir_.at("Work/Sub")},
      {work.c_str(), "..\\..", 0, dir_.path().substr(0, dir_.path().rfind('/'))},
      {top.c_str(), "T:\\nowhere", platform::kErrorFileNotFound, top},
      {top.c_str(), "T:\\nowhere\\deeper", platform::kErrorPathNotFound, top},
      {top.c_str(), "T:\\plain.csv", platform::kErrorDirectoryName, top},
      {top.c_str(), "Q:\\", platform::kErrorPathNotFound, top},
      {top.c_str(), "", platform::kErrorPathNotFound, top},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row first moves to its start by a real path, so relative names such as sub. and ..\..
    // begin from a known folder.
    ASSERT_TRUE(os_.change_directory(r.start));
    const bool ok = os_.change_directory(r.name);
    EXPECT_EQ(ok, r.error == 0);
    if (!ok) {
      EXPECT_EQ(os_.last_error(), r.error);
    }
    // current_directory reports a real path, checked after failures as well as successes.
    EXPECT_EQ(os_.current_directory(), r.folder);
  }
  // Names without a drive now start at the new folder.
  ASSERT_TRUE(os_.change_directory("T:\\Work\\Sub"));
  // A name without a drive resolves against the directory just set, finding in.csv despite the
  // different case.
  const file_handle h = open("IN.csv", kRead, platform::kOpenExisting);
  ASSERT_NE(h, kInvalidHandle);
  EXPECT_EQ(read_all(h), "here");
  EXPECT_TRUE(os_.close_handle(h));
}

}  // namespace
