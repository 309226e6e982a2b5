// The frames benchmark: the runtime with its real window, whose routine prints a new line in
// every statement, so that every composition has something new. After a warm-up it counts
// the window's drawings and the frames composed for a while, prints
//   frames: <F> drawn per second, <D> composed per second (<R> redisplays per second)
// and ends the run in order. Needs an X display.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "display/compose.h"
#include "display/frame_table.h"
#include "runtime/base/flags.h"
#include "runtime/frame/display_slot.h"
#include "runtime/frame/startup.h"
#include "runtime/frame/statements.h"
#include "runtime/screen/print.h"
#include "runtime/strings/strings.h"
#include "window/window.h"

namespace {

constexpr auto kWarmUp = std::chrono::seconds(3);
constexpr auto kMeasured = std::chrono::seconds(10);

void print_every_statement() {
  rt::routine r;
  for (uint32_t n = 1; rt::stop_request.load() == 0; ++n) {
    const std::string line = "statement " + std::to_string(n);
    rt::print_text(rt::str_from_text(line.data(), static_cast<int32_t>(line.size())), 1);
    r.end(n);
  }
}

void measure(void*) {
  std::this_thread::sleep_for(kWarmUp);
  const uint64_t swaps = window::counters.frames_swapped.load();
  const uint64_t calls = window::counters.draw_calls.load();
  const uint64_t picked = window::counters.frames_picked.load();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kMeasured);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("frames: %.1f drawn per second, %.1f composed per second (%.1f redisplays per "
              "second)\n",
              static_cast<double>(window::counters.frames_swapped.load() - swaps) / seconds,
              static_cast<double>(window::counters.frames_picked.load() - picked) / seconds,
              static_cast<double>(window::counters.draw_calls.load() - calls) / seconds);
  std::fflush(stdout);
  rt::program_ended.store(1);
}

}  // namespace

int main(int argc, char** argv) {
  // The window installed as the executable installs it, with its stop: the end parks the
  // window's loop before the window library's exit handlers tear the library down.
  window::window_front_end_install();
  rt::program_entry = print_every_statement;
  std::thread(measure, nullptr).detach();
  return rt::process_entry(argc, argv);
}
