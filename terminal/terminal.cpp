// The terminal front end: its install, its boxes (drawn in the terminal, no key
// held), its loop on the first thread (the one thread that calls ncurses) and its stop.
#include "terminal/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "runtime/base/flags.h"
#include "runtime/base/process_exit.h"
#include "runtime/front_end.h"
#include "runtime/keyboard/keyboard.h"
#include "terminal/capabilities.h"
#include "terminal/keys.h"
#include "terminal/picture.h"
#include "terminal/screen.h"

namespace terminal {

namespace {

constexpr int kKeyWaitMs = 10;       // one wait for a key; also how soon a request is seen
constexpr uint32_t kParkMs = 1000;
constexpr auto kStopLimit = std::chrono::seconds(5);  // a terminal blocked in output
constexpr int kCannotDrawStatus = 1;

// A message box asked for by program_thread or display_thread, answered on the front end's
// thread. Lives on the asking thread's stack until `done`.
struct box_request {
  const char* text;
  const char* caption;
  uint32_t style;
  int answer = 0;
  bool done = false;
};

// Shared between the front end's thread and the threads that ask it for something, under
// g_lock; g_wake tells either side that something changed. Never destroyed: the front end's
// thread may still be waking a waiter while the exit handlers run on another thread.
std::mutex& g_lock = *new std::mutex;
std::condition_variable& g_wake = *new std::condition_variable;
bool g_taken = false;      // the front end's thread owns the terminal (until restored)
bool g_ready = false;      // the terminal is set up; boxes can be shown
bool g_stop_asked = false; // writer: the stop; reader: the front end's thread
bool g_restored = false;   // writer: the front end's thread, once the terminal is given back
box_request* g_box = nullptr;  // writer: the asking thread; the front end's thread answers
std::mutex& g_box_turn = *new std::mutex;  // boxes asked at once are shown one by one
// The thread that installs the front end and then runs its loop; set at the install, before
// the runtime's threads that read it start.
std::atomic<std::thread::id> g_front_end_thread{};

termios g_saved_modes{};   // the terminal's modes at install, for a stop that cannot wait
bool g_modes_saved = false;

bool on_front_end_thread() { return std::this_thread::get_id() == g_front_end_thread.load(); }

constexpr uint32_t kEscape = 27;
constexpr uint32_t kControlSequence = '[';   // Esc [ ... final byte
constexpr uint32_t kSingleShift = 'O';       // Esc O final byte
constexpr uint32_t kFirstFinalByte = 0x40;   // a control sequence ends at 0x40-0x7E
constexpr uint32_t kLastFinalByte = 0x7E;

// The byte that follows at once, if one does.
bool next_byte(uint32_t* value) {
  bool function_key = false;
  return screen_read_key(0, &function_key, value) == key_read::key && !function_key;
}

// The window's Alt pair for `key`; no key where the key carries a modifier of its own.
key_stroke with_alt(const key_stroke& key) {
  if (key.code == rt::kNoKey || key.modifier != 0) return {0, rt::kNoKey};
  return {rt::kKeyLeftAlt, key.code};
}

// What an Esc read from the terminal stands for. Esc alone is Esc. Esc with a key right
// behind it is how terminals send Alt with that key: the window's Alt pair for it (which
// the line editor ignores, as in the window). An escape sequence that the terminal's
// description does not name (Shift+F1, Ctrl+Left on many terminals) is read to its end and
// dropped rather than typed as text.
key_stroke after_escape() {
  bool function_key = false;
  uint32_t value = 0;
  if (screen_read_key(0, &function_key, &value) != key_read::key) {
    return terminal_key(false, kEscape);
  }
  // Alt with a key the terminal's description names (Alt+Up, say).
  if (function_key) return with_alt(terminal_key(true, value));
  if (value == kControlSequence || value == kSingleShift) {
    uint32_t byte = 0;
    while (next_byte(&byte)) {
      const bool final_byte = byte >= kFirstFinalByte && byte <= kLastFinalByte;
      if (value == kSingleShift || final_byte) return {0, rt::kNoKey};
    }
    // Nothing more came: the user pressed Alt+[ or Alt+O.
  }
  return with_alt(terminal_key(false, value));
}

// Every way out ends here on the front end's thread: the terminal given back, then parked
// for good (the process ends on another thread).
[[noreturn]] void restore_and_park() {
  screen_close();
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_ready = false;
    g_restored = true;
  }
  g_wake.notify_all();
  for (;;) platform::os().sleep_ms(kParkMs);
}

bool stop_asked() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_stop_asked;
}

// Set once the terminal has hung up; the front end's thread only.
bool g_gone = false;

// A terminal that went away ends the run in order, as its hang-up signal would have; from
// then on the front end's thread waits instead of reading.
void terminal_gone() {
  g_gone = true;
  rt::exit_request.fetch_or(1);
}

// Shows `request` and waits on this thread for the key that answers it. A run that is
// ending meanwhile (its program thread must stop) answers it as closing the box would: No,
// or OK (a stop signal while display_thread waits in a box ends the run too). A stop asked
// for meanwhile gives the terminal back at once.
int show_box(const box_request& request) {
  picture_changes changes;
  if (picture_take(&changes)) screen_apply(changes);
  screen_show_box(request.caption, box_lines(request.text), request.style);
  int answer = 0;
  while (answer == 0) {
    if (picture_take(&changes)) screen_apply(changes);
    if (stop_asked()) restore_and_park();
    if (rt::stop_request.load() != 0 || rt::exit_request.load() != 0) {
      answer = (request.style & 0xF) == platform::kMbYesNo ? platform::kIdNo : platform::kIdOk;
      break;
    }
    if (g_gone) {
      platform::os().sleep_ms(kKeyWaitMs);
      continue;
    }
    bool function_key = false;
    uint32_t value = 0;
    switch (screen_read_key(kKeyWaitMs, &function_key, &value)) {
      case key_read::key: answer = box_answer(request.style, function_key, value); break;
      case key_read::none: break;
      case key_read::terminal_gone: terminal_gone(); break;
    }
  }
  screen_hide_box();
  return answer;
}

// Boxes drawn over the page by the front end's thread.
int message_box(const char* text, const char* caption, uint32_t style, bool) {
  box_request request{text, caption, style};
  if (on_front_end_thread()) return g_ready ? show_box(request) : 0;
  std::lock_guard<std::mutex> turn(g_box_turn);
  std::unique_lock<std::mutex> hold(g_lock);
  // Before the terminal is set up or after it was given back no box can be shown.
  if (!g_ready || g_stop_asked) return 0;
  g_box = &request;
  g_wake.notify_all();
  g_wake.wait(hold, [&] { return request.done; });
  return request.answer;
}

// The stop: the terminal given back by the thread that owns it, waited for up to
// kStopLimit; directly when called on that thread. A terminal that could not be reached in
// time (its thread blocked writing) gets at least its modes back, and the exit handlers are
// skipped.
bool terminal_stop() {
  if (on_front_end_thread()) {
    screen_close();
    return true;
  }
  std::unique_lock<std::mutex> hold(g_lock);
  g_stop_asked = true;
  g_wake.notify_all();
  if (!g_taken) return true;
  if (g_wake.wait_for(hold, kStopLimit, [] { return g_restored; })) return true;
  if (g_modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  return false;
}

// The front end's loop: draws what the composition handed over, shows the
// boxes asked for, reads keys while the key ring has room (keys typed meanwhile wait in the
// terminal) and gives the terminal back when the stop asks. Never returns.
int terminal_run(int, char**) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_stop_asked) {
      g_restored = true;
      g_wake.notify_all();
    } else {
      g_taken = true;
    }
  }
  if (!g_taken) {
    for (;;) platform::os().sleep_ms(kParkMs);
  }
  if (!screen_open()) {
    std::fprintf(stderr, "xyraster: cannot draw in this terminal (TERM=%s)\n",
                 std::getenv("TERM") != nullptr ? std::getenv("TERM") : "");
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_taken = false;
    }
    rt::end_process(kCannotDrawStatus);
  }
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_ready = true;
  }
  picture_changes changes;
  for (;;) {
    box_request* box = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_lock);
      if (g_stop_asked) break;
      box = g_box;
      g_box = nullptr;
    }
    if (box != nullptr) {
      const int answer = show_box(*box);
      {
        std::lock_guard<std::mutex> hold(g_lock);
        box->answer = answer;
        box->done = true;
      }
      g_wake.notify_all();
      continue;
    }
    if (picture_take(&changes)) screen_apply(changes);
    if (g_gone || rt::key_ring_room() == 0) {
      platform::os().sleep_ms(kKeyWaitMs);
      continue;
    }
    bool function_key = false;
    uint32_t value = 0;
    switch (screen_read_key(kKeyWaitMs, &function_key, &value)) {
      case key_read::key:
        report_key(!function_key && value == kEscape ? after_escape()
                                                     : terminal_key(function_key, value));
        break;
      case key_read::none: break;
      case key_read::terminal_gone: terminal_gone(); break;
    }
  }
  restore_and_park();
}

bool on_a_terminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

}  // namespace

bool terminal_available() { return on_a_terminal() && screen_can_draw(); }

void terminal_front_end_install() {
  if (!on_a_terminal()) {
    std::fputs("xyraster: --terminal needs standard input and output to be a terminal.\n",
               stderr);
    rt::end_process(1);
  }
  if (!screen_can_draw()) {
    const char* term = std::getenv("TERM");
    std::fprintf(stderr,
                 "xyraster: this terminal (TERM=%s) cannot move its cursor, so the page cannot\n"
                 "be drawn in it. Answer from standard input instead: xyraster --batch\n",
                 term != nullptr ? term : "");
    rt::end_process(1);
  }
  g_front_end_thread.store(std::this_thread::get_id());
  g_modes_saved = tcgetattr(STDIN_FILENO, &g_saved_modes) == 0;
  picture_reset();
  // No key is held, whatever the desktop's keyboard does, so no lock key or modifier can
  // pause or stop the run.
  static constexpr rt::front_end kTerminal{
      .loop = terminal_run,
      .compose = picture_compose,
      .stop = terminal_stop,
      .message_box = message_box,
  };
  rt::install_front_end(kTerminal);
}

}  // namespace terminal
