// file_readings: what a --fast run has read of its input files. Each input file is read once,
// whole, at its first open; every later open of the same file on disk (by any name that
// reaches it) is served from that reading, and an open by a name already served asks the
// system nothing at all. A change another program makes to the file meanwhile is therefore
// not seen; a change the run makes itself is: opening a file for output drops its reading.
//
// The readings together stay within a memory limit. A reading no open file uses makes room
// for a new one; a file that does not fit even then gets an entry without bytes, and its
// opens read it from the file in blocks.
//
// Threads: program_thread, and display_thread for the close-all at process exit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace rt {

// One input file as the run read it.
struct file_reading {
  uint64_t key = 0;     // tells this reading from every other of the run, dropped ones too
  uint64_t volume = 0;  // the file on disk
  uint64_t index = 0;
  bool whole = false;   // `bytes` holds the file; false: past the memory limit, no bytes
  // The file's bytes from its start to where reading stopped, `length` of them, in memory
  // `capacity` long.
  std::unique_ptr<uint8_t[]> bytes;
  int64_t length = 0;
  int64_t capacity = 0;
  int64_t size = 0;     // the size an end-of-file test compares the position with
  // 0 when `bytes` ends at the file's end; else the result code (kSlotIoFault, ...) of the
  // read of the byte after them, which every later attempt gives as well.
  int64_t failure = 0;
};

// The reading given last for `name` (the exact bytes of an open's name), or null: no name is
// kept across an open for output, which may change what a name reaches. No system call.
std::shared_ptr<const file_reading> reading_by_name(const std::string& name);

// The reading of the disk file that `handle` has just opened for input, found by `stamp`'s
// identity or read now through the handle (which is then left at an unknown offset), and
// kept for `name` too.
std::shared_ptr<const file_reading> reading_of(const std::string& name,
                                               platform::file_handle handle,
                                               const platform::file_stamp& stamp);

// The run opens the file of `stamp` for output: its reading is dropped (a slot serving it
// keeps its copy until it changes to the file itself), and no name stays kept.
void readings_drop(const platform::file_stamp& stamp);

// Forgets every reading: the start of a run.
void readings_forget();

// The bytes the readings may hold together: XYRASTER_FAST_MEMORY when set to a number of
// bytes, otherwise the smaller of 1 GiB and a quarter of the machine's memory.
int64_t readings_limit();

}  // namespace rt
