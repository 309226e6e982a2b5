// input_statement: the line editor on the output page, with its check after every key and
// the take-back of a refused key by redrawing the line over a snapshot of the page.
#include "runtime/keyboard/line_input.h"

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/front_end.h"
#include "runtime/keyboard/input_fields.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/screen/images.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/print.h"
#include "runtime/strings/strings.h"

namespace rt {

void* input_targets[kInputSlots + 1];
uint32_t input_types[kInputSlots + 1];

namespace {

constexpr uint32_t kKeyPollMs = 10;
// A --fast batch run asks again this soon when no answer came: an ask made before the front
// end began to wait for one is not taken as one.
constexpr uint32_t kAskedKeyPollMs = 1;
constexpr uint32_t kFrameWaitStepMs = 1;
constexpr int32_t kTabStop = 8;
constexpr int32_t kErrNoSnapshot = 516;
constexpr int32_t kErrNoWorkCopy = 517;
constexpr int32_t kCopyFailed = -1;  // image_copy's answer when memory cannot be had

constexpr uint8_t kKeyBell = 7;
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyReturn = 13;
constexpr uint8_t kComma = ',';
constexpr uint8_t kQuote = '"';

// Control bytes that do nothing in the editor.
bool ignored_key(uint8_t k) { return k == 10 || k == 11 || k == 12 || (k >= 28 && k <= 31); }

// The last field of a line split at commas outside quotes: its number and text. False when
// the line is unacceptable whatever the variables are: more fields than `count`, or a byte
// after a closing quote. A quote opens a quoted field only as the field's first byte; in
// whole-line mode commas and quotes are ordinary bytes.
bool last_field(std::string_view line, int32_t count, bool whole_line, int32_t* field,
                std::string* text) {
  enum { kNoQuote, kInQuotes, kClosed } quote = kNoQuote;
  bool at_start = true;
  *field = 1;
  text->clear();
  for (const char c : line) {
    const auto b = static_cast<uint8_t>(c);
    if (b == kComma && quote != kInQuotes && !whole_line) {
      quote = kNoQuote;
      if (++*field > count) return false;
      text->clear();
      at_start = true;
    } else if (b == kQuote && !whole_line && (at_start || quote == kInQuotes)) {
      quote = at_start ? kInQuotes : kClosed;
      at_start = false;
    } else if (quote == kClosed) {
      return false;
    } else {
      text->push_back(c);
      at_start = false;
    }
  }
  return true;
}

// One call's working state.
class line_editor {
 public:
  line_editor(int32_t count, uint8_t line_end) : count_(count), line_end_(line_end) {}

  void run();

 private:
  bool enter();
  bool check_line();
  void take_back();
  void echo(uint8_t k);
  bool wait_key(uint8_t* k);
  void finish();

  int32_t count_;
  uint8_t line_end_;
  bool whole_line_ = false;
  uint32_t types_[kInputSlots + 1] = {};
  std::string line_;      // the text as it stands
  std::string accepted_;  // the last line that passed the check
  rt_string* one_char_ = nullptr;
  int32_t pending_spaces_ = 0;  // spaces still owed for a Tab
  int32_t snapshot_ = 0;        // the output page as it was at entry
  int32_t work_ = 0;            // where the line is redrawn over the snapshot
  cursor_state entry_cursor_{};  // the position right after the prompt
  uint8_t saved_cursor_visible_ = 0;
  int32_t saved_source_ = 0;
  int32_t saved_auto_display_ = 0;
  uint32_t mark_ = 0;
};

bool line_editor::enter() {
  saved_auto_display_ = auto_display.load();
  auto_display.store(1);
  saved_source_ = current_source_page();
  select_source_page(current_output_page());
  snapshot_ = image_copy(current_output_page(), 0, false);
  if (snapshot_ == kCopyFailed) raise_error(kErrNoSnapshot);
  work_ = image_copy(current_output_page(), 0, false);
  if (work_ == kCopyFailed) raise_error(kErrNoWorkCopy);
  if (error_pending()) return false;
  entry_cursor_ = cursor_read(*output_page_ref);
  mark_ = temp_mark();
  for (int32_t i = 1; i <= count_; ++i) types_[i] = input_types[i];
  whole_line_ = (types_[1] & kInputString) != 0 && (types_[1] & kInputWholeLine) != 0;
  cursor_state c = entry_cursor_;
  saved_cursor_visible_ = c.visible;
  c.visible = 1;
  cursor_write(*output_page_ref, c);
  one_char_ = str_new(1, false);
  for (int32_t i = 1; i <= count_; ++i) input_clear(types_[i], input_targets[i]);
  return true;
}

// Splits the line and checks its last field; a passing field's value is stored.
bool line_editor::check_line() {
  int32_t field = 0;
  std::string text;
  if (!last_field(line_, count_, whole_line_, &field, &text)) return false;
  const bool passed = input_field_check(types_[field], text, input_targets[field]);
  str_release_temps(mark_, 0);
  return passed;
}

// Drops the line's last byte and redraws the line from the entry position over the snapshot,
// on the work copy, which then replaces the output page's cells and cursor.
void line_editor::take_back() {
  line_.pop_back();
  const int32_t page = current_output_page();
  page_copy(snapshot_, work_);
  select_output_page(work_);
  cursor_state c = cursor_read(*output_page_ref);
  c.col = entry_cursor_.col;
  c.row = entry_cursor_.row;
  c.wrap_pending = entry_cursor_.wrap_pending;
  cursor_write(*output_page_ref, c);
  for (const char b : line_) echo(static_cast<uint8_t>(b));
  const cursor_state drawn = cursor_read(*output_page_ref);
  select_output_page(page);
  page_copy(work_, page);
  c = cursor_read(*output_page_ref);
  c.col = drawn.col;
  c.row = drawn.row;
  c.wrap_pending = drawn.wrap_pending;
  cursor_write(*output_page_ref, c);
}

void line_editor::echo(uint8_t k) {
  one_char_->data[0] = k;
  print_text(one_char_, 0);
}

// The next one-byte key: a space owed to a Tab, or a key from the ring, polled every 10 ms.
// Longer keys (extended keys) are passed over. False when stop_request is set meanwhile.
bool line_editor::wait_key(uint8_t* k) {
  platform::services& os = platform::os();
  for (;;) {
    std::string key;
    if (pending_spaces_ > 0) {
      --pending_spaces_;
      key = " ";
    } else {
      // A --fast run looks before it sleeps, and sleeps only while no key is there: a typed
      // line is taken at once, and a batch answer, typed when asked, as soon as it is typed.
      const bool fast = fast_run.load(std::memory_order_relaxed);
      if (!fast) os.sleep_ms(kKeyPollMs);
      const rt_string* s = inkey_text();
      key.assign(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->len));
      if (key.empty()) {
        if (const auto wanted = current_front_end().keys_wanted) wanted();
        if (fast && current_front_end().keys_only_when_asked) {
          wait_for_typed_keys(kAskedKeyPollMs);
        } else if (fast) {
          os.sleep_ms(kKeyPollMs);
        }
      }
    }
    str_release_temps(mark_, 0);
    if (stop_request.load() != 0) return false;
    if (key.size() == 1) {
      *k = static_cast<uint8_t>(key[0]);
      return true;
    }
  }
}

void line_editor::finish() {
  if (line_end_ != 0) print_text(str_const_empty, 1);
  str_free(one_char_);
  cursor_state c = cursor_read(*output_page_ref);
  c.visible = saved_cursor_visible_;
  cursor_write(*output_page_ref, c);
  image_free(snapshot_, true);
  image_free(work_, true);
  if (saved_auto_display_ == 0) {
    // One more frame shows the finished line before composition stops again. Without a
    // display thread nothing would compose it; once the process is ending nothing will.
    auto_display.store(kAutoDisplayOnce);
    while (auto_display.load() == kAutoDisplayOnce) {
      if (display_started.load() == 0 || stop_request.load() != 0) {
        auto_display.store(0);
        break;
      }
      platform::os().sleep_ms(kFrameWaitStepMs);
    }
  }
  select_source_page(saved_source_);
}

void line_editor::run() {
  if (!enter()) return;
  for (;;) {
    if (check_line()) {
      accepted_ = line_;
    } else if (!line_.empty()) {
      take_back();
      continue;
    }
    uint8_t k = 0;
    if (!wait_key(&k)) return;  // the process is ending: nothing is restored
    switch (k) {
      case kKeyReturn:
        finish();
        return;
      case kKeyBackspace:
        if (!line_.empty()) take_back();
        break;
      case kKeyTab:
        pending_spaces_ = kTabStop - static_cast<int32_t>(accepted_.size()) % kTabStop;
        break;
      case kKeyBell:
        echo(k);
        break;
      default:
        if (ignored_key(k) || accepted_.size() >= static_cast<size_t>(kInputLineLimit)) break;
        accepted_.push_back(static_cast<char>(k));
        echo(k);
        line_ = accepted_;
        break;
    }
  }
}

}  // namespace

void input_statement(int32_t count, uint8_t line_end) {
  if (error_pending()) return;
  if (count < 1 || count > kInputSlots) {
    raise_error(kErrIllegalCall);
    return;
  }
  line_editor(count, line_end).run();
}

}  // namespace rt
