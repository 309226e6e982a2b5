// front_end: everything a front end gives the runtime, in one value. A front end is how the
// user meets the tool (a window, a terminal, standard input and output); the runtime calls
// nothing of any user interface except through the value installed here. Each front-end
// folder fills in one such value and installs it before the runtime's threads start; a new
// front end is one folder and one line in the executable's choice.
//
// Every member may be null, which means "nothing": no loop, no composition, nothing to stop,
// no row kept, no push, no box (answered 0), no key held, no status of its own.
#pragma once

#include <cstdint>

namespace rt {

struct screen_image;

struct front_end {
  // The process's first thread, once the runtime's threads run: the front end's own loop
  // (the window library's main loop, the terminal's drawing and keys, batch's typing). May
  // block for the whole run. Should it return, the run ends in order as after a close
  // request; its result is not used.
  int (*loop)(int argc, char** argv) = nullptr;

  // display_thread, in its composition slot (every second pass while the display is
  // automatic): makes what the front end shows from the visible page, read through
  // screen_image.h's contract. Must not wait for program_thread.
  void (*compose)() = nullptr;

  // The thread that ends the process, once, after the runtime's threads are parked: parks
  // the loop at its next stop point and gives back what the front end took (the terminal's
  // modes, the window). Called on the loop's own thread, it returns at once. The answer
  // tells whether the libraries' exit handlers may run (false: the loop could not be parked
  // in time, or what they would tear down is still in use).
  bool (*stop)() = nullptr;

  // program_thread, while printing: row `row` of `page`, the first of its print region, is
  // about to scroll away; its cells are still there. Must not block for long.
  void (*row_discarded)(const screen_image& page, int32_t row) = nullptr;

  // program_thread: the line editor read the key ring and found it empty (it reads again
  // every 10 ms while it waits). A front end that types answers learns here that the tool
  // is asking. Must not block.
  void (*keys_wanted)() = nullptr;

  // Any runtime thread, mostly program_thread: shows a modal box (style: platform::kMb...)
  // and blocks the caller, not the process, until it is answered. `owned`: the box belongs to
  // the program's window (an error report), else it stands alone (an alert). A stop asked
  // meanwhile (stop_request) ends the box as No. Gives platform::kIdOk, kIdYes or kIdNo, or
  // 0 when no box could be shown.
  int (*message_box)(const char* text, const char* caption, uint32_t style, bool owned) = nullptr;

  // program_thread and display_thread: a key's state on the user's keyboard, by virtual key
  // (platform::kVk...): bit 0 toggled, bit 15 held.
  int16_t (*key_state)(int virtual_key) = nullptr;

  // The thread that ends the process, once: the exit status the front end asks for in place
  // of the run's own (batch: after an error box, an input that ended too soon, rows that
  // could not be written); 0: none.
  int (*exit_status)() = nullptr;

  // Whether the closing prompt waits for a key; false when nobody is there to press one
  // (the run then ends once the files are closed).
  bool closing_prompt_waits = true;

  // Whether keys reach the key ring only while the line editor waits for them (batch types
  // its answers then): a key check between two questions can never find one.
  bool keys_only_when_asked = false;

  // Whether a run that a stop signal ended ends the process by that signal, once the orderly
  // end is done (files closed, the front end stopped), so that a shell or a job runner sees
  // an interrupted child rather than a whole run (batch); false: with the run's status, as
  // the closing prompt's path ends it (window, terminal).
  bool end_by_stop_signal = false;
};

// Installs `f`, which must live until the process ends (threads parked for the exit may still
// call it). Before start_threads; a test may install another between runs.
void install_front_end(const front_end& f);

// The front end installed last; before any, one whose members are all null.
const front_end& current_front_end();

}  // namespace rt
