// Opening and closing numbered files, end of file, and the sequential byte reader.
#include "runtime/files/file_ops.h"

#include "runtime/base/errors.h"

namespace rt {

namespace {

struct mode_row {
  uint32_t access;
  int kind;
  uint8_t stored_mode;
};

// Indexed by the open mode after 0 has become 1.
constexpr mode_row kModeTable[] = {
    {0, 0, 0},                                        // 0: never used
    {kAccessRead | kAccessWrite, kOpenCreateFallback, kModeRandom},
    {kAccessRead | kAccessWrite, kOpenCreateFallback, kModeBinary},
    {kAccessRead, kOpenExistingKind, kModeInput},
    {kAccessWrite, kOpenCreateEmpty, kModeOutput},
    {kAccessWrite, kOpenOrCreate, kModeOutput},      // append
};

constexpr int64_t kDefaultRecordLength = 128;

int32_t open_error_number(int64_t code) {
  switch (code) {
    case kSlotPathNotFound:
      return kErrPathNotFound;
    case kSlotAccessDenied:
      return kErrPermissionDenied;
    case kSlotDeviceUnavailable:
      return kErrDeviceUnavailable;
    case kSlotBadSerialName:
      return kErrBadFileName;
    default:
      return kErrFileNotFound;
  }
}

}  // namespace

// A seek that fails would leave the handle one byte ahead of the slot's position and drop the
// byte looked at, so the failure is raised like a failed read.
bool put_back(int32_t slot) {
  int64_t r = slot_seek(slot, slot_position(slot) - 1);
  if (r != 0) raise_error(io_error_number(r));
  return r == 0;
}

void (*file_screen_print)(const rt_string* text, bool line_end) = nullptr;

void file_open(const rt_string* name, int32_t mode, int32_t access_request,
               int32_t lock_request, int32_t number, int64_t record_length,
               bool length_given) {
  if (error_pending()) return;
  if (mode == kOpenModeDefault) mode = kOpenModeRandom;
  if (length_given && (record_length == 0 || record_length < -1)) {
    raise_error(kErrIllegalCall);
    return;
  }
  int state = file_number_state(number);
  if (state == -2) {
    raise_error(kErrBadFileNumber);
    return;
  }
  if (state == 1) {
    raise_error(kErrFileAlreadyOpen);
    return;
  }
  if (mode < kOpenModeRandom || mode > kOpenModeAppend || access_request < 0 ||
      access_request > 3 || lock_request < 0 || lock_request > 4) {
    raise_error(kErrIllegalCall);
    return;
  }

  const mode_row& row = kModeTable[mode];
  uint32_t access = row.access;
  int kind = row.kind;
  if (access_request != 0) {
    constexpr uint32_t kRequested[] = {0, kAccessRead | kAccessWrite, kAccessRead, kAccessWrite};
    access = kRequested[access_request];
    if (kind == kOpenCreateFallback) kind = kOpenOrCreate;
  }
  constexpr uint32_t kLockBits[] = {0, 0, kDenyRead | kDenyWrite, kDenyRead, kDenyWrite};
  uint32_t lock = kLockBits[lock_request];

  int64_t opened = slot_open(name, access, lock, kind);
  if (opened < 0) {
    raise_error(open_error_number(opened));
    return;
  }
  auto slot = static_cast<int32_t>(opened);
  file_number_bind(number, slot);
  slot_ref(slot).mode = row.stored_mode;
  slot_ref(slot).column = 1;

  if (row.stored_mode == kModeRandom) {
    slot_ref(slot).record_length =
        length_given && record_length != -1 ? record_length : kDefaultRecordLength;
  }
  if (mode == kOpenModeAppend && !slot_ref(slot).screen_device) {
    // Writing from the start of a file opened to be extended would overwrite it: when the end
    // cannot be reached the open fails and nothing stays open.
    int64_t size = slot_size(slot);
    if (size < 0 || (size > 0 && slot_seek(slot, size) != 0)) {
      slot_close(slot);
      raise_error(kErrPathFileAccess);
      return;
    }
  }
  if (mode == kOpenModeInput && slot_size(slot) > 0) {
    // A file that starts with the end-of-data byte is at its end from the outset.
    uint8_t first = 0;
    int64_t r = slot_read(slot, -1, &first, 1);
    if (r != 0) {
      raise_error(r == kSlotAccessDenied ? kErrPermissionDenied : kErrPathFileAccess);
    } else if (first == kEndOfDataByte) {
      slot_ref(slot).at_end = 1;
    }
    slot_seek(slot, 0);
  }
}

void file_close(int32_t number, bool one) {
  if (error_pending()) return;
  int64_t failed = 0;  // the first write of output held in blocks that failed
  const auto close = [&](int32_t slot) {
    const int64_t r = slot_close(slot);
    if (r != 0 && r != kSlotInvalid && failed == 0) failed = r;
  };
  if (!one) {
    const size_t size = file_table.number_map.size();
    for (size_t n = 1; n < size; ++n) {
      int32_t slot = file_table.number_map[n];
      if (slot >= 0) close(slot);
    }
  } else if (int32_t slot = file_number_slot(number); slot >= 0) {
    close(slot);
  }
  if (failed != 0) raise_error(io_error_number(failed));
}

int32_t file_eof(int32_t number) {
  if (number < 0) return 0;
  int32_t slot = file_number_slot(number);
  if (slot < 0) {
    raise_error(kErrBadFileNumber);
    return 0;
  }
  if (slot_ref(slot).screen_device) {
    raise_error(kErrIllegalCall);
    return 0;
  }
  if (slot_ref(slot).mode == kModeInput && slot_past_size(slot) == 1) return -1;
  return slot_ref(slot).at_end ? -1 : 0;
}

int32_t file_read_byte_general(int32_t slot) {
  uint8_t byte = 0;
  int64_t r = slot_read(slot, -1, &byte, 1);
  if (r == 0) {
    if (byte != kEndOfDataByte) return byte;
    if (!put_back(slot)) return -2;
    slot_ref(slot).at_end = 1;
    return -1;
  }
  if (r == kSlotEndOfFile) return -1;
  raise_error(io_error_number(r));
  return -2;
}

namespace {

// The slot behind `number` when it is open for sequential input, else -1. Raises nothing.
int32_t quiet_input_slot(int32_t number) {
  const int32_t slot = file_number_slot(number);
  if (slot < 0 || slot_ref(slot).mode != kModeInput || !slot_ref(slot).readable) return -1;
  return slot;
}

}  // namespace

uint64_t file_input_key(int32_t number) {
  const int32_t slot = quiet_input_slot(number);
  if (slot < 0 || !slot_ref(slot).read_ahead) return 0;
  return file_table.buffers[static_cast<size_t>(slot)].key;
}

int64_t file_input_offset(int32_t number) {
  const int32_t slot = quiet_input_slot(number);
  return slot < 0 ? -1 : slot_position(slot);
}

bool file_input_move(int32_t number, int64_t offset, bool at_end) {
  const int32_t slot = quiet_input_slot(number);
  if (slot < 0 || slot_seek(slot, offset) != 0) return false;
  slot_ref(slot).at_end = at_end ? 1 : 0;
  return true;
}

bool file_input_at_end(int32_t number) {
  const int32_t slot = quiet_input_slot(number);
  return slot >= 0 && slot_ref(slot).at_end != 0;
}

void file_line_end(int32_t slot, int32_t first) {
  int32_t c = file_read_byte(slot);
  if (c < 0) return;
  if ((first == 13 && c == 10) || (first == 10 && c == 13)) {
    int32_t d = file_read_byte(slot);
    if (d < 0) return;
  }
  put_back(slot);
}

}  // namespace rt
