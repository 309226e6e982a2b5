// Numbered runtime errors: raising, the pending-error state, the message tables, and the
// runtime's boxes and alerts (the error dialog that reports a pending error after its
// statement is the statement protocol's, runtime/frame/statements.h).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace rt {

// Error numbers the runtime raises by name (the message table in errors.cpp has them all).
enum : int32_t {
  kErrReturnWithoutGosub = 3,
  kErrIllegalCall = 5,
  kErrOverflow = 6,
  kErrOutOfStringSpace = 14,
  kErrBadFileNumber = 52,
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrFileAlreadyOpen = 55,
  kErrInputPastEnd = 62,
  kErrBadFileName = 64,
  kErrDeviceUnavailable = 68,
  kErrPermissionDenied = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
  kErrInvalidHandle = 258,
};

struct error_state_t {
  uint32_t error_number;        // pending error, 0 when none; statements skip work while set
  uint32_t error_line;          // statement number of the failing statement
  uint32_t include_line;        // 0 for every statement of this tool
  const char* include_file;     // null for every statement of this tool
  int32_t handler_installed;    // program-installed handlers: never set here
  int32_t in_handler;
  uint32_t last_error_number;   // handed to such a handler; unused here
  double last_error_line;
  double line_label;            // number of the last numbered label reached
  int32_t resume_requested;
  int32_t retry_requested;
};

// Written and read by program_thread (raise_error may also run on a faulting thread, and then
// only for a critical number, which ends the process).
extern error_state_t error_state;

inline bool error_pending() { return error_state.error_number != 0; }

// Raises error `number`. Critical numbers show their box and end the process with status 0;
// any other records the first error of the statement (numbers <= 0 become 5), sets
// event_flag and returns.
void raise_error(int32_t number);

// A box of the program's window, shown by the front end (front_end::message_box). Returns its
// answer; 0 when none could be shown.
int message_box(const char* text, const char* caption, uint32_t style);
// Ownerless "Alert" boxes with an OK button, for the runtime's internal failures.
void alert_text(const char* text);
void alert_number(uint32_t number);

// The message of an error number: "Unprintable error" when it has none.
const char* error_message(uint32_t number);

// A critical number of raise_error: its box text and caption. False for other numbers.
// `caption` must hold at least 32 bytes.
bool critical_error(int32_t number, const char** text, char* caption);

// Clears error_state (start-up and tests).
void error_state_reset();

}  // namespace rt
