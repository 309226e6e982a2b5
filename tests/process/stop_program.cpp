// A small program on the real runtime for the stop-signal tests: its routine opens the file
// named by its first argument, writes one line and then works through statements until it
// is stopped. At exit it records in "<file>.exit" whether file number 1 was still open.
//
// With "critical" as its second argument the routine raises a critical error after its line
// instead, which ends the process from program_thread; the exit handler then also records
// how many display passes composed while it ran, slowly, as the GL driver's handlers do.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "runtime/files/file_ops.h"
#include "runtime/frame/display_slot.h"
#include "runtime/frame/startup.h"
#include "runtime/frame/statements.h"

namespace {

constexpr uint32_t kStatementPauseMs = 10;
constexpr int32_t kOutOfStackSpace = 256;  // a critical error: a box, then the end
constexpr auto kSlowExitHandler = std::chrono::milliseconds(300);

std::string g_output;
bool g_critical = false;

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
  if (g_critical) rt::raise_error(kOutOfStackSpace);
  for (uint32_t n = 3;; ++n) {
    platform::os().sleep_ms(kStatementPauseMs);
    r.end_plain(n);
  }
}

void record_file_state() {
  std::FILE* out = std::fopen((g_output + ".exit").c_str(), "w");
  if (out == nullptr) return;
  std::fputs(rt::file_number_state(1) == 1 ? "file 1 open\n" : "file 1 closed\n", out);
  if (g_critical) {
    const uint32_t before = rt::composition_count.load();
    std::this_thread::sleep_for(kSlowExitHandler);
    std::fprintf(out, "compositions during the exit handlers: %u\n",
                 rt::composition_count.load() - before);
  }
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '/') {
    std::fputs("usage: stop_program /absolute/output/file\n", stderr);
    return 2;
  }
  g_output = argv[1];
  g_critical = argc > 2 && std::string(argv[2]) == "critical";
  std::atexit(record_file_state);
  rt::program_entry = routine_that_waits_in_statements;
  return rt::process_entry(argc, argv);
}
