// Start-up on the front end's thread: the runtime tables, the recorded directories and
// command line, the clock base, then the threads.
#include "runtime/frame/startup.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "runtime/base/emulated_memory.h"
#include "runtime/base/flags.h"
#include "runtime/base/process_exit.h"
#include "runtime/containers/runtime_lists.h"
#include "runtime/files/file_ops.h"
#include "runtime/frame/statements.h"
#include "runtime/frame/timers.h"
#include "runtime/front_end.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/screen/builtin_images.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/palettes.h"
#include "runtime/screen/print.h"

namespace rt {

rt_string* start_directory = nullptr;
rt_string* program_directory = nullptr;
rt_string* command_line = nullptr;
int process_argc = 0;
char** process_argv = nullptr;
int64_t clock_base_ms = 0;
int64_t clock_base_midnight_ms = 0;
routine_fn program_entry = nullptr;

namespace {

constexpr uint64_t kVarAreaBlock = 1048576;
constexpr uint32_t kClockPollMs = 1;  // the clock's resolution: the base stays exact to it
// The wait sleeps until this long before the boundary and reads the clock from there on; more
// than the step of a seconds clock that lags behind the finer one (a tick, ~16 ms at most).
constexpr int64_t kBoundaryApproachMs = 50;
constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kMsPerSecond = 1000;

// A non-temporary string holding a copy of `text`.
rt_string* permanent_string(const std::string& text) {
  rt_string* s = str_new(0, false);
  rt_string* literal = str_from_text(text.data(), static_cast<int32_t>(text.size()));
  return str_assign(s, literal);
}

void record_clock_base() {
  platform::services& os = platform::os();
  int64_t first = os.time64();
  int64_t second = 0;
  if (first != -1 && fast_run.load()) {
    // A --fast run does not wait: the finer wall clock tells when the next boundary comes on
    // the process clock, to its resolution as well.
    const int64_t now_ms = os.wall_clock_ns() / kNsPerMs;
    const int64_t at_ms = os.clock_ms();
    second = now_ms / kMsPerSecond + 1;
    clock_base_ms = at_ms + (second * kMsPerSecond - now_ms);
  } else if (first != -1) {
    // Wait for the next second boundary so the base is exact to the clock's resolution:
    // most of the second in one sleep (when the finer clock agrees that its second is still
    // `first`, so the boundary lies ahead), then a read every millisecond.
    const int64_t now_ms = os.wall_clock_ns() / kNsPerMs;
    if (now_ms / kMsPerSecond == first) {
      const int64_t left_ms = kMsPerSecond - now_ms % kMsPerSecond - kBoundaryApproachMs;
      if (left_ms > 0) os.sleep_ms(static_cast<uint32_t>(left_ms));
    }
    for (second = os.time64(); second == first; second = os.time64()) os.sleep_ms(kClockPollMs);
    clock_base_ms = os.clock_ms();
  } else {
    clock_base_ms = os.clock_ms();
  }
  std::tm local{};
  clock_base_midnight_ms =
      os.local_time(second, &local)
          ? (static_cast<int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
                1000
          : 0;
}

}  // namespace

void runtime_tables_init() {
  return_stack_init();
  string_storage_init();
  timers_init();
  // The file table starts empty: nothing is allocated before the first open.
}

std::string program_folder_of(const std::string& module) {
  size_t slash = module.size();
  while (slash > 0 && !platform::is_path_separator(module[slash - 1])) --slash;
  if (slash == 0) return {};
  --slash;
  // A folder at the root keeps its separator: "/" and "C:\\" name the root, "" and "C:" do not.
  const bool root = slash == 0 || (slash == 2 && module[1] == ':');
  return module.substr(0, root ? slash + 1 : slash);
}

rt_string* build_command_line(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return permanent_string(text);
}

void startup_before_threads(int argc, char** argv) {
  platform::services& os = platform::os();

  // 1. The runtime's record lists (the hardware-image list with its locks). They fail only
  //    when memory is exhausted at start.
  if (!runtime_lists_create()) raise_error(257);
  // 2. The console check belongs to the console-window setting, which is never on.
  // 3. Timer record 0 exists, inactive (timers_init); the font metrics, and the image table
  //    cleared with its two reserved handles taken.
  font_metrics_init();
  screen_tables_init();
  // 4. Variable storage and the emulated first megabyte.
  var_area_init(kVarAreaBlock);
  emulated_memory_clear();
  // 5. The shared string constants.
  low_string_area_init();
  strings_create_constants();
  // 6. The start directory.
  start_directory = permanent_string(os.current_directory());
  // 7. The program's own folder becomes the current directory. It is a real path, entered
  //    as it stands; when that fails the run goes on in the start directory.
  const std::string folder = program_folder_of(os.module_file_name());
  if (!os.change_real_directory(folder.c_str())) {
    std::fprintf(stderr, "xyraster: cannot enter the program's folder \"%s\" (error %u)\n",
                 folder.c_str(), static_cast<unsigned>(os.last_error()));
  }
  program_directory = permanent_string(os.current_directory());
  // 8. The command line.
  process_argc = argc;
  process_argv = argv;
  command_line = build_command_line(argc, argv);
  // 9. The clock base.
  record_clock_base();
  // 10. The lock keys and the modifiers held now, and an empty key ring.
  keyboard_state_init();
  // 11. The palettes (fonts are glyph tables of the display side, nothing to load).
  palettes_load();
  // 12. Text mode 0: the eight 80x25 pages, page 0 selected; the two built-in images. The
  //     file layer's screen device prints through the same path.
  screen_mode_set(kTextMode, 0, 0, kModeGiven);
  builtin_images_create();
  file_screen_print = print_bytes;
  // 13. Input-device registration serves device features this tool does not use.
}

namespace {

// Each thread's bit in threads_begun is set before it is begun, so an end that comes at any
// moment waits for it, and cleared when it could not be begun.
bool begin_runtime_thread(void (*proc)(void*), int32_t bit) {
  threads_begun.fetch_or(bit);
  if (platform::os().begin_thread(proc, nullptr)) return true;
  threads_begun.fetch_and(~bit);
  return false;
}

}  // namespace

void start_threads() {
  bool started = begin_runtime_thread(program_thread, kProgramThreadBit) &&
                 begin_runtime_thread(timer_thread, kTimerThreadBit);
  if (started) {
    display_started.store(1);
    started = begin_runtime_thread(display_thread, kDisplayThreadBit);
  }
  if (!started) {
    std::fputs("xyraster: cannot start the runtime's threads\n", stderr);
    end_process(1);
  }
}

int process_entry(int argc, char** argv) {
  // Ctrl+C, SIGTERM and a closing session ask for the end the window's close button asks for.
  platform::os().route_stop_signals(&exit_request);
  platform::os().route_display_loss(&display_lost);
  runtime_tables_init();
  startup_before_threads(argc, argv);
  start_threads();
  // 15-17. The front end's loop: the window, GLEW, the callbacks and the main loop, or
  // another front end's own.
  if (const auto loop = current_front_end().loop; loop != nullptr) {
    loop(argc, argv);
    // The front end's loop returned (its library's main loop ended): the run ends as the
    // close button ends it, in order on display_thread, never by returning from main while
    // the runtime's threads still run.
    exit_request.fetch_or(1);
  }
  for (;;) platform::os().sleep_ms(1000);
}

}  // namespace rt
