// statement_event with the error dialog it shows, stop_program_thread and the return stack.
#include "runtime/frame/statements.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "runtime/base/process_exit.h"

namespace rt {

return_stack_t return_stack{};

namespace {
constexpr int32_t kInitialReturnStack = 16384;
constexpr uint32_t kPauseStepMs = 10;

constexpr uint32_t kFirstDialogCritical = 300;
constexpr uint32_t kLastDialogCritical = 315;

// Formats into a heap buffer of exactly the measured size plus one. Null when none is given.
template <typename... Args>
char* format_exact(const char* format, Args... args) {
  int length = std::snprintf(nullptr, 0, format, args...);
  if (length < 0) return nullptr;
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (!buffer) return nullptr;
  std::snprintf(buffer, static_cast<size_t>(length) + 1, format, args...);
  return buffer;
}
}  // namespace

void error_report() {
  const uint32_t number = error_state.error_number;
  const bool critical = number >= kFirstDialogCritical && number <= kLastDialogCritical;
  const char* message = error_message(number);

  uint32_t line = error_state.error_line;
  const char* module = "main module";
  if (error_state.include_line != 0) {
    line = error_state.include_line;
    module = error_state.include_file ? error_state.include_file : "";
  }

  char* text = format_exact("Line: %u (in %s)\n%s%s", line, module, message,
                            critical ? "" : "\nContinue?");
  char* caption =
      format_exact("%s%u", critical ? "Critical Error #" : "Unhandled Error #", number);
  if (!text || !caption) end_process(0);

  if (critical) {
    message_box(text, caption, platform::kMbOk);
    std::free(text);
    std::free(caption);
    end_process(0);
  }

  int answer = message_box(text, caption, platform::kMbSystemModal | platform::kMbYesNo);
  std::free(text);
  std::free(caption);
  // A box that could not be shown because the display is gone was answered by nobody: going
  // on would write results the run never computed, so it counts as No.
  const bool unanswered = answer == 0 && display_lost.load() != 0;
  if (answer == platform::kIdNo || answer == platform::kIdOk || unanswered) {
    announce_program_end();
    stop_program_thread();
  }
  // Yes, or a box that could not be shown on a display still there: go on with the next
  // statement.
  error_state.error_number = 0;
}


void statement_event(uint32_t line, int32_t include_line, const char* include_file) {
  event_flag.store(0);
  while (suspend_flag.load() != 0 || stop_request.load() != 0) {
    if (stop_request.load() != 0) stop_program_thread();
    platform::os().sleep_ms(kPauseStepMs);
  }
  if (error_state.error_number != 0) {
    error_state.error_line = line;
    error_state.include_line = static_cast<uint32_t>(include_line);
    error_state.include_file = include_file;
    error_report();
  }
  // Program-defined key, device and timer handlers would be dispatched here; none exist.
}

void stop_program_thread() { park_for_exit(kProgramThreadBit); }

void return_stack_init() {
  std::free(return_stack.entries);
  return_stack.entries =
      static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * kInitialReturnStack));
  if (!return_stack.entries) std::abort();  // before start-up nothing can report it
  return_stack.count = 0;
  return_stack.capacity = kInitialReturnStack;
}

void return_stack_grow() {
  if (return_stack.capacity < 0) raise_error(256);
  // Doubled in unsigned arithmetic: a capacity past 2^30 turns negative, which the next
  // growth refuses instead of overflowing.
  const uint32_t doubled = static_cast<uint32_t>(return_stack.capacity) * 2;
  auto* grown =
      static_cast<uint32_t*>(std::realloc(return_stack.entries, sizeof(uint32_t) * doubled));
  if (!grown) raise_error(256);
  return_stack.entries = grown;
  return_stack.capacity = static_cast<int32_t>(doubled);
}

uint32_t routine::ret(uint32_t number, std::initializer_list<uint32_t> codes) {
  if (return_stack.count != 0) {
    const uint32_t code = return_stack.entries[--return_stack.count];
    for (uint32_t known : codes) {
      if (code == known) return code;
    }
  }
  raise_error(kErrReturnWithoutGosub);
  check(number);
  return 0;
}

}  // namespace rt
