// program_end: the closing prompt at the end of a run, and the hand-over to the orderly exit.
#pragma once

namespace rt {

// The text of the closing prompt, alone on the bottom row of the page.
inline constexpr char kClosingPrompt[] = "Press any key to continue";

// Closes every file, makes the bottom row of the visible page the print region with
// kClosingPrompt on it, discards the keys already waiting and waits for a new one; then sets
// program_ended and parks the thread through stop_program_thread. When stop_request is set
// while it waits (a close request, a stop chord), the thread acknowledges and parks within
// one 100 ms poll. Never returns. program_thread only.
[[noreturn]] void program_end();

}  // namespace rt
