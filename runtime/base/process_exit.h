// The one way out of the process: every end (the orderly exit, a critical error, a display
// that cannot be used, a terminal that cannot be drawn on) parks the runtime's threads, asks
// the front end to stop, then exits once.
#pragma once

#include <atomic>

namespace rt {

// Ends the process with `code`, or with the front end's exit status when it asks for one
// (front_end::exit_status). The first caller asks the other runtime threads to stop
// (stop_request) and waits until each is parked or gone, stops the front end
// (front_end::stop), and exits, running the exit handlers on its thread alone: none when a
// runtime thread did not park in time, when the front end says they cannot run, or when the
// display's server has gone (display_lost). A later caller on another thread waits there for
// the end and never returns. Any thread.
[[noreturn]] void end_process(int code);

// Set by the files layer once an output file holds lines not yet written (--fast writes them
// in blocks): writes them out. end_process calls it once the other runtime threads are parked
// (or when it runs on the only thread that writes files), before any way out of the process.
extern void (*write_out_files)();

// The runtime thread the caller is, as its exit_acknowledged bit; 0 on any other thread.
// Each runtime thread sets it first thing.
extern thread_local int32_t own_thread_bit;

// Acknowledges the stop with `bit` and parks the calling runtime thread for good.
[[noreturn]] void park_for_exit(int32_t bit);

}  // namespace rt
