// emulated_memory: allocation and clearing of the emulated first megabyte.
#include "runtime/base/emulated_memory.h"

#include <cstdlib>
#include <cstring>

namespace rt {

uint8_t* emulated_memory = nullptr;

void emulated_memory_clear() {
  if (!emulated_memory) {
    emulated_memory = static_cast<uint8_t*>(std::calloc(kEmulatedMemorySize, 1));
    if (!emulated_memory) std::abort();  // nothing can run without it
    return;
  }
  std::memset(emulated_memory, 0, kEmulatedMemorySize);
}

}  // namespace rt
