// Process start-up, the program, timer and display threads, and the orderly exit.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/strings/strings.h"

namespace rt {

// State recorded by the start-up for later use.
extern rt_string* start_directory;    // current directory when the process started
extern rt_string* program_directory;  // the program's own folder, made current at start-up
extern rt_string* command_line;       // arguments 1.. joined by single spaces
extern int process_argc;
extern char** process_argv;
extern int64_t clock_base_ms;          // clock_ms() at the second boundary of the clock base
extern int64_t clock_base_midnight_ms; // milliseconds since midnight of that second

// The routine program_thread runs, installed by the executable (or a test) before the threads
// start; null runs nothing.
using routine_fn = void (*)();
extern routine_fn program_entry;

// What the runtime's static initialisers do before the entry: the return stack, the first
// blocks of string storage, the file-table placeholders. Callable again by tests.
void runtime_tables_init();

// Start-up steps up to (not including) starting the threads, in their fixed order.
void startup_before_threads(int argc, char** argv);
// Starts program_thread, then timer_thread, sets display_started and starts display_thread.
void start_threads();
// The whole process entry: start-up, threads, then the installed front end's loop
// (front_end::loop) on this thread, or a wait while display_thread runs the process and
// ends it when there is none (headless tests). Never returns: should the loop return, the
// run ends in order as after a close request.
int process_entry(int argc, char** argv);

void program_thread(void*);
void timer_thread(void*);
void display_thread(void*);

// The end of the process run by display_thread: sets stop_request and event_flag, waits for
// the program and timer threads to acknowledge, closes every file and ends the process
// (end_process) with exit_code, or with 1 when the display's server went away.
[[noreturn]] void orderly_exit();

// The command-line text of `argc`/`argv`: arguments 1.. joined by single spaces.
rt_string* build_command_line(int argc, char** argv);
// The folder of the program's real path `module`: up to its last separator (excluded; see
// platform::is_path_separator), which a root folder keeps ("/", "C:\\"); empty when there
// is none. Every other byte belongs to the names.
std::string program_folder_of(const std::string& module);

}  // namespace rt
