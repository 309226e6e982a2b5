// The page in a terminal: the 80x25 text page drawn with ncurses in the terminal on standard
// input and output, keys read from it, message boxes drawn over the page.
#pragma once

namespace terminal {

// True when standard input and standard output are both terminals and the page can be drawn
// on this one: its description has cursor addressing (TERM=dumb has not).
bool terminal_available();

// Makes the terminal the front end, before the runtime starts: sets the runtime's entries
// (the terminal's loop in place of the window, composition of the terminal's picture), its
// backend (boxes drawn in the terminal, no key held) and its stop (the terminal restored).
void terminal_front_end_install();

}  // namespace terminal
