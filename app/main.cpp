// The xyraster executable: the process entry of the runtime.
#include "runtime/frame/startup.h"

int main(int argc, char** argv) { return rt::process_entry(argc, argv); }
