// Numbered errors: the message and critical tables, raise_error, the boxes of the runtime and
// its alerts.
#include "runtime/base/errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/flags.h"
#include "runtime/base/process_exit.h"
#include "runtime/front_end.h"

namespace rt {

// Value-initialized, so every field starts at zero and include_file at null; error_state_reset
// puts back exactly this state.
error_state_t error_state{};
namespace {

// A box through the front end; none there (no front end, or one without boxes) answers 0.
int front_end_box(const char* text, const char* caption, uint32_t style, bool owned) {
  // The front end is looked up on each call, so a box uses whichever front end is current at that
  // moment.
  const auto box = current_front_end().message_box;
  return box != nullptr ? box(text, caption, style, owned) : 0;
}

struct message_row {
  uint32_t number;
  const char* text;
};

// Messages of the error dialog; every other number is "Unprintable error".
constexpr message_row kMessages[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
    {314, "_ASSERT failed"},
    {315, "_ASSERT failed (check console for description)"},
};

// The number is signed, like raise_error's argument, so a raised number is compared against the
// table as it came in.
struct critical_row {
  int32_t number;
  const char* text;
  const char* caption;
};

// Numbers that end the process from raise_error, with their box text and caption. The
// "Out of memory" range 502-518 follows the table, captioned "Critical Error #<number - 500>".
constexpr critical_row kCritical[] = {
    {11, "Division by zero", "Critical Error"},
    {256, "Out of stack space", "Critical Error"},
    {257, "Out of memory", "Critical Error #1"},
    {259, "Cannot find dynamic library file", "Critical Error"},
    {260, "Sub/Function does not exist in dynamic library", "Critical Error"},
    {261, "Sub/Function does not exist in dynamic library", "Critical Error"},
    {270, "_GL command called outside of SUB _GL's scope", "Critical Error"},
    {271, "END/SYSTEM called within SUB _GL's scope", "Critical Error"},
};
// A number in this range, such as 507, gets the text "Out of memory" and the caption "Critical
// Error #7". The table's 257 takes the place of #1.
constexpr int32_t kFirstOutOfMemory = 502;
constexpr int32_t kLastOutOfMemory = 518;

}  // namespace

// This is a linear search. Numbers that appear only in kCritical (such as 11), and 0, get
// "Unprintable error".
const char* error_message(uint32_t number) {
  for (const auto& row : kMessages) {
    if (row.number == number) return row.text;
  }
  return "Unprintable error";
}

// The out-of-memory range is checked before the table. Both branches write at most 32 bytes into
// caption, truncating anything longer, which is why the caller's buffer must hold 32.
bool critical_error(int32_t number, const char** text, char* caption) {
  if (number >= kFirstOutOfMemory && number <= kLastOutOfMemory) {
    *text = "Out of memory";
    std::snprintf(caption, 32, "Critical Error #%d", number - 500);
    return true;
  }
  for (const auto& row : kCritical) {
    if (row.number == number) {
      *text = row.text;
      std::snprintf(caption, 32, "%s", row.caption);
      return true;
    }
  }
  return false;
}

// The critical check comes before the pending check, so a critical number shows its box even while
// another error is pending.
void raise_error(int32_t number) {
  const char* text;
  char caption[32];
  if (critical_error(number, &text, caption)) {
    message_box(text, caption, platform::kMbSystemModal);
    end_process(0);
  }
  // A later error in the same statement is dropped. For example, raising 53 and then 62 leaves 53
  // pending.
  if (error_state.error_number != 0) return;  // the first error of a statement is reported
  // Zero and negative numbers are recorded as 5, "Illegal function call".
  if (number <= 0) number = 5;
  error_state.error_number = static_cast<uint32_t>(number);
  // The flag is set only after the number is stored, so program_thread finds the error recorded
  // when it sees the flag after the statement.
  event_flag.store(1);
}

// owned is true: the box belongs to the program's window.
int message_box(const char* text, const char* caption, uint32_t style) {
  return front_end_box(text, caption, style, true);
}

void alert_text(const char* text) {
  // owned is false: the alert has no owner window, and its answer is discarded.
  front_end_box(text, "Alert", platform::kMbOk, false);
}

void alert_number(uint32_t number) {
  char buffer[100] = {};
  // The 100-byte buffer easily holds any int in decimal.
  std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(number));
  alert_text(buffer);
}

void error_state_reset() { error_state = error_state_t{}; }

}  // namespace rt
