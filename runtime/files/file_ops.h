// Statement-level file operations on file numbers: open, close, end of file, the sequential
// byte reader, field-by-field sequential input and line output.
//
// Failures are raised with raise_error and reported after the statement. Every operation does
// nothing while an error is pending, except file_eof. Threads: program_thread; the close-all
// also runs on display_thread at process exit.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/files/file_table.h"
#include "runtime/strings/strings.h"

namespace rt {

// file_open modes.
enum : int32_t {
  kOpenModeDefault = 0,  // same as random access
  kOpenModeRandom = 1,
  kOpenModeBinary = 2,
  kOpenModeInput = 3,
  kOpenModeOutput = 4,
  kOpenModeAppend = 5,
};

// The end-of-data byte: the sequential reader stops at it wherever it stands.
constexpr uint8_t kEndOfDataByte = 26;

// Opens `name` (used exactly as given) under file number `number`.
// mode: kOpenMode*; access_request 0 none, 1 read/write, 2 read, 3 write; lock_request 0 none,
// 1 shared, 2 lock both, 3 lock read, 4 lock write. `record_length` counts only when
// `length_given`. Errors: 5 (bad record length, mode or request), 52, 55, 53, 76, 70, 68, 64;
// for sequential input a failed first-byte read raises 70 or 75 and the file stays open; for
// append, a file whose end cannot be reached raises 75 and is closed again.
// Random access keeps its record length but makes no record buffer (not supported here).
void file_open(const rt_string* name, int32_t mode, int32_t access_request,
               int32_t lock_request, int32_t number, int64_t record_length,
               bool length_given);

// `one` = false closes every open number; otherwise closes `number` when it is open (a number
// that is not open, or below 1, is no error; negative numbers are network streams, which do
// not exist here: nothing happens). Output held in blocks is written out first; a write that
// fails raises its error once the files are closed.
void file_close(int32_t number, bool one);

// -1 at end of file, 0 otherwise. Raises 52 when the number is not open, 5 for the screen
// device. Runs even while an error is pending; asks for the file size at every call on an
// input file. Negative numbers (network streams) give 0.
int32_t file_eof(int32_t number);

// file_read_byte for any slot and any state.
int32_t file_read_byte_general(int32_t slot);

// The next byte of the slot, -1 at end of data (physical end or byte 26, which stays unread),
// -2 after a read error was raised. The readers call it for every byte: a read-ahead slot's
// next byte (not the end-of-data byte) comes straight from its block, everything else takes
// the general way. A slot reads ahead only while it is open for reading, so the block needs
// no further check.
inline int32_t file_read_byte(int32_t slot) {
  if (static_cast<size_t>(slot) < file_table.slots.size()) {
    file_slot& s = slot_ref(slot);
    const slot_buffer& b = file_table.buffers[static_cast<size_t>(slot)];
    const auto at = static_cast<uint64_t>(s.position - b.start);
    if (s.read_ahead && at < static_cast<uint64_t>(b.count)) {
      const uint8_t byte = b.data[at];
      if (byte != kEndOfDataByte) {
        ++s.position;
        s.at_end = 0;
        file_table.last_read_count = 1;
        return byte;
      }
    }
  }
  return file_read_byte_general(slot);
}

// Consumes the rest of a line break after the reader met `first` (13 or 10): 13 10 and 10 13
// are one break, anything else is put back. Always looks one byte past the break.
void file_line_end(int32_t slot, int32_t first);

// Puts back the byte just read (seeks one byte back). A refused seek raises its error
// (io_error_number) and gives false.
bool put_back(int32_t slot);

// Reads one field into the string variable `var` (leading spaces and tabs skipped, trailing
// ones dropped, double quotes honoured). At end of data `var` becomes empty and 62 is raised;
// after a read error `var` keeps its value.
void file_input_string(int32_t number, rt_string* var);

// Reads one numeric field and converts it for `type` (a target type code). Returns 0 after
// any error: 6 (too many digits, out of range), 62 (end of data), 52/54/75, read errors.
long double file_input_number(int32_t number, uint32_t type);

// Writes `text`, then optionally a space and padding to the next 14-column zone, then
// optionally CR LF. `text` is only read. Errors: 52, 54, 75, 70 (write refused).
void file_print(int32_t number, const rt_string* text, bool space, bool zone, bool line_end);

// ---- For a reader that keeps what it parsed of an input file between opens (the interval
// search's memo, --fast). None of these raises an error; each gives false or -1 when the
// number is not open for input.
// The key of the run's reading that input file `number` is served from (file_readings.h):
// the same key at two opens means the same bytes. 0 when it has none.
uint64_t file_input_key(int32_t number);
// Reads pairs of numeric fields of input file `number` for single-precision targets, from
// where it stands, into out[0], out[1], out[2], ..., at most `most` pairs, for as long as
// both fields of a pair have the common form (a plain decimal of at most 15 significant
// digits ending in a comma or a line break, with more bytes after it): the values and the
// place file_input_number would give, and never an error. The count of pairs read; the rest
// of the file is for file_input_number.
size_t file_input_plain_pairs(int32_t number, float* out, size_t most);
// The offset of the next byte input file `number` will read.
int64_t file_input_offset(int32_t number);
// Moves input file `number` to `offset` with its end flag set to `at_end`: clear, as reading
// the bytes before `offset` would have left it when they held no end of data.
bool file_input_move(int32_t number, int64_t offset, bool at_end = false);
// The end flag of input file `number` (false when it is not open for input).
bool file_input_at_end(int32_t number);

// Output to a "SCRN:" file is handed here when set (by the screen side); left null, such
// output is dropped. Called on program_thread.
extern void (*file_screen_print)(const rt_string* text, bool line_end);

}  // namespace rt
