// Fuzzes sequential input: the input bytes become a file, which is read field by field with
// the string and number readers in turn, the way the tool's loops read, until end of file.
//
// Checked on every field: the reader stays inside the file, a string field is never longer
// than the file, and end of file is always reached within a bounded number of reads.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/errors.h"
#include "runtime/files/file_ops.h"
#include "runtime/files/file_table.h"
#include "runtime/numbers/conversion.h"
#include "runtime/strings/strings.h"

namespace {

// Errors cleared before a run gives up: every error costs at least one byte, but a read
// failure would repeat forever.
constexpr int kMaxErrors = 64;

std::string g_path;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

bool write_input(const uint8_t* data, size_t size) {
  int fd = open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rt::string_storage_init();
  char pattern[] = "/tmp/fuzz_file_input-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) std::abort();
  close(fd);
  g_path = pattern;
  std::atexit([] { unlink(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!write_input(data, size)) return 0;
  rt::error_state_reset();
  rt::files_reset();

  rt::rt_string name{};
  name.data = reinterpret_cast<uint8_t*>(g_path.data());
  name.len = static_cast<int32_t>(g_path.size());
  name.read_only = 1;
  rt::file_open(&name, rt::kOpenModeInput, 0, 0, 1, 0, false);
  check(!rt::error_pending(), "the input file opens");

  rt::rt_string* var = rt::str_new(0, false);
  const int32_t slot = rt::file_number_slot(1);
  const int64_t file_size = static_cast<int64_t>(size);
  // Every field read consumes at least one byte, or meets the end of data.
  const size_t max_reads = 2 * size + 4;
  size_t reads = 0;
  int errors = 0;
  bool as_string = (size > 0 && (data[0] & 1) != 0);
  while (rt::file_eof(1) == 0) {
    check(++reads <= max_reads, "end of file is reached");
    if (as_string) {
      rt::file_input_string(1, var);
      check(var->len <= file_size, "a string field fits in the file");
    } else {
      (void)rt::file_input_number(1, rt::kTypeSingle);
    }
    as_string = !as_string;
    const int64_t position = rt::slot_position(slot);
    check(position >= 0 && position <= file_size, "the reader stays inside the file");
    if (rt::error_pending()) {
      if (++errors > kMaxErrors) break;
      rt::error_state_reset();
    }
  }
  rt::str_free(var);
  rt::error_state_reset();
  rt::file_close(0, false);
  check(rt::file_number_state(1) == 0, "close-all closes the file");
  return 0;
}
