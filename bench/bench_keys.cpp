// How long a typed key takes to show: from the key reaching key_down_event to the first
// finished frame (ready for the window) whose pixels show its echo.
//
// The tool waits at its first question; a display loop with display_thread's cadence (sleep
// 15 ms and 1 ms, compose on every second pass) composes frames with the real composer. Each
// key is typed a random moment after the previous echo is on a frame; a frame shows the echo when the upper
// twelve pixel rows of the echo's cell hold a lit pixel (the cursor lives below them).
//
// Output, last line: "keys: echo p50 <A> ms, p95 <B> ms".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bench/tool_bench.h"
#include "display/compose.h"
#include "display/frame_table.h"
#include "runtime/frame/display_slot.h"
#include "runtime/front_end.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int kKeys = 150;          // the line editor keeps 255 bytes
constexpr int kPromptLength = 47;   // "Enter disk letter ... (e.g., C)"; "? " follows
constexpr int kColumns = 80;
constexpr int kFirstRow = 2;        // the question's row
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kGlyphRows = 12;      // cell rows above the cursor's scan lines
constexpr uint32_t kDisplayFirstSleepMs = 15;
constexpr uint32_t kDisplaySecondSleepMs = 1;

std::atomic<bool> g_stop{false};

// display_thread's composing passes, without its exit and lock-key duties.
void display_loop() {
  uint32_t parity = 0;
  while (!g_stop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kDisplayFirstSleepMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(kDisplaySecondSleepMs));
    parity ^= 1;
    if (parity == 1) rt::composition_slot();
  }
}

// The newest finished frame shows a lit pixel in the glyph rows of cell (col, row).
bool frame_shows(int col, int row) {
  std::lock_guard<std::mutex> hold(display::frame_table_lock);
  const display::pixel_frame* f = nullptr;
  for (const auto& frame : display::frame_table) {
    if ((frame.state == display::kFrameReady || frame.state == display::kFrameShown) &&
        (f == nullptr || frame.number > f->number)) {
      f = &frame;
    }
  }
  if (f == nullptr || f->pixels == nullptr) return false;
  for (int y = (row - 1) * kCellHeight; y < (row - 1) * kCellHeight + kGlyphRows; ++y) {
    for (int x = (col - 1) * kCellWidth; x < col * kCellWidth; ++x) {
      if ((f->pixels[static_cast<size_t>(y) * f->frame_width + x] & 0xFFFFFF) != 0) return true;
    }
  }
  return false;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * (v.size() - 1) + 0.5)];
}

}  // namespace

int main() {
  bench::scratch s;  // D: exists, though the run never gets past its first question
  bench::fresh_tool_runtime();
  display::frame_table_reset();
  display::composition_reset();
  static const rt::front_end kComposing{.compose = display::compose_frame};
  rt::install_front_end(kComposing);
  rt::display_started.store(1);
  std::thread display(display_loop);
  bench::start_main_routine();
  bench::wait_or_die([] { return bench::shown_row(kFirstRow).ends_with("(e.g., C)?"); },
                     "the first question");

  std::vector<double> ms;
  // Keys come at any moment of the composition cadence, as a typist's do: each one after a
  // pause of 0 to 40 ms once the previous echo has shown.
  std::mt19937 gen(1);
  std::uniform_int_distribution<int> pause_us(0, 40000);
  for (int k = 0; k < kKeys; ++k) {
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(gen)));
    const int position = kPromptLength + 2 + k;  // 0-based offset from the question's row
    const int col = position % kColumns + 1;
    const int row = kFirstRow + position / kColumns;
    const auto pressed = clock_type::now();
    rt::key_down_event('x');
    bench::wait_or_die([&] { return frame_shows(col, row); }, "the echo on a frame");
    ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - pressed).count());
    rt::key_up_event('x');
  }

  // The routine leaves its question when the run is asked to stop; then the loop ends.
  rt::stop_request.store(1);
  bench::wait_or_die(xytest::main_routine_ended, "the stop");
  g_stop.store(true);
  display.join();
  std::printf("keys typed %d, slowest %.1f ms\n", kKeys, percentile(ms, 1.0));
  std::printf("keys: echo p50 %.1f ms, p95 %.1f ms\n", percentile(ms, 0.5), percentile(ms, 0.95));
  return 0;
}
