// main_routine: the interpolation tool itself, run once on program_thread.
#pragma once

namespace rt {

void main_routine();

// The routine's entry before its first statement: on the first entry the x87 precision
// control is set to a 64-bit significand; every entry installs the handler that turns a
// floating-point exception signal into error 11. main_routine calls it first.
void main_routine_enter();

// Forgets the variables' storage, the first-entry mark and --fast with its memo, so that the
// next main_routine starts as in a new process. Tests, after they have made the runtime's
// storage afresh.
void main_routine_reset();

// The --fast option: input files read ahead in blocks, and the interval search kept from one
// raster value to the next in a memo of the data file's pairs. The outputs, the page, the
// messages and the end of a run stay the same. Set before the routine starts.
void main_routine_fast(bool on);

}  // namespace rt
