// The batch front end: typing the input's lines, writing the page's rows, the boxes on
// standard error, and the end of a run whose input ended too soon.
#include "batch/batch.h"

#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "display/code_page_437.h"
#include "platform/forwarding_backend.h"
#include "runtime/frame/display_slot.h"
#include "runtime/frame/flags.h"
#include "runtime/frame/process_exit.h"
#include "runtime/frame/program_end.h"
#include "runtime/frame/startup.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/line_input.h"
#include "runtime/screen/print.h"
#include "runtime/screen/screen_image.h"

namespace batch {

namespace {

constexpr uint32_t kRoomWaitMs = 1;    // between looks for room in the key ring
constexpr uint32_t kIdleLookMs = 50;   // between looks at the line editor once input ended
constexpr uint32_t kParkMs = 1000;
constexpr int32_t kEnter = 13;

int g_in = 0;
std::FILE* g_out = stdout;
std::FILE* g_err = stderr;
std::mutex g_out_lock;  // rows come from program_thread, the last ones from the ending thread

// Message boxes go to standard error, answered No (or OK): nobody is there to answer them,
// and the run must not go on past an error. No key is held, whatever the desktop's keyboard
// does, so no lock key or modifier can pause or stop the run.
class batch_services : public platform::forwarding_backend {
 public:
  int message_box(platform::window_handle, const char* text, const char* caption,
                  uint32_t style) override {
    rt::front_end_status.store(kBoxStatus);
    std::fprintf(g_err, "%s\n%s\n", caption, text);
    std::fflush(g_err);
    return (style & 0xF) == platform::kMbYesNo ? platform::kIdNo : platform::kIdOk;
  }
  int16_t key_state(int) override { return 0; }
};

void write_row(const rt::screen_image& page, int32_t row) {
  const std::string text = display::row_text(page, row);
  std::fwrite(text.data(), 1, text.size(), g_out);
  std::fputc('\n', g_out);
}

// A row of the visible page that scrolls away is written out before it goes.
void row_discarded(const rt::screen_image& page, int32_t row) {
  if (&page != rt::visible_page_record()) return;
  std::lock_guard<std::mutex> hold(g_out_lock);
  write_row(page, row);
}

// At the end: the rows still on the visible page, up to the last that holds text.
bool batch_stop() {
  std::lock_guard<std::mutex> hold(g_out_lock);
  if (const rt::screen_image* page = rt::visible_page_record(); page != nullptr && page->text) {
    int32_t last = page->height;
    while (last > 0 && display::row_text(*page, last).empty()) --last;
    for (int32_t row = 1; row <= last; ++row) write_row(*page, row);
  }
  std::fflush(g_out);
  std::fflush(g_err);
  return true;
}

bool ending() { return rt::program_ended.load() != 0 || rt::stop_request.load() != 0; }

// One key as the window reports a typed character: down, then up.
void type_key(int32_t code) {
  while (rt::key_ring_room() == 0 && !ending()) platform::os().sleep_ms(kRoomWaitMs);
  rt::key_down_event(code);
  rt::key_up_event(code);
}

// Types the input's lines until it ends. A line ends at LF, CR or CR LF: one Enter each;
// the input's end ends a last line that has no line end.
void type_input() {
  char buffer[4096];
  bool after_cr = false;
  bool line_open = false;  // bytes typed since the last Enter
  for (;;) {
    const ssize_t got = read(g_in, buffer, sizeof buffer);
    if (got <= 0) {
      if (line_open) type_key(kEnter);
      return;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (ending()) return;
      const auto byte = static_cast<uint8_t>(buffer[i]);
      const bool line_end = byte == '\n' || byte == '\r';
      if (line_end && !(byte == '\n' && after_cr)) {
        type_key(kEnter);
        line_open = false;
      } else if (!line_end && byte != 0) {
        type_key(byte);
        line_open = true;
      }
      after_cr = byte == '\r';
    }
  }
}

// True when the line editor waits for keys with none left to come: the ring stayed empty
// and the editor read it empty again, after a look that already found it empty.
bool editor_waits_for_nothing() {
  if (rt::key_ring_room() != rt::kKeyRingPairs) return false;
  const uint64_t reads = rt::input_idle_reads.load();
  platform::os().sleep_ms(kIdleLookMs);
  return rt::key_ring_room() == rt::kKeyRingPairs && rt::input_idle_reads.load() > reads;
}

}  // namespace

void batch_front_end_install(int in, std::FILE* out, std::FILE* err) {
  static batch_services services;
  g_in = in;
  g_out = out;
  g_err = err;
  platform::set_os(&services);
  rt::row_discarded_entry.store(row_discarded);
  rt::closing_prompt_waits.store(false);
  rt::front_end_stop.store(batch_stop);
  rt::compose_entry.store(nullptr);
  rt::window_entry = batch_run;
}

int batch_run(int, char**) {
  platform::services& os = platform::os();
  type_input();
  while (!ending()) {
    if (editor_waits_for_nothing() && !ending()) {
      rt::front_end_status.store(kInputEndedStatus);
      std::fputs("xyraster: the input ended while the tool was still asking for an answer\n",
                 g_err);
      rt::exit_request.fetch_or(1);
      break;
    }
  }
  for (;;) os.sleep_ms(kParkMs);
}

}  // namespace batch
