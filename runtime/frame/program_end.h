// program_end: the closing prompt at the end of a run, and the hand-over to the orderly exit.
#pragma once

#include <atomic>

namespace rt {

// The text of the closing prompt, alone on the bottom row of the page.
inline constexpr char kClosingPrompt[] = "Press any key to continue";

// Closes every file, makes the bottom row of the visible page the print region with
// kClosingPrompt on it, discards the keys already waiting and waits for a new one; then sets
// program_ended and parks the thread through stop_program_thread. When stop_request is set
// while it waits (a close request, a stop chord), the thread acknowledges and parks within
// about 10 ms: the 100 ms between key reads is slept in steps that each look at it. Never
// returns. A front end whose closing prompt does not wait (front_end::closing_prompt_waits,
// false when nobody is there to press a key) ends the run right after the files are closed.
// program_thread only.
[[noreturn]] void program_end();

}  // namespace rt
