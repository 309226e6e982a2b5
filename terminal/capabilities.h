// What the terminal can do, from its terminfo description. Apart from the screen: terminfo's
// header defines macros (columns, lines, cursor_visible...) that clash with ordinary names.
#pragma once

namespace terminal {

// Whether the terminal on standard output, as TERM describes it, can move its cursor to any
// cell: without that the page cannot be drawn (TERM=dumb, a printing terminal).
bool screen_can_draw();

}  // namespace terminal
