// The batch front end: typing the input's lines, writing the page's rows, the boxes on
// standard error, and the end of a run whose input ended too soon.
#include "batch/batch.h"

#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "display/code_page_437.h"
#include "platform/platform.h"
#include "runtime/base/flags.h"
#include "runtime/front_end.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/line_input.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/screen_image.h"

namespace batch {

namespace {

constexpr uint32_t kRoomWaitMs = 1;  // between looks for room in the key ring
// The longest wait for the line editor's call before the loop looks whether the run ends.
constexpr auto kAskedWait = std::chrono::milliseconds(20);
constexpr uint32_t kParkMs = 1000;
constexpr int32_t kEnter = 13;

// An answer is typed up to what the line editor keeps; the rest of its line is dropped.
constexpr size_t kLongestAnswer = rt::kInputLineLimit;
// A line is read to its end however long, but one that runs on past this many bytes is no
// answer anyone meant (endless bytes without a line end): the input counts as unusable.
constexpr size_t kLongestLine = 16u << 20;

int g_in = 0;
std::FILE* g_out = stdout;
std::FILE* g_err = stderr;
std::mutex g_out_lock;  // rows come from program_thread, the last ones from the ending thread
bool g_out_failed = false;  // under g_out_lock: a row could not be written; none is written after
std::atomic<int> g_status{0};  // the exit status asked for (kBoxStatus ...); 0: the run's own

// The line editor's reads that found the key ring empty, counted as it reports them; the
// loop waits on g_asked_change for the count to grow. Never destroyed: program_thread may
// still report while the exit handlers run.
std::mutex& g_asked_lock = *new std::mutex;
std::condition_variable& g_asked_change = *new std::condition_variable;
uint64_t g_asked = 0;  // under g_asked_lock

void keys_wanted() {
  {
    std::lock_guard<std::mutex> hold(g_asked_lock);
    ++g_asked;
  }
  g_asked_change.notify_one();
}

int exit_status() { return g_status.load(); }

// Message boxes go to standard error, answered No (or OK): nobody is there to answer them,
// and the run must not go on past an error.
int message_box(const char* text, const char* caption, uint32_t style, bool) {
  g_status.store(kBoxStatus);
  std::fprintf(g_err, "%s\n%s\n", caption, text);
  std::fflush(g_err);
  return (style & 0xF) == platform::kMbYesNo ? platform::kIdNo : platform::kIdOk;
}

// A row that cannot be written (a full disk, a closed pipe) ends the run in order: a script
// must not take a run whose rows were lost for a whole one. Called under g_out_lock.
void output_failed(int error) {
  if (g_out_failed) return;
  g_out_failed = true;
  g_status.store(kOutputFailedStatus);
  std::fprintf(g_err, "xyraster: cannot write to standard output: %s\n", std::strerror(error));
  std::fflush(g_err);
  rt::exit_request.fetch_or(1);
}

void write_row(const rt::screen_image& page, int32_t row) {
  if (g_out_failed) return;
  const std::string text = display::row_text(page, row);
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), g_out) != text.size() ||
      std::fputc('\n', g_out) == EOF) {
    output_failed(errno != 0 ? errno : EIO);
  }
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
  errno = 0;
  if (std::fflush(g_out) != 0) output_failed(errno != 0 ? errno : EIO);
  std::fflush(g_err);
  return true;
}

bool ending() { return rt::program_ended.load() != 0 || rt::stop_request.load() != 0; }

// One key as the window reports a typed character: down, then up. Waits for room in the
// ring, so no key is lost however long the line.
void type_key(int32_t code) {
  while (rt::key_ring_room() == 0 && !ending()) {
    rt::keys_typed();  // the editor takes them, making room
    platform::os().sleep_ms(kRoomWaitMs);
  }
  rt::key_down_event(code);
  rt::key_up_event(code);
}

// Waits until the line editor asks for keys: with the ring empty, it reads it and finds
// nothing. Only a read reported after the wait began counts, and only with the ring still
// empty, so a read that found the ring empty just before the last key came is not taken for
// a new question. False when the run ends first.
bool wait_until_asked() {
  std::unique_lock<std::mutex> hold(g_asked_lock);
  while (!ending()) {
    const uint64_t reads = g_asked;
    g_asked_change.wait_for(hold, kAskedWait, [&] { return g_asked != reads; });
    if (g_asked != reads && rt::key_ring_room() == rt::kKeyRingPairs) return true;
  }
  return false;
}

// The input's lines: a line ends at LF, CR or CR LF, or where the input ends. Zero bytes
// type nothing and are left out; of the rest a line keeps its first kLongestAnswer bytes.
class line_reader {
 public:
  enum class result { line, ended, failed, too_long };

  explicit line_reader(int fd) : fd_(fd) {}

  // The next line without its end. `failed` leaves the read's errno in error().
  result next(std::string* line) {
    line->clear();
    size_t length = 0;
    for (;;) {
      if (at_ == got_) {
        ssize_t got = 0;
        do {
          got = read(fd_, buffer_, sizeof buffer_);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
          error_ = errno;
          return result::failed;
        }
        if (got == 0) return length == 0 ? result::ended : result::line;
        at_ = 0;
        got_ = static_cast<size_t>(got);
      }
      const char c = buffer_[at_++];
      const bool second_half_of_crlf = c == '\n' && after_cr_;
      after_cr_ = c == '\r';
      if (second_half_of_crlf) continue;
      if (c == '\n' || c == '\r') return result::line;
      if (++length > kLongestLine) return result::too_long;
      if (c != '\0' && line->size() < kLongestAnswer) line->push_back(c);
    }
  }

  int error() const { return error_; }

 private:
  int fd_;
  char buffer_[65536];
  size_t at_ = 0;
  size_t got_ = 0;
  bool after_cr_ = false;
  int error_ = 0;
};

// The input cannot give the answer the tool asks for: says why on standard error and asks
// for the orderly end with kInputEndedStatus.
void input_unusable(const std::string& why) {
  g_status.store(kInputEndedStatus);
  std::fprintf(g_err, "xyraster: %s\n", why.c_str());
  std::fflush(g_err);
  rt::exit_request.fetch_or(1);
}

}  // namespace

void batch_front_end_install(int in, std::FILE* out, std::FILE* err) {
#ifdef _WIN32
  // Bytes as they come: in text mode a byte 26 would end the input and CR LF would be cut.
  _setmode(in, _O_BINARY);
#endif
  g_in = in;
  g_out = out;
  g_err = err;
  // No composition, and no key held whatever the desktop's keyboard does, so no lock key or
  // modifier can pause or stop the run.
  static constexpr rt::front_end kBatch{
      .loop = batch_run,
      .stop = batch_stop,
      .row_discarded = row_discarded,
      .keys_wanted = keys_wanted,
      .message_box = message_box,
      .exit_status = exit_status,
      .closing_prompt_waits = false,
      .keys_only_when_asked = true,
      .end_by_stop_signal = true,
  };
  rt::install_front_end(kBatch);
}

int batch_run(int, char**) {
  platform::services& os = platform::os();
  line_reader input(g_in);
  std::string line;
  while (wait_until_asked()) {
    const line_reader::result got = input.next(&line);
    if (got != line_reader::result::line) {
      if (ending()) break;
      if (got == line_reader::result::ended) {
        input_unusable("the input ended while the tool was still asking for an answer");
      } else if (got == line_reader::result::failed) {
        input_unusable(std::string("cannot read standard input: ") +
                       std::strerror(input.error()));
      } else {
        input_unusable("an input line runs on past " + std::to_string(kLongestLine >> 20) +
                       " MiB without a line end");
      }
      break;
    }
    for (const char c : line) type_key(static_cast<uint8_t>(c));
    type_key(kEnter);
    rt::keys_typed();
  }
  for (;;) os.sleep_ms(kParkMs);
}

}  // namespace batch
