// file_table: the number map, the slot and handle arrays, and the slot-level file operations.
#include "runtime/files/file_table.h"

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/process_exit.h"

#include <cstring>
#include <string>

namespace rt {

file_table_t file_table;

namespace {

constexpr int32_t kMaxSerialPort = 255;

bool in_range(int32_t slot) {
  return slot >= 0 && static_cast<size_t>(slot) < file_table.slots.size();
}

platform::file_handle& handle_of(int32_t slot) {
  return file_table.handles[static_cast<size_t>(slot)];
}

slot_buffer& buffer_of(int32_t slot) { return file_table.buffers[static_cast<size_t>(slot)]; }

char ascii_upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// True when the name starts with `prefix` (upper-case letters), ignoring ASCII case.
bool starts_with_nocase(const std::string& name, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (ascii_upper(static_cast<uint8_t>(name[i])) != prefix[i]) return false;
  }
  return true;
}

enum class serial_form { none, malformed, well_formed };

// "COM" + port number + ":" (+ options) names a serial port. "COM:" and out-of-range port
// numbers are malformed; "COM" followed by anything but a digit or ':' ("COMPANY.CSV") and
// "COM1" without a colon after its digits are ordinary file names.
serial_form serial_name_form(const std::string& name) {
  if (!starts_with_nocase(name, "COM")) return serial_form::none;
  size_t i = 3;
  if (i < name.size() && name[i] == ':') return serial_form::malformed;
  int64_t port = 0;
  size_t digits = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
    if (port <= kMaxSerialPort) port = port * 10 + (name[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || i >= name.size() || name[i] != ':') return serial_form::none;
  if (port < 1 || port > kMaxSerialPort) return serial_form::malformed;
  return serial_form::well_formed;
}

// The open mapping of a platform error number to a result code.
int64_t open_failure_code(uint32_t error) {
  switch (error) {
    case platform::kErrorPathNotFound:
      return kSlotPathNotFound;
    case platform::kErrorTooManyOpenFiles:
    case platform::kErrorWriteFault:
    case platform::kErrorReadFault:
      return kSlotIoFault;
    case platform::kErrorAccessDenied:
    case platform::kErrorWriteProtect:
    case platform::kErrorLockViolation:
    case platform::kErrorSharingViolation:
      return kSlotAccessDenied;
    case platform::kErrorInvalidDrive:
    case platform::kErrorNotReady:
      return kSlotDeviceUnavailable;
    default:
      return kSlotNotFound;
  }
}

bool same_file(const slot_buffer& a, const platform::file_stamp& b) {
  return a.identified && a.stamp.volume == b.volume && a.stamp.index == b.index;
}

// Serves input slot `slot` from `reading`, which holds the whole file.
void serve_reading(int32_t slot, std::shared_ptr<const file_reading> reading) {
  slot_buffer& b = buffer_of(slot);
  slot_ref(slot).read_ahead = 1;
  b.data = reading->bytes.get();
  b.start = 0;
  b.count = reading->length;
  b.key = reading->key;
  b.identified = true;
  b.stamp.volume = reading->volume;
  b.stamp.index = reading->index;
  b.reading = std::move(reading);
}

// The run is about to write the file input slot `slot` reads: from now on the slot reads the
// file itself, from its position on, as it would without --fast.
void read_from_file(int32_t slot) {
  platform::services& os = platform::os();
  slot_buffer& b = buffer_of(slot);
  platform::file_handle& h = handle_of(slot);
  if (h == platform::kInvalidHandle) {  // served by name, without an open of its own
    h = os.create_file(b.name.c_str(), platform::kGenericRead,
                       platform::kFileShareRead | platform::kFileShareWrite,
                       platform::kOpenExisting);
  }
  os.set_file_pointer(h, slot_ref(slot).position);
  slot_ref(slot).read_ahead = 0;
  b.reading.reset();
  b.data = nullptr;
  b.count = 0;
  b.key = 0;
}

void write_out_all() {
  for (size_t i = 0; i < file_table.slots.size(); ++i) {
    const auto slot = static_cast<int32_t>(i);
    if (file_slot_valid(slot) && buffer_of(slot).in_blocks) slot_write_out(slot);
  }
}

// A --fast open that reached the system. A disk file opened for writing drops the run's
// reading of it, and the slots that read it go on reading the file itself; opened only for
// writing, it is written in blocks unless a slot reads it. A disk file opened only for
// reading is served from the run's reading of it, unless a slot writes it. A pipe or device
// keeps its one call per read or write: a block cannot go back over what it took from it.
void fast_open(int32_t slot, const std::string& name) {
  platform::services& os = platform::os();
  file_slot& s = slot_ref(slot);
  slot_buffer& b = buffer_of(slot);
  b.name = name;
  if (!os.get_file_stamp(handle_of(slot), &b.stamp) || !b.stamp.disk_file) return;
  b.identified = true;
  bool read_elsewhere = false;     // another slot has the same file open for reading
  bool written_elsewhere = false;  // or for writing
  for (size_t i = 0; i < file_table.slots.size(); ++i) {
    const auto other = static_cast<int32_t>(i);
    if (other == slot || !file_slot_valid(other) || !same_file(buffer_of(other), b.stamp)) {
      continue;
    }
    read_elsewhere = read_elsewhere || slot_ref(other).readable;
    written_elsewhere = written_elsewhere || slot_ref(other).writable;
    if (s.writable && slot_ref(other).read_ahead) read_from_file(other);
    if (s.readable && buffer_of(other).in_blocks) {  // what it holds is read from now on
      slot_write_out(other);
      buffer_of(other).in_blocks = false;
    }
  }
  if (s.writable) {
    readings_drop(b.stamp);
    b.in_blocks = !s.readable && !read_elsewhere;
    if (b.in_blocks) write_out_files = write_out_all;
    return;
  }
  if (written_elsewhere) return;  // read as it is written, as without --fast
  std::shared_ptr<const file_reading> reading = reading_of(name, handle_of(slot), b.stamp);
  s.read_ahead = 1;
  if (reading->whole) {
    serve_reading(slot, std::move(reading));
  } else {
    b.key = reading->key;
  }
}

}  // namespace

int64_t transfer_failure_code(uint32_t error) {
  return error == platform::kErrorAccessDenied || error == platform::kErrorLockViolation
             ? kSlotAccessDenied
             : kSlotIoFault;
}

// ---- File numbers.

int file_number_state(int32_t n) {
  if (n < 1 || n > kMaxFileNumber) return -2;
  if (static_cast<size_t>(n) >= file_table.number_map.size()) {
    file_table.number_map.resize(static_cast<size_t>(n) + 1, -1);
  }
  return file_table.number_map[static_cast<size_t>(n)] >= 0 ? 1 : 0;
}

void file_number_bind(int32_t n, int32_t slot) {
  if (file_number_state(n) == -2 || !in_range(slot)) return;
  file_table.number_map[static_cast<size_t>(n)] = slot;
  slot_ref(slot).file_number = n;
}

void file_number_unbind(int32_t n) {
  if (n >= 1 && static_cast<size_t>(n) < file_table.number_map.size()) {
    file_table.number_map[static_cast<size_t>(n)] = -1;
  }
}

int32_t file_number_lowest_free() {
  const auto& map = file_table.number_map;
  for (size_t n = 1; n < map.size(); ++n) {
    if (map[n] < 0) return static_cast<int32_t>(n);
  }
  return map.empty() ? 1 : static_cast<int32_t>(map.size());
}

int32_t file_number_slot(int32_t n) {
  if (n < 1 || static_cast<size_t>(n) >= file_table.number_map.size()) return -1;
  return file_table.number_map[static_cast<size_t>(n)];
}

// ---- Slots.

int32_t file_slot_alloc() {
  int32_t slot;
  if (!file_table.free_slots.empty()) {
    slot = file_table.free_slots.back();
    file_table.free_slots.pop_back();
  } else {
    slot = static_cast<int32_t>(file_table.slots.size());
    file_table.slots.emplace_back();
    file_table.handles.push_back(platform::kInvalidHandle);
    file_table.buffers.emplace_back();
  }
  file_slot& s = slot_ref(slot);
  s = file_slot{};
  handle_of(slot) = platform::kInvalidHandle;
  slot_buffer& b = buffer_of(slot);
  std::vector<uint8_t> block = std::move(b.block);  // its memory serves the next file too
  b = slot_buffer{};
  b.block = std::move(block);
  s.serial_number = file_table.open_counter++;
  s.allocated = 1;
  return slot;
}

int file_slot_release(int32_t slot) {
  if (!in_range(slot) || !slot_ref(slot).allocated) return -2;
  file_slot& s = slot_ref(slot);
  file_table.free_slots.push_back(slot);
  s.allocated = 0;
  s.in_use = 0;
  if (s.file_number != 0) {
    file_number_unbind(s.file_number);
    s.file_number = 0;
  }
  return 0;
}

int64_t slot_open(const rt_string* name, uint32_t access, uint32_t sharing, int kind) {
  // The platform reads the name up to its first 0 byte, as the operating system would.
  std::string path(reinterpret_cast<const char*>(name->data),
                   static_cast<size_t>(name->len > 0 ? name->len : 0));
  path.resize(std::strlen(path.c_str()));

  int32_t slot = file_slot_alloc();
  if (path.size() >= 5 && starts_with_nocase(path, "SCRN") && path[4] == ':') {
    slot_ref(slot).screen_device = 1;
    return slot;
  }
  {
    file_slot& s = slot_ref(slot);
    s.readable = (access & kAccessRead) != 0;
    s.writable = (access & kAccessWrite) != 0;
    s.deny_read = (sharing & kDenyRead) != 0;
    s.deny_write = (sharing & kDenyWrite) != 0;
    s.position = 0;
  }

  switch (serial_name_form(path)) {
    case serial_form::malformed:
      file_slot_release(slot);
      return kSlotBadSerialName;
    case serial_form::well_formed:
      // There are no serial ports on this system: the device cannot be opened.
      file_slot_release(slot);
      return kSlotDeviceUnavailable;
    case serial_form::none:
      break;
  }

  platform::services& os = platform::os();
  const bool fast = fast_run.load(std::memory_order_relaxed);
  if (fast && slot_ref(slot).readable && !slot_ref(slot).writable) {
    if (std::shared_ptr<const file_reading> reading = reading_by_name(path)) {
      slot_ref(slot).in_use = 1;  // served without asking the system anything
      buffer_of(slot).name = path;
      serve_reading(slot, std::move(reading));
      return slot;
    }
  }
  auto try_open = [&](uint32_t disposition) {
    const file_slot& s = slot_ref(slot);
    uint32_t desired = (s.readable ? platform::kGenericRead : 0u) |
                       (s.writable ? platform::kGenericWrite : 0u);
    uint32_t share = platform::kFileShareRead | platform::kFileShareWrite;
    if (s.deny_read) share &= ~platform::kFileShareRead;
    if (s.deny_write) share &= ~platform::kFileShareWrite;
    return os.create_file(path.c_str(), desired, share, disposition);
  };

  uint32_t disposition = kind == kOpenExistingKind ? platform::kOpenExisting : platform::kOpenAlways;
  platform::file_handle h = try_open(disposition);
  uint32_t error = h == platform::kInvalidHandle ? os.last_error() : 0;

  if (h != platform::kInvalidHandle && kind == kOpenCreateEmpty) {
    // A size that cannot be read counts as not empty, so the file is emptied in any case.
    uint64_t size = 0;
    if (!os.get_file_size(h, &size) || size != 0) {
      os.close_handle(h);
      h = try_open(platform::kTruncateExisting);
      if (h == platform::kInvalidHandle) error = os.last_error();
    }
  } else if (h == platform::kInvalidHandle && kind == kOpenCreateFallback) {
    slot_ref(slot).readable = 1;
    slot_ref(slot).writable = 0;
    h = try_open(disposition);
    if (h == platform::kInvalidHandle) {
      slot_ref(slot).readable = 0;
      slot_ref(slot).writable = 1;
      h = try_open(disposition);
    }
    if (h == platform::kInvalidHandle) error = os.last_error();
  }

  if (h == platform::kInvalidHandle) {
    file_slot_release(slot);
    return open_failure_code(error);
  }
  handle_of(slot) = h;
  slot_ref(slot).in_use = 1;
  if (fast) fast_open(slot, path);
  return slot;
}

int64_t slot_close(int32_t slot) {
  if (!file_slot_valid(slot)) return kSlotInvalid;
  const int64_t written = buffer_of(slot).in_blocks ? slot_write_out(slot) : 0;
  int released = file_slot_release(slot);
  if (released != 0) return released;
  file_slot& s = slot_ref(slot);
  if (s.screen_device) {
    s.screen_device = 0;
    return 0;
  }
  // Record buffers and field lists belong to random access, which never makes them here.
  s.record_buffer = nullptr;
  s.field_list = nullptr;
  s.field_count = 0;
  if (handle_of(slot) != platform::kInvalidHandle) platform::os().close_handle(handle_of(slot));
  handle_of(slot) = platform::kInvalidHandle;
  s.read_ahead = 0;  // the buffer dies with the handle
  slot_buffer& b = buffer_of(slot);
  b.reading.reset();
  b.data = nullptr;
  b.count = 0;
  b.key = 0;
  b.in_blocks = false;
  b.identified = false;
  return written;
}

namespace {

// Writes `count` bytes at the handle's position, one platform call per chunk.
int64_t write_through(int32_t slot, const uint8_t* source, int64_t count) {
  platform::services& os = platform::os();
  int64_t left = count;
  while (left > 0) {
    uint32_t chunk = static_cast<uint32_t>(left < kMaxTransfer ? left : kMaxTransfer);
    uint32_t done = 0;
    bool ok = os.write_file(handle_of(slot), source, chunk, &done);
    if (done > chunk) done = chunk;
    // A failed write may still have moved some bytes (a disk that fills up part-way); the
    // position follows the handle so later writes land behind them.
    slot_ref(slot).position += done;
    if (!ok) return transfer_failure_code(os.last_error());
    if (done < chunk) return kSlotShortWrite;
    source += done;
    left -= done;
  }
  return 0;
}

}  // namespace

int64_t slot_write(int32_t slot, int64_t position, const void* source, int64_t count) {
  if (!file_slot_valid(slot)) return kSlotInvalid;
  if (!slot_ref(slot).writable) return kSlotWrongDirection;
  if (count < 0) return kSlotBadArgument;
  if (position != -1) {
    int64_t r = slot_seek(slot, position);
    if (r != 0) return r;
  }
  const auto* bytes = static_cast<const uint8_t*>(source);
  slot_buffer& b = buffer_of(slot);
  if (b.in_blocks) {
    if (static_cast<int64_t>(b.pending.size()) + count > kWriteBlock) {
      const int64_t r = slot_write_out(slot);
      if (r != 0) return r;
    }
    if (count < kWriteBlock) {  // given now, written with the block
      b.pending.insert(b.pending.end(), bytes, bytes + count);
      slot_ref(slot).position += count;
      return 0;
    }
  }
  return write_through(slot, bytes, count);
}

int64_t slot_write_out(int32_t slot) {
  if (!in_range(slot)) return kSlotInvalid;
  slot_buffer& b = buffer_of(slot);
  if (b.pending.empty()) return 0;
  std::vector<uint8_t> bytes;
  bytes.swap(b.pending);
  const auto count = static_cast<int64_t>(bytes.size());
  slot_ref(slot).position -= count;  // counted again as the bytes go out
  const int64_t r = write_through(slot, bytes.data(), count);
  bytes.clear();  // the memory serves the next block
  b.pending.swap(bytes);
  return r;
}

int64_t slot_last_read_count() { return file_table.last_read_count; }

namespace {

// Reads the next block of a slot read in blocks, from its position. 0 when the block holds
// bytes (or the read is to be tried again a byte at a time), kSlotEndOfFile, or the failed
// read's result code.
int64_t next_block(int32_t slot) {
  platform::services& os = platform::os();
  slot_buffer& b = buffer_of(slot);
  const int64_t want = b.careful || b.fills == 0 ? kFirstReadAhead : kReadAhead;
  if (b.block.size() < static_cast<size_t>(want)) b.block.resize(static_cast<size_t>(want));
  uint32_t done = 0;
  const bool ok = os.read_file(handle_of(slot), b.block.data(), static_cast<uint32_t>(want),
                               &done);
  if (done > want) done = static_cast<uint32_t>(want);
  ++b.fills;
  b.data = b.block.data();
  b.start = slot_ref(slot).position;
  b.count = done;
  if (ok) return done == 0 ? kSlotEndOfFile : int64_t{0};
  const int64_t failure = transfer_failure_code(os.last_error());
  if (want == kFirstReadAhead) return failure;
  // The bytes the failed block did bring are served, and from there on the file is read a
  // byte at a time: the fault is met at the byte where reading one at a time meets it.
  b.careful = true;
  return os.set_file_pointer(handle_of(slot), b.start + b.count) ? 0 : failure;
}

}  // namespace

int64_t slot_read_ahead(int32_t slot, void* dest, int64_t count) {
  file_slot& s = slot_ref(slot);
  slot_buffer& b = buffer_of(slot);
  auto* d = static_cast<uint8_t*>(dest);
  int64_t left = count;
  while (left > 0) {
    const int64_t at = s.position - b.start;
    if (at >= 0 && at < b.count) {
      const int64_t n = left < b.count - at ? left : b.count - at;
      std::memcpy(d, b.data + at, static_cast<size_t>(n));
      d += n;
      left -= n;
      s.position += n;
      file_table.last_read_count += n;
      continue;
    }
    // Past a reading's bytes lies the file's end, or the fault that stopped the reading.
    const int64_t r = b.reading ? (b.reading->failure != 0 ? b.reading->failure : kSlotEndOfFile)
                                : next_block(slot);
    if (r == kSlotEndOfFile) {
      std::memset(d, 0, static_cast<size_t>(left));
      s.at_end = 1;
      return r;
    }
    if (r != 0) return r;
  }
  s.at_end = 0;
  return 0;
}

int64_t slot_seek(int32_t slot, int64_t position) {
  if (!file_slot_valid(slot)) return kSlotInvalid;
  if (position < 0) return kSlotBadArgument;
  file_slot& s = slot_ref(slot);
  slot_buffer& b = buffer_of(slot);
  if (s.read_ahead && (b.reading || (position >= b.start && position <= b.start + b.count))) {
    s.position = position;  // in the reading, or in the block (or at its end)
    return 0;
  }
  if (b.in_blocks) {
    const int64_t r = slot_write_out(slot);
    if (r != 0) return r;
  }
  platform::services& os = platform::os();
  if (!os.set_file_pointer(handle_of(slot), position) && os.last_error() != 0) {
    return kSlotWrongDirection;
  }
  s.position = position;
  if (s.read_ahead) {  // the block is dropped; the next one starts here
    b.start = position;
    b.count = 0;
  }
  return 0;
}

int64_t slot_position(int32_t slot) {
  if (!file_slot_valid(slot)) return kSlotInvalid;
  return slot_ref(slot).position;
}

int64_t slot_size(int32_t slot) {
  if (!file_slot_valid(slot)) return kSlotInvalid;
  if (slot_ref(slot).screen_device) return kSlotBadArgument;
  const slot_buffer& b = buffer_of(slot);
  if (b.reading) return b.reading->size;
  if (b.in_blocks && slot_write_out(slot) != 0) return kSlotWrongDirection;
  uint64_t size = 0;
  if (!platform::os().get_file_size(handle_of(slot), &size)) return kSlotWrongDirection;
  return static_cast<int64_t>(size);
}

int slot_past_size(int32_t slot) {
  if (!file_slot_valid(slot)) return -2;
  // A reading's size is at hand: every end-of-file test of the search loops asks for it.
  if (const file_reading* reading = buffer_of(slot).reading.get()) {
    return slot_ref(slot).position >= reading->size ? 1 : 0;
  }
  int64_t size = slot_size(slot);
  // An unknown size is not taken as the end: the next read reports the real failure.
  if (size < 0) return 0;
  return slot_ref(slot).position >= size ? 1 : 0;
}

int slot_at_end(int32_t slot) {
  if (!file_slot_valid(slot)) return -2;
  return slot_ref(slot).at_end ? 1 : 0;
}

int32_t io_error_number(int64_t code) {
  switch (code) {
    case kSlotInvalid:
      return kErrInvalidHandle;
    case kSlotWrongDirection:
      return kErrBadFileMode;
    case kSlotBadArgument:
      return kErrIllegalCall;
    case kSlotAccessDenied:
      return kErrPermissionDenied;
    default:
      return kErrPathFileAccess;
  }
}

void files_reset() {
  for (size_t i = 0; i < file_table.slots.size(); ++i) {
    if (file_slot_valid(static_cast<int32_t>(i))) slot_close(static_cast<int32_t>(i));
  }
  file_table = file_table_t{};
  readings_forget();
}

}  // namespace rt
