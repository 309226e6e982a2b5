// Shared set-up for the file tests: a clean runtime over the scripted backend, an empty file
// table, and small helpers to open files and read what the readers produce.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/scripted_backend.h"
#include "runtime/base/errors.h"
#include "runtime/files/file_ops.h"
#include "runtime/files/file_table.h"
#include "runtime/numbers/conversion.h"
#include "runtime/strings/strings.h"
#include "tests/support/scripted.h"
#include "tests/support/temp_dir.h"

namespace xytest {

// A double-precision target: the scanner's result passes unchanged.
inline constexpr uint32_t kTypeDouble = rt::kTypeFloatFlag | 64;

// A non-temporary view of `bytes` for name arguments; valid while `bytes` lives (never pass a
// temporary std::string).
inline rt::rt_string view(const std::string&& bytes) = delete;
inline rt::rt_string view(const std::string& bytes) {
  rt::rt_string s{};
  s.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  s.len = static_cast<int32_t>(bytes.size());
  s.read_only = 1;
  return s;
}

// A non-temporary string holding `text`, like a variable of the tool.
inline rt::rt_string* make_var(const char* text) {
  rt::rt_string* var = rt::str_new(0, false);
  rt::str_assign(var, rt::str_from_cstr(text));
  return var;
}

inline std::string fixture(const char* name) { return std::string(XY_FIXTURES) + "/" + name; }

// Opens `path` under `number` with `mode` and no access, lock or record-length request.
inline void open_file(const std::string& path, int32_t mode, int32_t number = 1) {
  rt::rt_string name = view(path);
  rt::file_open(&name, mode, 0, 0, number, 0, false);
}

// The pending error number, which is then cleared.
inline uint32_t take_error() {
  uint32_t e = rt::error_state.error_number;
  rt::error_state_reset();
  return e;
}

// One reader result as text: the value ("%.9Lg"), the string in brackets, or "#<error>".
inline std::string number_result(long double v) {
  if (rt::error_pending()) return "#" + std::to_string(take_error());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9Lg", v);
  return buf;
}

// Reads fields from file 1 the way the tool's loops do: while file_eof is 0, one more field.
// An error is recorded, cleared, and the loop goes on (at most `limit` fields).
inline std::vector<std::string> read_numbers(uint32_t type = kTypeDouble, int limit = 64) {
  std::vector<std::string> out;
  while (rt::file_eof(1) == 0 && limit-- > 0) {
    out.push_back(number_result(rt::file_input_number(1, type)));
  }
  return out;
}

inline std::vector<std::string> read_strings(int limit = 64) {
  std::vector<std::string> out;
  rt::rt_string* var = rt::str_new(0, false);
  while (rt::file_eof(1) == 0 && limit-- > 0) {
    rt::file_input_string(1, var);
    out.push_back(rt::error_pending() ? "#" + std::to_string(take_error())
                                      : "[" + text_of(var) + "]");
  }
  rt::str_free(var);
  return out;
}

// A clean runtime and file table over a fresh scripted backend, and a temporary folder.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &scripted();
    fresh_runtime();
    rt::files_reset();
  }
  void TearDown() override {
    backend_->reset();
    rt::files_reset();
    rt::error_state_reset();
  }

  platform::scripted_backend& backend() { return *backend_; }

  temp_dir dir_;

 private:
  platform::scripted_backend* backend_ = nullptr;
};

}  // namespace xytest
