// Batch runs: the answers come from standard input, the page's rows go to standard output,
// and nothing is drawn. For scripts and CI jobs.
#pragma once

#include <cstdio>


namespace batch {

// The exit statuses a batch run adds to the tool's own 0.
constexpr int kBoxStatus = 2;        // an error box was shown (and answered No)
// Standard input ended, could not be read, or ran on without a line end, while the tool
// still asked.
constexpr int kInputEndedStatus = 3;
constexpr int kOutputFailedStatus = 4;  // a row could not be written to standard output

// Makes batch the front end, before the runtime starts: each line read from the file
// descriptor `in` is typed as its bytes followed by Enter (see batch_run); a run that a stop
// signal ended ends the process by that signal once its files are closed; every row the
// page scrolls away, and at the end the rows still on it (up to the last that holds text),
// are written to `out` as UTF-8 with trailing blanks dropped; a message box writes its
// caption and text to `err` and is answered No (or OK), and the run ends with kBoxStatus;
// no key counts as held. The run ends without the closing prompt, and nothing is composed.
// Its exit status, when it asks for one, replaces the run's own.
void batch_front_end_install(int in, std::FILE* out, std::FILE* err);

// The front end's loop: each time the line editor asks, types the next line of the input
// (its first kInputLineLimit bytes, what the editor keeps; zero bytes left out) through
// key_down_event and key_up_event, then Enter, waiting for room in the key ring before each
// key so that none is lost. Lines are typed only when asked for, never while the tool works
// (a key then would end the run); lines left over are not typed. When the input has ended,
// cannot be read or runs on for 16 MiB without a line end while the editor asks, it writes
// why to `err` and asks for the orderly end with kInputEndedStatus. Never returns: the run
// ends through display_thread.
int batch_run(int argc, char** argv);

}  // namespace batch
