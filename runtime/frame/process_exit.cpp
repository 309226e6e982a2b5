// end_process: one claim, the front end stopped, then exit.
#include "runtime/frame/process_exit.h"

#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "runtime/frame/flags.h"

namespace rt {

std::atomic<front_end_stop_fn> front_end_stop{nullptr};
std::atomic<int> front_end_status{0};

namespace {
constexpr uint32_t kParkSleepMs = 1000;
std::atomic<bool> g_ending{false};
}  // namespace

void end_process(int code) {
  platform::services& os = platform::os();
  if (g_ending.exchange(true)) {
    for (;;) os.sleep_ms(kParkSleepMs);
  }
  front_end_stop_fn stop = front_end_stop.load();
  const bool handlers_may_run = stop == nullptr || stop();
  if (const int asked = front_end_status.load(); asked != 0) code = asked;
  // With the display's server gone the GL driver's exit handlers would ask it about their
  // drawables and crash on the answers that never come; the files are closed by now.
  if (!handlers_may_run || display_lost.load() != 0) os.exit_process_now(code);
  os.exit_process(code);
  std::abort();  // not reached
}

}  // namespace rt
