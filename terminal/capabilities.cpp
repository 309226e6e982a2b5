// What the terminal can do, from its terminfo description.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "terminal/capabilities.h"

namespace terminal {

bool screen_can_draw() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const char* move = tigetstr("cup");
  const bool can = move != nullptr && move != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);  // screen_open makes its own
  return can;
}

}  // namespace terminal
