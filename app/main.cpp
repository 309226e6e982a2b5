// The xyraster executable: hands the tool's routine, frame composition and the window to the
// runtime and enters it.
#include "display/compose.h"
#include "display/window.h"
#include "runtime/frame/display_slot.h"
#include "runtime/frame/startup.h"
#include "tool/main_routine.h"

int main(int argc, char** argv) {
  rt::program_entry = rt::main_routine;
  rt::compose_entry = display::compose_frame;
  rt::window_entry = display::window_run;
  return rt::process_entry(argc, argv);
}
