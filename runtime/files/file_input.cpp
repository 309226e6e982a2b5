// Sequential input: cutting string and numeric fields out of a file opened for input, one
// byte per platform read, and collecting a numeric field's parts for conversion.
#include <cstring>
#include <limits>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/files/file_ops.h"
#include "runtime/numbers/conversion.h"

namespace rt {

namespace {

enum : int32_t { kEndOfData = -1, kReadFailed = -2 };

// Scanner results.
enum scan_result { kScanOk = 0, kScanTooManyDigits = 1, kScanNoField = 2, kScanErrorRaised = 3,
                   kScanQuick = 4 };

// Scanner states.
enum scan_state { kNothingYet = 0, kIntegerPart = 1, kFraction = 2, kExponentLetter = 3,
                  kExponentDigits = 4 };

// The most exponent digits a field may carry (after leading zeros); one more overflows.
constexpr int kMaxExponentDigits = 18;

bool is_line_break(int32_t c) { return c == 13 || c == 10; }

// The slot behind `number` when it is open for sequential input; otherwise raises 52, 54 or 75
// and gives -1.
int32_t input_slot(int32_t number) {
  int32_t slot = file_number_slot(number);
  if (slot < 0) {
    raise_error(kErrBadFileNumber);
    return -1;
  }
  const file_slot& s = slot_ref(slot);
  if (s.mode != kModeInput) {
    raise_error(kErrBadFileMode);
    return -1;
  }
  if (!s.readable) {
    raise_error(kErrPathFileAccess);
    return -1;
  }
  return slot;
}

// The bytes of one input slot for the numeric scanner. While the slot reads ahead, they come
// straight from its buffer (the reading, or the block) through a pointer, and the slot's
// position, end flag and last read count are written back when the reader is done (or before
// it reads another way), as reading the same bytes one by one would have left them. The
// end-of-data byte, the buffer's end and a slot that does not read ahead take file_read_byte,
// with its results and errors.
class field_reader {
 public:
  explicit field_reader(int32_t slot) : slot_(slot) { take_block(); }
  ~field_reader() { settle(); }
  field_reader(const field_reader&) = delete;
  field_reader& operator=(const field_reader&) = delete;

  // The next byte, kEndOfData or kReadFailed, as file_read_byte gives it.
  int32_t next() {
    if (at_ != end_ && *at_ != kEndOfDataByte) {
      read_ = true;
      return *at_++;
    }
    settle();
    const int32_t c = file_read_byte(slot_);
    take_block();
    return c;
  }

  // Puts back the byte just read, as put_back does.
  bool put_back() {
    if (at_ != begin_) {  // a seek inside the block moves the position and nothing else
      --at_;
      return true;
    }
    settle();
    const bool ok = rt::put_back(slot_);
    take_block();
    return ok;
  }

  // The bytes the reader can take through its pointer, from the next one to *end; none when
  // the slot reads byte by byte. Taking them is moving to a point among them (take_to).
  const uint8_t* rest(const uint8_t** end) const {
    *end = end_;
    return at_;
  }
  void take_to(const uint8_t* next) {
    if (next != at_) read_ = true;
    at_ = next;
  }

  // Consumes the rest of a line break after `first` (13 or 10), as file_line_end does.
  void line_end(int32_t first) {
    const int32_t c = next();
    if (c < 0) return;
    if ((first == 13 && c == 10) || (first == 10 && c == 13)) {
      if (next() < 0) return;
    }
    put_back();
  }

 private:
  // Writes the bytes taken through the pointer back to the slot.
  void settle() {
    if (begin_ == nullptr) return;
    file_slot& s = slot_ref(slot_);
    s.position = block_start_ + (at_ - begin_);
    if (read_) {
      s.at_end = 0;
      file_table.last_read_count = 1;
      read_ = false;
    }
  }

  // Points at the rest of the slot's block, if it reads ahead and its position lies inside.
  void take_block() {
    begin_ = at_ = end_ = nullptr;
    if (static_cast<size_t>(slot_) >= file_table.slots.size()) return;
    const file_slot& s = slot_ref(slot_);
    const slot_buffer& b = file_table.buffers[static_cast<size_t>(slot_)];
    if (!s.read_ahead || s.position < b.start || s.position >= b.start + b.count) return;
    begin_ = b.data;
    at_ = begin_ + (s.position - b.start);
    end_ = begin_ + b.count;
    block_start_ = b.start;
  }

  int32_t slot_;
  const uint8_t* begin_ = nullptr;  // the block's first byte, at file offset block_start_
  const uint8_t* at_ = nullptr;     // the next byte
  const uint8_t* end_ = nullptr;
  int64_t block_start_ = 0;
  bool read_ = false;  // a byte was taken through the pointer since the last settle
};

// Skips the rest of a numeric field starting with byte `c`, consuming its separator: a comma,
// a whole line break, or one or more spaces (the byte after them is put back, so spaces
// separate numbers as a comma would). Anything else up to the separator is dropped.
void skip_separators(field_reader& in, int32_t c) {
  for (;;) {
    if (c == kEndOfData || c == kReadFailed || c == ',') return;
    if (is_line_break(c)) {
      in.line_end(c);
      return;
    }
    if (c == ' ') {
      int32_t next = in.next();
      if (next == ' ' || next == ',' || is_line_break(next)) {
        c = next;
        continue;
      }
      if (next >= 0) in.put_back();
      return;
    }
    c = in.next();
  }
}

int radix_digit_value(int32_t c, uint8_t radix) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  const int limit = radix == kRadixHex ? 16 : radix == kRadixOctal ? 8 : 2;
  return v < limit ? v : -1;
}

// Keeps one more digit; false when all 256 places are taken.
bool keep_digit(number_parts& parts, int32_t c) {
  if (parts.count >= kMaxNumberDigits) return false;
  parts.digits[parts.count++] = static_cast<char>(c);
  return true;
}

// The field most data files hold, a plain decimal number of at most kExactDecimalDigits
// significant digits (sign, digits, point) ending in a comma or a line break, read from the
// bytes [p, end) in one go: its value as the scanner and number_from_parts give it, and in
// *next where the scanner would leave the reader (a line break consumed whole, the byte after
// it looked at and left). False, with nothing taken, for any other field, and where the
// scanner would need a byte beyond `end` or would meet the end of data: the scanner reads it.
bool quick_decimal(const uint8_t* p, const uint8_t* end, const uint8_t** next,
                   long double* value) {
  while (p != end && *p == ' ') ++p;
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  // The digits as one integer, `fraction` of them after the point: the number is whole x
  // 10^-fraction. At most kExactDecimalDigits digits in all, leading zeros among them, so
  // `whole` holds them exactly; a longer field is the scanner's.
  uint64_t whole = 0;
  const uint8_t* const start = p;
  const auto take_digits = [&] {
    for (unsigned d; p != end && (d = static_cast<unsigned>(*p) - '0') <= 9; ++p) {
      whole = whole * 10 + d;
    }
  };
  take_digits();
  int64_t digits = p - start;
  int64_t fraction = 0;
  if (p != end && *p == '.') {
    const uint8_t* const point = ++p;
    take_digits();
    fraction = p - point;
    digits += fraction;
  }
  if (digits > kExactDecimalDigits) return false;
  if (digits == 0 || p == end) return false;
  if (*p == ',') {
    ++p;
  } else if (is_line_break(*p)) {
    const uint8_t first = *p++;
    if (p != end && ((first == 13 && *p == 10) || (first == 10 && *p == 13))) ++p;
    // The scanner looks at the byte after the break and puts it back; at the end of the data
    // that look would set the end flag.
    if (p == end || *p == kEndOfDataByte) return false;
  } else {
    return false;
  }
  if (whole == 0) {
    *value = 0;  // no significant digit: zero, without its sign
  } else if (!exact_decimal_value(static_cast<int64_t>(whole), -fraction, negative, value)) {
    return false;
  }
  *next = p;
  return true;
}

// Reads one numeric field of `number` into `parts`, or, for the common field (quick_decimal),
// straight into *quick (kScanQuick).
scan_result scan_number(int32_t number, number_parts& parts, long double* quick) {
  int32_t slot = input_slot(number);
  if (slot < 0) return kScanErrorRaised;
  field_reader in(slot);
  const uint8_t* end = nullptr;
  const uint8_t* next = nullptr;
  if (const uint8_t* at = in.rest(&end); at != end && quick_decimal(at, end, &next, quick)) {
    in.take_to(next);
    return kScanQuick;
  }
  // Digits are read only up to the count, so only the other fields need a start value.
  parts.negative = 0;
  parts.radix = kRadixDecimal;
  parts.count = 0;
  parts.exponent = 0;

  int32_t c = in.next();
  while (c == ' ') c = in.next();
  if (c == kReadFailed) return kScanErrorRaised;
  if (c == kEndOfData) return kScanNoField;

  if (c == '&') {
    c = in.next();
    uint8_t radix = 0;
    if (c == 'H' || c == 'h') radix = kRadixHex;
    else if (c == 'O' || c == 'o') radix = kRadixOctal;
    else if (c == 'B' || c == 'b') radix = kRadixBinary;
    if (radix != 0) {
      parts.radix = radix;
      for (c = in.next(); radix_digit_value(c, radix) >= 0; c = in.next()) {
        if (!keep_digit(parts, c)) {
          skip_separators(in, c);
          return kScanTooManyDigits;
        }
      }
    }
    skip_separators(in, c);
    return error_pending() ? kScanErrorRaised : kScanOk;
  }

  int state = kNothingYet;
  int64_t written_exponent = 0;
  int written_digits = 0;
  bool exponent_negative = false;
  for (; c >= 0; c = in.next()) {
    if (c >= '0' && c <= '9') {  // digits first: most bytes of a numeric field are digits
      if (state <= kIntegerPart) {
        state = kIntegerPart;
        if (c == '0' && parts.count == 0) continue;
        if (parts.count > 0) ++parts.exponent;
        if (!keep_digit(parts, c)) {
          skip_separators(in, c);
          return kScanTooManyDigits;
        }
      } else if (state == kFraction) {
        if (c == '0' && parts.count == 0) {
          --parts.exponent;
          continue;
        }
        if (!keep_digit(parts, c)) {
          skip_separators(in, c);
          return kScanTooManyDigits;
        }
      } else {
        state = kExponentDigits;
        if (c == '0' && written_digits == 0) continue;
        if (++written_digits > kMaxExponentDigits) {
          skip_separators(in, c);
          return kScanTooManyDigits;
        }
        written_exponent = written_exponent * 10 + (c - '0');
      }
    } else if (c == '-' || c == '+') {
      if (state == kNothingYet) {
        parts.negative = c == '-';
        state = kIntegerPart;
      } else if (state == kExponentLetter) {
        exponent_negative = c == '-';
        state = kExponentDigits;
      } else {
        break;
      }
    } else if (c == '.') {
      if (state >= kFraction) break;
      if (parts.count == 0) parts.exponent = -1;
      state = kFraction;
    } else if (c == 'D' || c == 'd' || c == 'E' || c == 'e') {
      if (state >= kExponentLetter) break;
      state = kExponentLetter;
    } else {
      break;
    }
  }
  parts.exponent += exponent_negative ? -written_exponent : written_exponent;
  if (parts.count == 0) {
    parts.exponent = 0;
    parts.negative = 0;
  }
  skip_separators(in, c);
  return error_pending() ? kScanErrorRaised : kScanOk;
}

// The bytes of the string field being read; kept between calls so that reading a file does
// not allocate per field. program_thread only.
std::vector<uint8_t>& field_buffer() {
  static std::vector<uint8_t> buffer;
  return buffer;
}

void assign_field(rt_string* var, const std::vector<uint8_t>& field) {
  uint32_t mark = temp_mark();
  rt_string* t = str_new(static_cast<uint32_t>(field.size()), true);
  if (t != nullptr && !field.empty()) std::memcpy(t->data, field.data(), field.size());
  if (t != nullptr) str_assign(var, t);
  str_release_temps(mark, 0);
}

}  // namespace

void file_input_string(int32_t number, rt_string* var) {
  if (error_pending() || number < 0) return;
  int32_t slot = input_slot(number);
  if (slot < 0) return;

  int32_t c = file_read_byte(slot);
  while (c == ' ' || c == '\t') c = file_read_byte(slot);
  std::vector<uint8_t>& field = field_buffer();
  field.clear();
  if (c == kEndOfData) {
    assign_field(var, field);
    raise_error(kErrInputPastEnd);
    return;
  }
  if (c == kReadFailed) return;

  const bool quoted = c == '"';
  if (quoted) c = file_read_byte(slot);
  constexpr size_t kMaxField = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  for (;;) {
    if (c == kReadFailed) return;
    if (c == kEndOfData) break;
    if (quoted ? c == '"' : (c == ',' || is_line_break(c))) break;
    if (field.size() >= kMaxField) {
      raise_error(kErrOutOfStringSpace);
      return;
    }
    field.push_back(static_cast<uint8_t>(c));
    c = file_read_byte(slot);
  }
  if (!quoted) {
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
  }

  // Find the end of the field's place in the file; after a closing quote everything up to the
  // next comma or line break is dropped.
  for (;;) {
    if (c == kReadFailed) return;
    if (c == kEndOfData || c == ',') break;
    if (is_line_break(c)) {
      file_line_end(slot, c);
      if (error_pending()) return;
      break;
    }
    c = file_read_byte(slot);
  }
  assign_field(var, field);
}

size_t file_input_plain_pairs(int32_t number, float* out, size_t most) {
  if (error_pending()) return 0;
  const int32_t slot = file_number_slot(number);
  if (slot < 0 || slot_ref(slot).mode != kModeInput || !slot_ref(slot).readable) return 0;
  field_reader in(slot);
  const uint8_t* end = nullptr;
  const uint8_t* at = in.rest(&end);
  size_t pairs = 0;
  for (; pairs < most && at != end; ++pairs) {
    const uint8_t* after_x = nullptr;
    const uint8_t* after_y = nullptr;
    long double x = 0;
    long double y = 0;
    if (!quick_decimal(at, end, &after_x, &x) || x > kSingleLimit || after_x == end ||
        !quick_decimal(after_x, end, &after_y, &y) || y > kSingleLimit || after_y == end) {
      break;
    }
    out[2 * pairs] = static_cast<float>(x);
    out[2 * pairs + 1] = static_cast<float>(y);
    at = after_y;
  }
  in.take_to(at);
  return pairs;
}

long double file_input_number(int32_t number, uint32_t type) {
  if (error_pending()) return 0;
  number_parts parts;
  long double value = 0;
  switch (scan_number(number, parts, &value)) {
    case kScanQuick: {
      long double out = 0;
      return number_to_target(value, type, &out) ? out : 0;
    }
    case kScanOk:
      break;
    case kScanTooManyDigits:
      raise_error(kErrOverflow);
      return 0;
    case kScanNoField:
      raise_error(kErrInputPastEnd);
      return 0;
    case kScanErrorRaised:
      return 0;
  }
  if (!number_from_parts(parts, &value)) {
    raise_error(kErrOverflow);
    return 0;
  }
  long double out = 0;
  if (!number_to_target(value, type, &out)) return 0;
  return out;
}

}  // namespace rt
