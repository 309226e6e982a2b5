// The xyraster executable: hands the tool's routine and the display side to the runtime and
// enters it.
#include "display/compose.h"
#include "runtime/frame/display_slot.h"
#include "runtime/frame/startup.h"
#include "tool/main_routine.h"

int main(int argc, char** argv) {
  rt::program_entry = rt::main_routine;
  rt::compose_entry = display::compose_frame;
  return rt::process_entry(argc, argv);
}
