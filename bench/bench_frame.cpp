// Cost of composing a frame of the 80x25 text page: the whole page drawn, and one changed
// cell over a copy of the previous frame, against the floor of one plain copy of a 640x400
// 32-bit frame measured in the same run. Rounds interleave the three measures; the line
// gives the medians and the medians of the per-round ratios.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/compose.h"
#include "display/frame_table.h"
#include "runtime/base/emulated_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/frame/display_slot.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/palettes.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 400;
constexpr size_t kFramePixels = static_cast<size_t>(kFrameWidth) * kFrameHeight;
constexpr int kRounds = 31;
constexpr int kRepeats = 20;  // of each measure within a round

// Keeps the compiler from dropping work on `p`.
inline void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The microseconds of the fastest of kRepeats runs of `work` (the least disturbed one).
template <typename F>
double fastest_us(F work) {
  double best = 1e30;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = clock_type::now();
    work(i);
    const auto stop = clock_type::now();
    best = std::min(best, std::chrono::duration<double, std::micro>(stop - start).count());
  }
  return best;
}

// A busy page: every cell a different character in one of several colour pairs.
void fill_page(rt::screen_image& page) {
  const size_t cells = static_cast<size_t>(page.width) * page.height;
  for (size_t i = 0; i < cells; ++i) {
    const uint8_t code = static_cast<uint8_t>(33 + i % 200);
    const uint8_t attr = static_cast<uint8_t>(0x07 + (i / 80 % 6) * 0x10);
    rt::cell_store(page, i, static_cast<uint16_t>(code | attr << 8));
  }
}

// One composition followed by the window's pick, so frames keep flowing as they would.
void compose_and_pick() {
  display::compose_frame();
  escape(const_cast<display::pixel_frame*>(display::frame_pick()));
}

}  // namespace

int main() {
  rt::flags_reset();
  rt::error_state_reset();
  rt::emulated_memory_clear();
  rt::font_metrics_init();
  rt::palettes_load();
  rt::screen_tables_init();
  rt::screen_mode_set(rt::kTextMode, 0, 0, rt::kModeGiven);
  rt::screen_image* page = rt::visible_page_record();
  if (page == nullptr) {
    std::printf("frame: no text page\n");
    return 1;
  }
  fill_page(*page);
  display::frame_table_reset();
  display::composition_reset();

  std::vector<uint32_t> from(kFramePixels, 0xFF102030u);
  std::vector<uint32_t> to(kFramePixels);
  compose_and_pick();  // the first frame, and the glyph spans built

  std::vector<double> full, one_cell, floor, full_ratio, cell_ratio;
  for (int round = 0; round < kRounds; ++round) {
    const double f = fastest_us([&](int) {
      std::memcpy(to.data(), from.data(), kFramePixels * 4);
      escape(to.data());
    });
    const double a = fastest_us([&](int) {
      rt::compare_valid.store(0);
      compose_and_pick();
    });
    const double b = fastest_us([&](int i) {
      rt::cell_store(*page, 1000, static_cast<uint16_t>((i & 1 ? 'X' : 'O') | 0x1E00));
      compose_and_pick();
    });
    floor.push_back(f);
    full.push_back(a);
    one_cell.push_back(b);
    full_ratio.push_back(a / f);
    cell_ratio.push_back(b / f);
  }
  if (display::latest_frame_number.load() < 2 * kRounds * kRepeats) {
    std::printf("frame: compositions were skipped\n");
    return 1;
  }
  std::printf("frame: full %.1f us, one cell %.1f us, copy floor %.1f us, ratios %.2f %.2f\n",
              median(full), median(one_cell), median(floor), median(full_ratio),
              median(cell_ratio));
  return 0;
}
