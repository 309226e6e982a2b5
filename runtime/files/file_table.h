// file_table: file numbers mapped to open-file slots, and the slot-level operations that open,
// read, write, seek and close the operating-system file behind a slot.
//
// Slot operations never raise runtime errors: they return the small negative result codes
// below, and the statement level (file_ops.h) turns them into error numbers. By default
// nothing is buffered: every slot_read and slot_write is one platform call per chunk, and the
// slot keeps its own byte position instead of asking the operating system. In a --fast run
// (fast_run), a disk file opened only for reading is served from the run's reading of it
// (file_readings.h), or read in blocks when it is past the readings' memory limit, and a disk
// file opened only for writing is written in blocks; positions, put-backs, end flags and
// result codes stay the same.
//
// Threads: program_thread, and display_thread for the close-all at process exit (after
// program_thread has acknowledged the stop). There is no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/files/file_readings.h"
#include "runtime/strings/strings.h"

namespace rt {

// Result codes of the slot operations; 0 or a non-negative value means success.
enum : int64_t {
  kSlotShortWrite = -1,       // a write transferred fewer bytes than asked
  kSlotInvalid = -2,          // the slot index is not valid
  kSlotWrongDirection = -3,   // not opened for this direction; for size and seek: refused
  kSlotBadArgument = -4,      // negative count or position, or the size of the screen device
  kSlotNotFound = -5,         // open: file not found, and every failure without its own code
  kSlotPathNotFound = -6,     // open: path not found
  kSlotAccessDenied = -7,     // access denied, write protected, sharing or lock violation
  kSlotDeviceUnavailable = -8,  // open: drive invalid or not ready, or serial port unusable
  kSlotIoFault = -9,          // too many open files, read or write fault, any other I/O failure
  kSlotEndOfFile = -10,       // a read came back short
  kSlotBadSerialName = -11,   // open: malformed serial-port name
};

// Access bits, sharing (lock) bits and creation kinds of slot_open.
enum : uint32_t { kAccessRead = 1, kAccessWrite = 2 };
enum : uint32_t { kDenyRead = 1, kDenyWrite = 2 };
enum creation_kind : int {
  kOpenExistingKind = 0,     // open existing
  kOpenOrCreate = 1,         // open or create, contents kept
  kOpenCreateEmpty = 2,      // open or create, then emptied
  kOpenCreateFallback = 3,   // open or create; on failure retry read-only, then write-only
};

// Values of file_slot::mode.
enum : uint8_t {
  kModeRandom = 1,
  kModeBinary = 2,
  kModeInput = 3,
  kModeOutput = 4,  // sequential output and append
};

struct file_slot {
  int64_t serial_number;  // open counter at allocation: tells uses of one index apart
  uint8_t in_use;         // an operating-system file is open for the slot
  uint8_t readable;
  uint8_t writable;
  uint8_t deny_read;      // the open asked that other openers may not read
  uint8_t deny_write;     // the open asked that other openers may not write
  int64_t position;       // offset of the next read or write from the start of the file
  uint8_t at_end;         // last read came back short, or the reader met byte 26
  int32_t file_number;    // number bound to the slot, 0 when none
  uint8_t mode;           // kModeRandom .. kModeOutput, set by file_open
  int64_t record_length;  // random access only
  void* record_buffer;    // random access only; never made by this system
  void* field_list;       // strings bound into the record buffer; never made by this system
  int32_t field_count;
  int64_t column;         // 1-based column of the next output byte, for print zones
  int32_t serial_port;    // serial-port files are not supported; always 0
  uint8_t screen_device;  // the slot stands for the screen device ("SCRN:")
  uint8_t allocated;      // handed out by file_slot_alloc and not yet released
  uint8_t read_ahead;     // reads go through the slot's buffer (file_table_t::buffers)
};

// What a slot of a --fast run reads from and writes through.
//
// Reading: the bytes at `data`, the file's from offset `start` on, `count` of them; either the
// whole file, from the run's reading, or the block last read. A slot read in blocks keeps its
// handle standing at the block's end.
struct slot_buffer {
  const uint8_t* data = nullptr;
  int64_t start = 0;
  int64_t count = 0;
  std::shared_ptr<const file_reading> reading;  // the reading served, when it is whole
  uint64_t key = 0;              // the reading's key (also of a file read in blocks); 0: none
  std::string name;              // the name the slot was opened by
  std::vector<uint8_t> block;    // the block of a slot read in blocks, kept between uses
  int64_t fills = 0;             // platform reads into the block since the open
  bool careful = false;          // after a read that failed: blocks of one byte
  // Writing: the bytes given but not yet written, while the slot writes in blocks.
  std::vector<uint8_t> pending;
  bool in_blocks = false;
  // The file on disk, for a disk file of a --fast run.
  bool identified = false;
  platform::file_stamp stamp;
};

struct file_table_t {
  std::vector<int32_t> number_map;  // index: file number (0 unused); slot index or -1
  std::vector<file_slot> slots;
  std::vector<platform::file_handle> handles;  // parallel to `slots`
  std::vector<slot_buffer> buffers;           // parallel to `slots`
  std::vector<int32_t> free_slots;             // released indexes, reused before growing
  int64_t open_counter = 0;                    // next serial_number
  int64_t last_read_count = 0;                 // bytes delivered by the last slot_read
};

extern file_table_t file_table;

// The block sizes of a file read in blocks: the first read after an open takes just the byte
// the open looks at (a search answered from its memo reads nothing more); the later ones are
// large. Output is written in blocks of kWriteBlock bytes.
constexpr int64_t kFirstReadAhead = 1;
constexpr int64_t kReadAhead = 65536;
constexpr int64_t kWriteBlock = 65536;

// File numbers above this are refused like numbers below 1: the map is a dense array, and an
// unchecked number near 2^31 would ask for gigabytes.
constexpr int32_t kMaxFileNumber = 65535;

// ---- File numbers.
// -2 when n < 1 (or above kMaxFileNumber), 1 when n is open, 0 when not. Grows the map to
// cover n first.
int file_number_state(int32_t n);
void file_number_bind(int32_t n, int32_t slot);
void file_number_unbind(int32_t n);
// The lowest number from 1 that is not open; size + 1 when all are taken.
int32_t file_number_lowest_free();
// The slot bound to n, or -1 when n is not open (or out of range). Never grows the map.
int32_t file_number_slot(int32_t n);

// ---- Slots.
// A zeroed slot with a new serial_number; reuses the most recently released index.
int32_t file_slot_alloc();
// Puts the index back on the free stack and unbinds its number. 0, or -2 when the index is out
// of range or already released.
int file_slot_release(int32_t slot);
// The slot record; the caller must have checked the index. Invalidated by file_slot_alloc.
inline file_slot& slot_ref(int32_t slot) { return file_table.slots[static_cast<size_t>(slot)]; }
// 1 when `slot` is allocated and open (or the screen device), else 0. Inline: every one-byte
// read asks.
inline int file_slot_valid(int32_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= file_table.slots.size()) return 0;
  const file_slot& s = slot_ref(slot);
  return s.allocated && (s.in_use || s.screen_device) ? 1 : 0;
}

// Opens `name` (bytes up to the first 0 byte) with `access` bits, `sharing` (deny) bits and
// creation `kind`. Returns the new slot index, or -5 .. -11; a failed open leaves no slot.
// "SCRN:" (any case) makes a screen-device slot without opening anything. "COM<port>:" names
// a serial port; serial ports do not exist here, so a well-formed one fails with -8 and a
// malformed one ("COM:", port 0 or above 255) with -11. Other names are ordinary files. In a
// --fast run an open for reading by a name the run's reading of a file was given for asks the
// system nothing (file_readings.h).
int64_t slot_open(const rt_string* name, uint32_t access, uint32_t sharing, int kind);
// Writes out the slot's pending output, releases the slot and closes its handle. 0, -2, or
// the result code of a pending write that failed (the slot is closed all the same).
int64_t slot_close(int32_t slot);
// Writes `count` bytes from `source` at `position` (-1: the slot's own). -1 on a short write;
// the bytes that did go out always count towards the position. at_end is untouched.
int64_t slot_write(int32_t slot, int64_t position, const void* source, int64_t count);
int64_t slot_last_read_count();
// The most bytes one platform read or write may move.
constexpr int64_t kMaxTransfer = 0xFFFFFFFF;
// The result code of a read or write that the platform refused with Windows error `error`.
int64_t transfer_failure_code(uint32_t error);
// Moves to absolute `position`. 0, -2, -3 (refused), -4 (negative). at_end is untouched.
int64_t slot_seek(int32_t slot, int64_t position);
int64_t slot_position(int32_t slot);
// The file's current size, or -2, -3 (refused), -4 (screen device). A slot served from a
// reading gives the size the reading saw.
int64_t slot_size(int32_t slot);
// slot_read's way through the buffer of a read-ahead slot (the sequential reader takes its
// usual byte straight from the buffer, file_read_byte).
int64_t slot_read_ahead(int32_t slot, void* dest, int64_t count);
// Writes out what an output slot holds in blocks. 0, or the failed write's result code.
int64_t slot_write_out(int32_t slot);
// 1 when position >= size, 0 otherwise (also when the size cannot be had), -2 if invalid.
int slot_past_size(int32_t slot);
int slot_at_end(int32_t slot);

// The runtime error number for a failed sequential read or write: -2 -> 258, -3 -> 54,
// -4 -> 5, -7 -> 70, anything else -> 75.
int32_t io_error_number(int64_t code);

// Closes every slot (open or screen device) regardless of any pending error and empties the
// table back to its start-up state, open counter included. For tests.
void files_reset();

// Reads `count` bytes into `dest` at `position` (-1: the slot's own). On a short read the rest
// of `dest` is zero-filled, at_end is set and -10 returned; a full read clears at_end.
// Inline: the sequential reader calls it for every byte of every input file.
[[gnu::always_inline]] inline int64_t slot_read(int32_t slot, int64_t position, void* dest,
                                                int64_t count) {
  file_table.last_read_count = 0;
  if (!file_slot_valid(slot)) return kSlotInvalid;
  file_slot& s = slot_ref(slot);  // stays valid: nothing below allocates slots
  if (!s.readable) return kSlotWrongDirection;
  if (count < 0) return kSlotBadArgument;
  if (position != -1) {
    int64_t r = slot_seek(slot, position);
    if (r != 0) return r;
  }
  if (s.read_ahead) return slot_read_ahead(slot, dest, count);
  platform::services& os = platform::os();
  const platform::file_handle handle = file_table.handles[static_cast<size_t>(slot)];
  auto* d = static_cast<uint8_t*>(dest);
  int64_t left = count;
  int64_t result = 0;
  // One platform call per chunk of at most 4 GiB - 1 bytes: a single call in practice.
  while (left > 0) {
    const uint32_t chunk = static_cast<uint32_t>(left < kMaxTransfer ? left : kMaxTransfer);
    uint32_t done = 0;
    const bool ok = os.read_file(handle, d, chunk, &done);
    if (done > chunk) done = chunk;
    s.position += done;
    file_table.last_read_count += done;
    d += done;
    left -= done;
    if (!ok) return transfer_failure_code(os.last_error());
    if (done < chunk) {
      std::memset(d, 0, static_cast<size_t>(left));
      result = kSlotEndOfFile;
      break;
    }
  }
  s.at_end = result == kSlotEndOfFile;
  return result;
}

}  // namespace rt
