// Storage of the process flags.
#include "runtime/base/flags.h"

#include "runtime/base/wake_signal.h"

namespace rt {

// These start values match those flags_reset sets. fast_run is the one flag flags_reset leaves
// unchanged.
std::atomic<int32_t> event_flag{0};
std::atomic<uint8_t> stop_request{0};
std::atomic<uint8_t> suspend_flag{0};
std::atomic<uint8_t> program_ended{0};
std::atomic<int32_t> exit_acknowledged{0};
std::atomic<int32_t> threads_begun{0};
std::atomic<int32_t> exit_code{0};
std::atomic<int32_t> display_started{0};
std::atomic<int32_t> window_ready{0};
std::atomic<int32_t> exit_request{0};
std::atomic<int32_t> display_lost{0};
std::atomic<int32_t> exit_claimed{0};
std::atomic<int32_t> auto_display{1};
std::atomic<bool> fast_run{false};

namespace {
// Never destroyed: parked threads may still wait on it while the process exits.
wake_signal& program_end_signal() {
  // The signal is allocated once and never deleted, so no destructor can run under a waiter at
  // exit.
  static wake_signal* const signal = new wake_signal;
  return *signal;
}
}  // namespace

void announce_program_end() {
  // The store is made through tell, and wait_for_program_end tests the same flag, so a waiting
  // thread is woken once the flag reads 1.
  program_end_signal().tell([] { program_ended.store(1); });
}

void wait_for_program_end(uint32_t ms) {
  program_end_signal().wait(ms, [] { return program_ended.load() != 0; });
}

// fast_run is not reset here; the tool sets it before the threads start.
void flags_reset() {
  event_flag = 0;
  stop_request = 0;
  suspend_flag = 0;
  program_ended = 0;
  exit_acknowledged = 0;
  threads_begun = 0;
  exit_code = 0;
  display_started = 0;
  window_ready = 0;
  exit_request = 0;
  display_lost = 0;
  exit_claimed = 0;
  auto_display = 1;
}

}  // namespace rt
