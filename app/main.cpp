// The xyraster executable: answers --help and --version on standard output, or picks the
// front end (window, terminal or batch), hands it and the tool's routine to the runtime and
// enters it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "batch/batch.h"
#include "platform/platform.h"
#include "runtime/frame/startup.h"
#include "terminal/terminal.h"
#include "tool/main_routine.h"
#include "window/window.h"
#include "window/window_system.h"

namespace {

// The parts of the help that differ between Linux and Windows: the usage line, the batch
// example's shell, the terminal, and what happens without an option.
#ifdef _WIN32
constexpr char kUsageLine[] =
    "Usage: xyraster [--batch] [--fast]    or    xyraster --help | --version\n";
constexpr char kBatchExample[] =
    "               For example, in cmd.exe:\n"
    "                 (echo D& echo wells& echo List) | xyraster --batch\n";
constexpr char kTerminalOption[] = "";
constexpr char kWithoutOption[] = "Without an option xyraster opens its window.\n";
#else
constexpr char kUsageLine[] =
    "Usage: xyraster [--batch | --terminal] [--fast]    or    xyraster --help | --version\n";
constexpr char kBatchExample[] =
    "               For example, with D: mapped as above:\n"
    "                 printf 'D\\nwells\\nList\\n' | xyraster --batch\n";
constexpr char kTerminalOption[] =
    "  --terminal   the page in this terminal instead of a window (80x24 or larger).\n";
constexpr char kWithoutOption[] =
    "Without an option xyraster opens its window when an X display opens, draws in the\n"
    "terminal when standard input and output are one, and otherwise ends with status 1.\n";
#endif

constexpr char kUsageTop[] =
    "\n"
    "Resamples X/Y data series onto a common raster of X values. In its 80x25 text window\n"
    "xyraster asks for a disk letter, a folder and the name of a file list (.CSV implied).\n"
    "For every data file named in the list and every X in the folder's Raster.csv it\n"
    "interpolates Y linearly between the enclosing data points, rounds the magnitude to one\n"
    "decimal and writes it negated.\n"
    "\n";

constexpr char kUsageMiddle[] =
    "\n"
    "Output: in the same folder, one file per data file, named after it with its last five\n"
    "characters replaced by B.CSV (SiteA.csv gives SiteB.CSV), one line \"X,Y\" per raster\n"
    "value; each line is also shown in the window.\n"
    "\n"
    "A key pressed while it works, or closing the window, ends the run; the exit status is 0.\n"
    "\n"
    "Options, in any order (any other option is refused with status 2):\n"
    "  --batch      no window: each line of standard input is typed as an answer; the page's\n"
    "               rows go to standard output as UTF-8 text, an error box to standard error.\n"
    "               Exit status 0, 2 after an error box (answered No), 3 when the input ends\n"
    "               (or cannot be read) while the tool still asks, 4 when standard output\n"
    "               cannot be written; a stop signal ends the run in order, then by itself.\n"
    "               (Status 2 also when the command line cannot be run: nothing ran.)\n";

constexpr char kUsageFast[] =
    "  --fast       big folders at the speed of the data: each input file is read once per\n"
    "               run, so a change another program makes to the folder's files while the\n"
    "               run goes on is not seen (without --fast it is seen at the next raster\n"
    "               value). The same outputs, page, messages and exit status otherwise.\n"
    "  --help       this text.   --version   the version.\n";

void print_usage(std::FILE* to) {
  for (const char* part : {kUsageLine, kUsageTop, platform::drive_letters_help(), kUsageMiddle,
                           kBatchExample, kTerminalOption, kUsageFast, kWithoutOption, "\n",
                           window::window_system_help()}) {
    std::fputs(part, to);
  }
}

enum class front_end { window, terminal, batch };

// The command line: its options in any order. Arguments that do not start with "-" are
// left to the command line the runtime records.
struct options {
  bool help = false;
  bool version = false;
  bool batch = false;
  bool terminal = false;
  bool fast = false;
  const char* unknown = nullptr;  // the first argument that is no option of ours
};

options read_options(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0) o.help = true;
    else if (std::strcmp(a, "--version") == 0) o.version = true;
    else if (std::strcmp(a, "--batch") == 0) o.batch = true;
    else if (std::strcmp(a, "--terminal") == 0) o.terminal = true;
    else if (std::strcmp(a, "--fast") == 0) o.fast = true;
    else if (a[0] == '-' && o.unknown == nullptr) o.unknown = a;
  }
  return o;
}

// A command line that cannot be run: what is wrong and the usage on standard error, as
// command-line tools answer, with status 2.
constexpr int kUsageStatus = 2;
int refuse(const std::string& what) {
  std::fprintf(stderr, "xyraster: %s\n\n", what.c_str());
  print_usage(stderr);
  return kUsageStatus;
}

// --batch and --terminal pick their front end; otherwise the window when one can be shown,
// the terminal when the program runs in one, else the window, whose check says what to do.
front_end chosen_front_end(const options& o) {
  if (o.batch) return front_end::batch;
  if (o.terminal) return front_end::terminal;
  if (!window::window_system_available() && terminal::terminal_available()) {
    return front_end::terminal;
  }
  return front_end::window;
}

}  // namespace

int main(int argc, char** argv) {
  // A stop from here until the runtime takes the signals over ends the run at once: nothing
  // has started yet, and the look for an X display may wait long on a slow server.
  platform::os().route_stop_signals(nullptr);
  platform::open_standard_streams();
  const options o = read_options(argc, argv);
  if (o.unknown != nullptr) return refuse(std::string("unknown option '") + o.unknown + "'");
  if (o.batch && o.terminal) return refuse("--batch and --terminal exclude each other");
  // --help and --version print and leave without opening anything.
  if (o.help) {
    print_usage(stdout);
    return 0;
  }
  if (o.version) {
    std::puts("xyraster " XY_VERSION);
    return 0;
  }
  switch (chosen_front_end(o)) {
    case front_end::batch:
      batch::batch_front_end_install(STDIN_FILENO, stdout, stderr);
      break;
    case front_end::terminal:
      terminal::terminal_front_end_install();
      break;
    case front_end::window:
      window::window_front_end_install();
      break;
  }
  rt::main_routine_fast(o.fast);
  rt::program_entry = rt::main_routine;
  return rt::process_entry(argc, argv);
}
