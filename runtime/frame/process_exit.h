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

// Ends the process with `code`, or with front_end_status when that is set. The first caller
// asks the other runtime threads to stop (stop_request) and waits until each is parked or
// gone, stops the front end, and exits, running the exit handlers on its thread alone: none
// when a runtime thread did not park in time, when the front end says they cannot run, or
// when the display's server has gone (display_lost). A later caller on another thread
// waits there for the end and never returns. Any thread.
[[noreturn]] void end_process(int code);

// The runtime thread the caller is, as its exit_acknowledged bit; 0 on any other thread.
// Each runtime thread sets it first thing.
extern thread_local int32_t own_thread_bit;

// Acknowledges the stop with `bit` and parks the calling runtime thread for good.
[[noreturn]] void park_for_exit(int32_t bit);

}  // namespace rt
