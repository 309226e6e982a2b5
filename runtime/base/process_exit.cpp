// end_process: one claim, the front end stopped, then exit.
#include "runtime/base/process_exit.h"

#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "runtime/base/flags.h"
#include "runtime/front_end.h"

namespace rt {

thread_local int32_t own_thread_bit = 0;
void (*write_out_files)() = nullptr;

namespace {
constexpr uint32_t kParkSleepMs = 1000;
constexpr uint32_t kParkPollMs = 1;
// A runtime thread comes to its next stop point within a statement, a display pass or a
// timer step; a box that a stop cannot end may hold the program thread longer.
constexpr uint32_t kParkWaitMs = 3000;
std::atomic<bool> g_ending{false};

// Asks the runtime threads other than the caller to stop and waits until each has parked
// or ended; false when one has not within kParkWaitMs.
bool park_runtime_threads() {
  platform::services& os = platform::os();
  stop_request.store(1);
  stop_request.notify_all();  // a thread waiting for the stop without polling
  event_flag.store(1);
  const int32_t others = threads_begun.load() & ~own_thread_bit;
  for (uint32_t waited = 0; (exit_acknowledged.load() & others) != others; ++waited) {
    if (waited >= kParkWaitMs) return false;
    os.sleep_ms(kParkPollMs);
  }
  return true;
}
}  // namespace

void park_for_exit(int32_t bit) {
  exit_acknowledged.fetch_or(bit);
  for (;;) platform::os().sleep_ms(kParkSleepMs);
}

void end_process(int code) {
  platform::services& os = platform::os();
  if (g_ending.exchange(true)) {
    for (;;) os.sleep_ms(kParkSleepMs);
  }
  const bool runtime_parked = park_runtime_threads();
  // The program thread writes the files: parked, or the caller, it is between two writes.
  if (write_out_files != nullptr && (runtime_parked || own_thread_bit == kProgramThreadBit)) {
    write_out_files();
  }
  const front_end& f = current_front_end();
  const bool handlers_may_run = (f.stop == nullptr || f.stop()) && runtime_parked;
  if (const int asked = f.exit_status != nullptr ? f.exit_status() : 0; asked != 0) code = asked;
  if (const int stop = os.stop_signal(); f.end_by_stop_signal && stop != 0 && runtime_parked) {
    os.end_by_signal(stop);
  }
  // With the display's server gone the GL driver's exit handlers would ask it about their
  // drawables and crash on the answers that never come; the files are closed by now.
  if (!handlers_may_run || display_lost.load() != 0) os.exit_process_now(code);
  os.exit_process(code);
  std::abort();  // not reached
}

}  // namespace rt
