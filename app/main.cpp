// The xyraster executable: answers --help and --version on standard output, or hands the
// tool's routine, frame composition and the window to the runtime and enters it.
#include <cstdio>
#include <cstring>

#include "display/compose.h"
#include "display/window.h"
#include "display/window_system.h"
#include "platform/platform.h"
#include "runtime/frame/display_slot.h"
#include "runtime/frame/startup.h"
#include "tool/main_routine.h"

namespace {

constexpr char kUsageTop[] =
    "Usage: xyraster [--help | --version]\n"
    "\n"
    "Resamples X/Y data series onto a common raster of X values. In its 80x25 text window\n"
    "xyraster asks for a disk letter, a folder and the name of a file list (.CSV implied).\n"
    "For every data file named in the list and every X in the folder's Raster.csv it\n"
    "interpolates Y linearly between the enclosing data points, rounds the magnitude to one\n"
    "decimal and writes it negated.\n"
    "\n";

constexpr char kUsageBottom[] =
    "\n"
    "Output: in the same folder, one file per data file, named after it with its last five\n"
    "characters replaced by B.CSV (SiteA.csv gives SiteB.CSV), one line \"X,Y\" per raster\n"
    "value; each line is also shown in the window.\n"
    "\n"
    "A key pressed while it works, or closing the window, ends the run; the exit status is 0.\n";

// --help or --version as the first argument: print and leave without opening a window.
// Any other arguments stay in the command line the runtime records.
bool answered_on_terminal(int argc, char** argv) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsageTop, stdout);
    std::fputs(platform::drive_letters_help(), stdout);
    std::fputs(kUsageBottom, stdout);
    std::fputs(display::window_system_help(), stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::puts("xyraster " XY_VERSION);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answered_on_terminal(argc, argv)) return 0;
  display::window_front_end_install();
  rt::program_entry = rt::main_routine;
  rt::compose_entry = display::compose_frame;
  rt::window_entry = display::window_run;
  return rt::process_entry(argc, argv);
}
