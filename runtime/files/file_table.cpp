// file_table: the number map, the slot and handle arrays, and the slot-level file operations.
#include "runtime/files/file_table.h"

#include "runtime/base/errors.h"

#include <cstring>
#include <string>

namespace rt {

file_table_t file_table;
std::atomic<bool> file_read_ahead{false};

namespace {

constexpr int32_t kMaxSerialPort = 255;

bool in_range(int32_t slot) {
  return slot >= 0 && static_cast<size_t>(slot) < file_table.slots.size();
}

platform::file_handle& handle_of(int32_t slot) {
  return file_table.handles[static_cast<size_t>(slot)];
}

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
    file_table.ahead.emplace_back();
  }
  file_slot& s = slot_ref(slot);
  s = file_slot{};
  handle_of(slot) = platform::kInvalidHandle;
  read_ahead_block& b = file_table.ahead[static_cast<size_t>(slot)];
  b.start = b.count = b.fills = 0;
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
  // A disk file opened only for reading reads ahead when that is asked for; a pipe or device
  // keeps its one read per byte, since it cannot move back over what a block took from it.
  file_slot& s = slot_ref(slot);
  if (file_read_ahead.load(std::memory_order_relaxed) && s.readable && !s.writable) {
    platform::file_stamp& stamp = file_table.ahead[static_cast<size_t>(slot)].stamp;
    s.read_ahead = os.get_file_stamp(h, &stamp) && stamp.disk_file;
  }
  return slot;
}

int64_t slot_close(int32_t slot) {
  if (!file_slot_valid(slot)) return kSlotInvalid;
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
  platform::os().close_handle(handle_of(slot));
  handle_of(slot) = platform::kInvalidHandle;
  s.read_ahead = 0;  // the block dies with the handle
  file_table.ahead[static_cast<size_t>(slot)].count = 0;
  return 0;
}

int64_t slot_write(int32_t slot, int64_t position, const void* source, int64_t count) {
  if (!file_slot_valid(slot)) return kSlotInvalid;
  if (!slot_ref(slot).writable) return kSlotWrongDirection;
  if (count < 0) return kSlotBadArgument;
  if (position != -1) {
    int64_t r = slot_seek(slot, position);
    if (r != 0) return r;
  }
  platform::services& os = platform::os();
  const auto* s = static_cast<const uint8_t*>(source);
  int64_t left = count;
  while (left > 0) {
    uint32_t chunk = static_cast<uint32_t>(left < kMaxTransfer ? left : kMaxTransfer);
    uint32_t done = 0;
    bool ok = os.write_file(handle_of(slot), s, chunk, &done);
    if (done > chunk) done = chunk;
    // A failed write may still have moved some bytes (a disk that fills up part-way); the
    // position follows the handle so later writes land behind them.
    slot_ref(slot).position += done;
    if (!ok) return transfer_failure_code(os.last_error());
    if (done < chunk) return kSlotShortWrite;
    s += done;
    left -= done;
  }
  return 0;
}

int64_t slot_last_read_count() { return file_table.last_read_count; }

int64_t slot_read_ahead(int32_t slot, void* dest, int64_t count) {
  file_slot& s = slot_ref(slot);
  read_ahead_block& b = file_table.ahead[static_cast<size_t>(slot)];
  platform::services& os = platform::os();
  auto* d = static_cast<uint8_t*>(dest);
  int64_t left = count;
  while (left > 0) {
    const int64_t at = s.position - b.start;
    if (at >= 0 && at < b.count) {
      const int64_t n = left < b.count - at ? left : b.count - at;
      std::memcpy(d, b.bytes.data() + at, static_cast<size_t>(n));
      d += n;
      left -= n;
      s.position += n;
      file_table.last_read_count += n;
      continue;
    }
    // The block is used up, and the handle stands at its end, which is the slot's position
    // (slot_seek keeps it so): the next block starts there.
    const int64_t want = b.fills == 0 ? kFirstReadAhead : kReadAhead;
    if (b.bytes.size() < static_cast<size_t>(want)) b.bytes.resize(static_cast<size_t>(want));
    uint32_t done = 0;
    const bool ok = os.read_file(handle_of(slot), b.bytes.data(), static_cast<uint32_t>(want),
                                 &done);
    if (done > want) done = static_cast<uint32_t>(want);
    ++b.fills;
    b.start = s.position;
    b.count = done;
    if (!ok) return transfer_failure_code(os.last_error());
    if (done == 0) {
      std::memset(d, 0, static_cast<size_t>(left));
      s.at_end = 1;
      return kSlotEndOfFile;
    }
  }
  s.at_end = 0;
  return 0;
}

int64_t slot_seek(int32_t slot, int64_t position) {
  if (!file_slot_valid(slot)) return kSlotInvalid;
  if (position < 0) return kSlotBadArgument;
  file_slot& s = slot_ref(slot);
  read_ahead_block& b = file_table.ahead[static_cast<size_t>(slot)];
  if (s.read_ahead && position >= b.start && position <= b.start + b.count) {
    s.position = position;  // inside the block (or at its end): the handle stays where it is
    return 0;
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
  if (slot_ref(slot).read_ahead) {
    return static_cast<int64_t>(file_table.ahead[static_cast<size_t>(slot)].stamp.size);
  }
  uint64_t size = 0;
  if (!platform::os().get_file_size(handle_of(slot), &size)) return kSlotWrongDirection;
  return static_cast<int64_t>(size);
}

bool slot_opened_stamp(int32_t slot, platform::file_stamp* stamp) {
  if (!file_slot_valid(slot) || !slot_ref(slot).read_ahead) return false;
  *stamp = file_table.ahead[static_cast<size_t>(slot)].stamp;
  return true;
}

int slot_past_size(int32_t slot) {
  if (!file_slot_valid(slot)) return -2;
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
}

}  // namespace rt
