// The statement protocol of main_routine: the event check after each statement, the pause
// and stop waits, the return stack of its numbered subroutines, and `routine`, the small
// helper through which the routine writes its statements, conditions, labels and calls.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/strings/strings.h"

namespace rt {

// Reacts to what happened during the statement `line` just ended: waits while paused, stops
// the thread when the process is ending, and reports a pending error. program_thread only.
void statement_event(uint32_t line, int32_t include_line, const char* include_file);

// Shows the error dialog for the pending error. Returns only when the user continues (the
// error is then cleared); on No it sets program_ended and parks the program thread; a
// critical dialog error (300-315) ends the process after the box.
void error_report();

// ORs 1 into exit_acknowledged and parks the calling thread for good (the process ends from
// display_thread).
[[noreturn]] void stop_program_thread();

// Return-point codes of the routine's subroutine calls. program_thread only.
struct return_stack_t {
  uint32_t* entries;
  uint32_t count;     // entries in use; always below capacity after a push
  int32_t capacity;
};
extern return_stack_t return_stack;

// Allocates the first 16,384 entries (start-up, and tests to start afresh).
void return_stack_init();
// Doubles the capacity, keeping the entries; critical error 256 when it cannot.
void return_stack_grow();

inline void return_stack_push(uint32_t code) {
  return_stack.entries[return_stack.count++] = code;
  if (return_stack.count >= static_cast<uint32_t>(return_stack.capacity)) return_stack_grow();
}

// One running routine's side of the statement protocol.
//
//   routine r;                                   // on entry: takes the temporaries mark
//   ...work of statement 15...;  r.end(15);      // releases temporaries, then event check
//   file_close(3, 1);            r.end_plain(55);// statement without strings
//   while (r.test(25, file_eof(1) != -1)) {...}  // true when it holds or an error is pending
//   r.label(76, 2000);                           // a numbered label
//   r.call(1); goto search; after_47: r.end_plain(47);
//   switch (r.ret(132, {1, 3})) { case 1: goto after_47; ... case 0: /* error 3 */ }
class routine {
 public:
  routine() : mark_(temp_mark()) {}

  // End of a statement that involved strings.
  void end(uint32_t number) {
    str_release_temps(mark_, 0);
    check(number);
  }
  // End of a statement without strings.
  static void end_plain(uint32_t number) { check(number); }

  // A condition: counts as true when it holds or an error is pending; only then the event
  // check runs, before the guarded body is entered.
  static bool test(uint32_t number, bool holds) {
    if (!holds && !error_pending()) return false;
    check(number);
    return true;
  }
  // A condition computed from strings: the truth value passes through the release of the
  // statement's temporaries, so they are gone before the branch is taken.
  bool test_strings(uint32_t number, int32_t truth) {
    return test(number, str_release_temps(mark_, truth) != 0);
  }

  // Arriving at a numbered label.
  static void label(uint32_t number, double label_number) {
    error_state.line_label = label_number;
    check(number);
  }

  // Entering a subroutine: the return point's code goes on the return stack.
  static void call(uint32_t code) { return_stack_push(code); }

  // Leaving a subroutine from return statement `number`: the code popped when it is one of
  // `codes`; otherwise (or with an empty stack) error 3 is raised, the event check of the
  // return statement runs, and 0 is returned: execution goes on after the return statement.
  static uint32_t ret(uint32_t number, std::initializer_list<uint32_t> codes);

  // The event check that ends every statement.
  static void check(uint32_t number) {
    if (event_flag.load(std::memory_order_acquire) != 0) statement_event(number, 0, nullptr);
  }

 private:
  uint32_t mark_;
};

}  // namespace rt
