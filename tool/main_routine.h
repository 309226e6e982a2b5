// main_routine: the interpolation tool itself, run once on program_thread.
#pragma once

namespace rt {

void main_routine();

}  // namespace rt
