// The Windows program has no terminal to draw in: it is a program of the window subsystem.
#include <cstdio>

#include "runtime/base/process_exit.h"
#include "terminal/terminal.h"

namespace terminal {

bool terminal_available() { return false; }

void terminal_front_end_install() {
  std::fputs("xyraster: this program shows its page in a window; --terminal is not available.\n",
             stderr);
  rt::end_process(1);
}

}  // namespace terminal
