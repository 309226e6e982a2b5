// The procedures of program_thread, timer_thread and display_thread, and the orderly exit.
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "runtime/base/flags.h"
#include "runtime/base/process_exit.h"
#include "runtime/files/file_ops.h"
#include "runtime/frame/display_slot.h"
#include "runtime/frame/startup.h"
#include "runtime/frame/timers.h"
#include "runtime/keyboard/keyboard.h"

namespace rt {

timer_record timer_table[kTimerRecords];

namespace {
constexpr uint32_t kTimerStepMs = 1;
// A --fast run's orderly exit looks for the threads' acknowledgements this often.
constexpr uint32_t kFastExitPollMs = 1;
constexpr uint32_t kDisplayFirstSleepMs = 15;
constexpr uint32_t kDisplaySecondSleepMs = 1;
constexpr uint32_t kExitPollMs = 16;
constexpr int kDisplayLostStatus = 1;

// Counts display passes; its parity picks composition or the lock-key watch.
uint32_t g_display_pass = 0;
}  // namespace

void timers_init() { timer_table[0] = timer_record{1, 0, 0, 0.0, 0.0}; }

namespace {

bool any_timer_running() {
  for (const timer_record& t : timer_table) {
    if (t.in_use && t.active && t.armed) return true;
  }
  return false;
}

}  // namespace

bool timers_scan(double now_seconds) {
  bool fired = false;
  for (timer_record& t : timer_table) {
    if (!t.in_use || !t.active || !t.armed || now_seconds < t.due_seconds) continue;
    t.due_seconds = now_seconds + t.interval_seconds;
    fired = true;
  }
  return fired;
}

// A routine that has returned touches no file or flag again, so the thread acknowledges the
// stop at once: the orderly exit never waits for a routine that has finished. A routine
// that is stopped instead parks in stop_program_thread, which acknowledges there.
void program_thread(void*) {
  own_thread_bit = kProgramThreadBit;
  if (program_entry != nullptr) program_entry();
  exit_acknowledged.fetch_or(kProgramThreadBit);
}

void timer_thread(void*) {
  own_thread_bit = kTimerThreadBit;
  platform::services& os = platform::os();
  for (;;) {
    if (timers_scan(static_cast<double>(os.clock_ms()) * 0.001)) event_flag.store(1);
    // A --fast run's thread with no timer running has nothing to do but to see the stop:
    // it waits for it without waking (no timer is started while the program runs).
    if (fast_run.load(std::memory_order_relaxed) && !any_timer_running()) {
      stop_request.wait(0);
    } else {
      os.sleep_ms(kTimerStepMs);
    }
    if (stop_request.load() != 0) {
      exit_acknowledged.fetch_or(kTimerThreadBit);
      return;
    }
  }
}

void display_thread(void*) {
  own_thread_bit = kDisplayThreadBit;
  platform::services& os = platform::os();
  for (;;) {
    if ((exit_request.load() != 0 || display_lost.load() != 0) && exit_claimed.load() == 0) {
      orderly_exit();
    }
    // The emulated clock tick in emulated_memory serves programs that read it; none here.
    if (fast_run.load(std::memory_order_relaxed)) {
      wait_for_program_end(kDisplayFirstSleepMs + kDisplaySecondSleepMs);
    } else {
      os.sleep_ms(kDisplayFirstSleepMs);
      os.sleep_ms(kDisplaySecondSleepMs);
    }
    if (program_ended.load() != 0) orderly_exit();
    // Another thread is ending the process (a critical error, a display that cannot be
    // used): nothing more is composed from what its exit handlers tear down.
    if (stop_request.load() != 0) park_for_exit(kDisplayThreadBit);
    g_display_pass ^= 1;
    if (g_display_pass == 1) {
      composition_slot();
    } else {
      lock_keys_sync();
    }
  }
}

void orderly_exit() {
  platform::services& os = platform::os();
  stop_request.store(1);
  stop_request.notify_all();
  event_flag.store(1);
  constexpr int32_t kWorkers = kProgramThreadBit | kTimerThreadBit;
  const uint32_t poll_ms = fast_run.load() ? kFastExitPollMs : kExitPollMs;
  while ((exit_acknowledged.load() & kWorkers) != kWorkers) os.sleep_ms(poll_ms);
  file_close(0, false);
  // A run whose display went away did not end as its user asked: the status says so.
  end_process(display_lost.load() != 0 ? kDisplayLostStatus : exit_code.load());
}

}  // namespace rt
