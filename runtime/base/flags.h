// The process flags through which the four threads talk. Each is written by the sides named
// beside it and polled by the others with short sleeps; every one is atomic because the
// writers and readers run on different threads. Only exit_acknowledged is changed by two
// threads, each OR-ing in its own bit.
#pragma once

#include <atomic>
#include <cstdint>

namespace rt {

// Writers: display_thread at shutdown, raise_error, the Pause chord (keyboard), timer loop.
// Reader: program_thread after every statement (then statement_event runs).
extern std::atomic<int32_t> event_flag;
// Writer: display_thread at shutdown. Readers: statement_event, line editor, program_end,
// timer_thread, main_routine after each typed answer.
extern std::atomic<uint8_t> stop_request;
// Writer: keyboard side (Pause chord sets bit 0, the next key clears it).
// Readers: statement_event, the front end's composer (the window's drawing).
extern std::atomic<uint8_t> suspend_flag;
// Writers: program_end, error_report (answer No), the stop chords. Reader: display_thread.
extern std::atomic<uint8_t> program_ended;
// Writers: program_thread ORs kProgramThreadBit (stopped at a statement boundary, or its
// routine returned), timer_thread kTimerThreadBit, display_thread kDisplayThreadBit (parked
// for an end that another thread carries out). Readers: display_thread (the orderly exit
// waits for the first two), end_process (waits for every runtime thread but its caller).
extern std::atomic<int32_t> exit_acknowledged;
constexpr int32_t kProgramThreadBit = 1;
constexpr int32_t kTimerThreadBit = 2;
constexpr int32_t kDisplayThreadBit = 4;
// The runtime threads begun, as exit_acknowledged's bits: set by start_threads before each
// thread is begun (and cleared when it could not be). Reader: end_process.
extern std::atomic<int32_t> threads_begun;
// Never changed here; display_thread passes it to exit.
extern std::atomic<int32_t> exit_code;
// Writer: start_threads just before it begins display_thread. Reader: screen-mode changes.
extern std::atomic<int32_t> display_started;
// Writer: the window front end once its window exists. Readers: window-dependent operations.
extern std::atomic<int32_t> window_ready;
// Writers: a front end on a close request (the window's close button, a lost terminal, the
// end of batch input), and the stop signals (SIGINT, SIGTERM, SIGHUP) through the
// platform's handler; each ORs in bit 0. Reader: display_thread.
extern std::atomic<int32_t> exit_request;
// Writers: the platform's display connections, through the route set at start-up, when the
// display's server has gone; the window when its library cannot go on. Reader:
// display_thread (the orderly exit, with status 1).
extern std::atomic<int32_t> display_lost;
// Writer: program_end clears it; nothing sets it. Readers: display_thread, the front end.
extern std::atomic<int32_t> exit_claimed;
// Writers: program_end (1), the line editor. Reader: display_thread (compose when nonzero).
extern std::atomic<int32_t> auto_display;
// auto_display's value for "compose once more, then stop": the composition slot sets it to
// 0 after the first composition that began once it was set.
constexpr int32_t kAutoDisplayOnce = -1;
// The run is a --fast one: input files are read once per run (files), output files are
// written in blocks, and the pollers that no key or timer can reach do not yield. Writer: the
// tool, before the threads start. Readers: files, the key check, timer_thread.
extern std::atomic<bool> fast_run;

// Sets program_ended and wakes a thread that waits for it (wait_for_program_end). Any thread
// but a signal handler.
void announce_program_end();
// Waits `ms` milliseconds, or less once program_ended is set: a --fast run's display_thread
// between two passes, so that the run ends as soon as the program has.
void wait_for_program_end(uint32_t ms);

// Puts every flag back to its start value (start-up, and tests between runs).
void flags_reset();

}  // namespace rt
