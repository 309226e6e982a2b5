// The x87 unit's precision control, which long double arithmetic runs under.
#pragma once

#include <cstdint>

namespace platform {

// Sets the precision control (bits 8-9 of the x87 control word) to 3, a 64-bit significand.
// Nothing on a machine without an x87 unit.
inline void x87_set_extended_precision() {
#if defined(__x86_64__) || defined(__i386__)
  uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<uint16_t>(control | 0x0300);
  __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

}  // namespace platform
