// main_routine: the interpolation tool itself, run once on program_thread.
#pragma once

namespace rt {

void main_routine();

// Forgets the variables' storage and the first-entry mark, so that the next main_routine
// starts as in a new process. Tests, after they have made the runtime's storage afresh.
void main_routine_reset();

}  // namespace rt
