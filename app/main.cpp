// The xyraster executable: the process entry of the runtime, with the display side plugged
// into display_thread.
#include "display/compose.h"
#include "runtime/frame/display_slot.h"
#include "runtime/frame/startup.h"

int main(int argc, char** argv) {
  rt::compose_entry = display::compose_frame;
  return rt::process_entry(argc, argv);
}
