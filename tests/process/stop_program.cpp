// A small program on the real runtime for the stop-signal tests: its routine opens the file
// named by its first argument, writes one line and then works through statements until it
// is stopped. At exit it records in "<file>.exit" whether file number 1 was still open.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "runtime/errors/statements.h"
#include "runtime/files/file_ops.h"
#include "runtime/frame/startup.h"

namespace {

constexpr uint32_t kStatementPauseMs = 10;

std::string g_output;

rt::rt_string* variable(const std::string& text) {
  rt::rt_string* var = rt::str_new(0, false);
  return rt::str_assign(var, rt::str_from_text(text.data(), static_cast<int32_t>(text.size())));
}

// Stops the program outright when a statement failed: no dialog may wait for a person here.
void stop_on_error(const char* what) {
  if (!rt::error_pending()) return;
  std::fprintf(stderr, "stop_program: %s raised %u\n", what, rt::error_state.error_number);
  std::_Exit(2);
}

void routine_that_waits_in_statements() {
  rt::routine r;
  rt::file_open(variable(g_output), rt::kOpenModeOutput, 0, 0, 1, 0, false);
  stop_on_error("open");
  r.end(1);
  rt::file_print(1, variable("written before the stop"), false, false, true);
  stop_on_error("print");
  r.end(2);
  for (uint32_t n = 3;; ++n) {
    platform::os().sleep_ms(kStatementPauseMs);
    r.end_plain(n);
  }
}

void record_file_state() {
  std::FILE* out = std::fopen((g_output + ".exit").c_str(), "w");
  if (out == nullptr) return;
  std::fputs(rt::file_number_state(1) == 1 ? "file 1 open\n" : "file 1 closed\n", out);
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '/') {
    std::fputs("usage: stop_program /absolute/output/file\n", stderr);
    return 2;
  }
  g_output = argv[1];
  std::atexit(record_file_state);
  rt::program_entry = routine_that_waits_in_statements;
  return rt::process_entry(argc, argv);
}
