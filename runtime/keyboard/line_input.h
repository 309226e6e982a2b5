// input_statement: the line editor that reads one typed line into the routine's variables,
// checking the line after every key and taking back a key that would make it unacceptable.
#pragma once

#include <atomic>
#include <cstdint>

namespace rt {

// ---- Type codes of input_types. The low 9 bits are the width in bits: 8, 16, 32 or 64 for
// integers; 32 single, 64 double, 256 extended precision for floating point.
constexpr uint32_t kInputString = 0x40000000;      // string variable (alone: variable length)
constexpr uint32_t kInputWholeLine = 0x200;        // with kInputString: the line is not split
constexpr uint32_t kInputFloat = 0x20000000;       // floating-point variable
constexpr uint32_t kInputUnsigned = 0x10000000;    // unsigned integer
constexpr uint32_t kInputNotWholeBytes = 0x01000000;  // neither cleared nor stored here
constexpr uint32_t kInputWidthMask = 0x1FF;

// Ready-made codes for the routine's variables.
constexpr uint32_t kInputTypeString = kInputString;
constexpr uint32_t kInputTypeLine = kInputString | kInputWholeLine;
constexpr uint32_t kInputTypeInt16 = 16;
constexpr uint32_t kInputTypeInt32 = 32;
constexpr uint32_t kInputTypeInt64 = 64;
constexpr uint32_t kInputTypeUInt32 = kInputUnsigned | 32;
constexpr uint32_t kInputTypeUInt64 = kInputUnsigned | 64;
constexpr uint32_t kInputTypeSingle = kInputFloat | 32;
constexpr uint32_t kInputTypeDouble = kInputFloat | 64;
constexpr uint32_t kInputTypeExtended = kInputFloat | 256;

// Slots 1..kInputSlots of the two tables can be used; slot 0 is unused.
constexpr int32_t kInputSlots = 64;
// The longest line the editor keeps, in bytes.
constexpr int32_t kInputLineLimit = 255;

// The variables of one input_statement call, filled by the routine in slots 1..count before
// the call. A string's target is its rt_string; a number's target is its cell (the value's
// low width/8 bytes; extended precision is a long double cell). program_thread only.
extern void* input_targets[kInputSlots + 1];
extern uint32_t input_types[kInputSlots + 1];

// Lets the user type one line on the output page into variables 1..count: echo at the
// cursor, Backspace, Tab as spaces, Enter to end; a key that would make the line
// unacceptable for the variables' types is echoed and taken back at once. The variables are
// cleared on entry and hold the values of the accepted line when it returns. With line_end
// nonzero the cursor then goes to the start of the next line. While it waits it reads the key
// ring every 10 ms and tells the front end of each read that found it empty
// (front_end::keys_wanted). Does nothing while an error
// is pending; returns at once, restoring nothing, when stop_request is set while it waits
// (the caller then stops the thread). Raises 516/517 when the page copies cannot be made and
// 5 for a count outside 1..kInputSlots. program_thread only.
void input_statement(int32_t count, uint8_t line_end);

}  // namespace rt
