// emulated_memory: the zero-filled block that stands for a PC's first megabyte. Other
// subsystems keep data at fixed offsets in it (keyboard ring, low string area, text pages).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt {

constexpr size_t kEmulatedMemorySize = 1114099;
constexpr size_t kLowStringAreaOffset = 1280;  // 65,536 bytes of low string area
constexpr size_t kKeyBufferOffset = 0x41A;     // BIOS keyboard ring head, tail and slots
constexpr size_t kTextPagesOffset = 0xB8000;   // cells of text pages 0-7

// Written by the front end's thread during start-up (before the other threads exist);
// afterwards each region has the owner its subsystem states.
extern uint8_t* emulated_memory;

// Allocates the block on first use and clears it.
void emulated_memory_clear();

}  // namespace rt
