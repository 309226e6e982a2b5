// main_routine: the interpolation tool itself, run once on program_thread.
#pragma once

namespace rt {

void main_routine();

// The routine's entry before its first statement: on the first entry the x87 precision
// control is set to a 64-bit significand; every entry installs the handler that turns a
// floating-point exception signal into error 11. main_routine calls it first.
void main_routine_enter();

// Forgets the variables' storage and the first-entry mark, so that the next main_routine
// starts as in a new process. Tests, after they have made the runtime's storage afresh.
void main_routine_reset();

}  // namespace rt
