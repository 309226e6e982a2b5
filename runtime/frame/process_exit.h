// The one way out of the process: every end (the orderly exit, a critical error, a display
// that cannot be used) asks the front end to stop first, then exits once.
#pragma once

#include <atomic>

namespace rt {

// Stops the front end for the exit: afterwards its thread touches nothing that the exit
// handlers tear down (the window library, the GL driver). Returns once that holds, or
// when its thread cannot be reached in time (held in a modal box). The answer tells whether
// the libraries' exit handlers may run: false (not stopped in time, or nothing left that
// they could tear down safely) ends the process without them. Called once, on the thread
// that ends the process, which may be the front end's own (then it returns at once).
using front_end_stop_fn = bool (*)();
// Set by the front end (the window) before it starts; null: nothing to stop.
extern std::atomic<front_end_stop_fn> front_end_stop;

// The exit status a front end asks for in place of the one the end gives (a batch run: 2
// after an error box, 3 when its input ended while the tool still asked); 0: none.
// Writers: the front end. Reader: end_process.
extern std::atomic<int> front_end_status;

// Ends the process with `code`, or with front_end_status when that is set. The first caller stops the front end and exits, running
// the exit handlers on its thread alone (none when the front end says they cannot run, or
// the display's server has gone: display_lost); a later caller on another thread waits
// there for the end and never returns. Any thread.
[[noreturn]] void end_process(int code);

}  // namespace rt
