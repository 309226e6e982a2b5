// Sequential output: writing text, zone padding and line ends to a numbered file, with the
// column kept for print zones. Each part is one unbuffered write.
#include "runtime/base/errors.h"
#include "runtime/files/file_ops.h"

namespace rt {

namespace {

constexpr int64_t kZoneWidth = 14;
constexpr char kPadding[] = "                                ";  // 32 spaces
constexpr char kLineEnd[] = {13, 10};

// Writes and raises the mapped error on failure; true when everything went out.
bool write_all(int32_t slot, const void* bytes, int64_t count) {
  int64_t r = slot_write(slot, -1, bytes, count);
  if (r != 0) raise_error(io_error_number(r));
  return r == 0;
}

}  // namespace

void file_print(int32_t number, const rt_string* text, bool space, bool zone, bool line_end) {
  if (error_pending() || number < 0) return;
  int32_t slot = file_number_slot(number);
  if (slot < 0) {
    raise_error(kErrBadFileNumber);
    return;
  }
  if (slot_ref(slot).screen_device) {
    if (file_screen_print != nullptr) file_screen_print(text, line_end);
    return;
  }
  if (slot_ref(slot).mode != kModeOutput) {
    raise_error(kErrBadFileMode);
    return;
  }
  if (!slot_ref(slot).writable) {
    raise_error(kErrPathFileAccess);
    return;
  }

  if (!write_all(slot, text->data, text->len)) return;
  int64_t column = slot_ref(slot).column;
  for (int32_t i = 0; i < text->len; ++i) {
    uint8_t b = text->data[i];
    if (b == 13) column = 1;
    else if (b != 10) ++column;
  }

  int64_t pad = 0;
  if (space) {
    ++pad;
    ++column;
  }
  if (zone) {
    ++pad;
    ++column;
    int64_t into_zone = (column - 1) % kZoneWidth;
    if (into_zone != 0) {
      pad += kZoneWidth - into_zone;
      column += kZoneWidth - into_zone;
    }
  }
  slot_ref(slot).column = column;
  if (pad > 0 && !write_all(slot, kPadding, pad)) return;
  if (line_end) {
    if (!write_all(slot, kLineEnd, sizeof kLineEnd)) return;
    slot_ref(slot).column = 1;
  }
}

}  // namespace rt
