// The xyraster executable: hands the tool's routine to the runtime and enters it.
#include "runtime/frame/startup.h"
#include "tool/main_routine.h"

int main(int argc, char** argv) {
  rt::program_entry = rt::main_routine;
  return rt::process_entry(argc, argv);
}
