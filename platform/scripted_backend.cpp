// scripted_backend: recording, failure injection and scripted answers over a real backend.
#include "platform/scripted_backend.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

// Stores `nth - 1` as the calls still to pass, so nth 1 fails the very next call and nth 3 lets
// two pass; nth of 0 or less also fails the next call. A later `fail` for the same kind replaces
// the earlier one.
void scripted_backend::fail(call kind, int nth, uint32_t error, bool from_then_on) {
  std::lock_guard<std::mutex> guard(lock_);
  failures_[kind] = failure{nth - 1, error, from_then_on};
}

void scripted_backend::clear_failures() {
  std::lock_guard<std::mutex> guard(lock_);
  failures_.clear();
}

// Clearing `answer_fn_` matters: while a function is set, message_box asks it and never reads this
// list.
void scripted_backend::answer_boxes(std::vector<int> answers, int fallback) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_ = std::move(answers);
  next_answer_ = 0;
  fallback_answer_ = fallback;
  answer_fn_ = nullptr;
}

// Takes precedence over any answer list, which stays in place, unconsumed, until the function is
// cleared by answer_boxes or reset.
void scripted_backend::answer_boxes_with(std::function<int(const box_record&)> answer) {
  std::lock_guard<std::mutex> guard(lock_);
  answer_fn_ = std::move(answer);
}

void scripted_backend::set_key_state(int virtual_key, int16_t state) {
  std::lock_guard<std::mutex> guard(lock_);
  key_states_[virtual_key] = state;
}

void scripted_backend::use_real_key_state(int16_t (*real)(int virtual_key)) {
  std::lock_guard<std::mutex> guard(lock_);
  real_key_state_ = real;
}

void scripted_backend::record_sleeps(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  record_sleeps_ = on;
}

// Returns a copy taken under the lock, so a test can inspect it while other threads keep
// recording.
std::vector<call_record> scripted_backend::calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

std::vector<box_record> scripted_backend::boxes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return boxes_;
}

int scripted_backend::count(call kind) const {
  std::lock_guard<std::mutex> guard(lock_);
  int n = 0;
  for (const auto& c : calls_) n += c.kind == kind;
  return n;
}

// Back to the constructor's state; only the reference to the real backend is kept.
void scripted_backend::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
  boxes_.clear();
  failures_.clear();
  answers_.clear();
  next_answer_ = 0;
  fallback_answer_ = kIdOk;
  answer_fn_ = nullptr;
  key_states_.clear();
  real_key_state_ = nullptr;
  record_sleeps_ = false;
  module_file_name_.clear();
}

// Clears only the records: scripted failures, box answers and key states stay armed.
void scripted_backend::forget_calls() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
  boxes_.clear();
}

// The call is recorded before the failure check, so a failed call still shows in calls() and
// count(). Sleeps skip the record unless asked, yet still run the failure check. Example:
// fail(read_file, 3, e) stores 2; the first read makes it 1, the second 0, the third fails and,
// unless `from_then_on`, erases the entry so the fourth passes.
bool scripted_backend::enter(call kind, std::string detail) {
  uint32_t error = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (kind != call::sleep || record_sleeps_) calls_.push_back({kind, std::move(detail)});
    auto it = failures_.find(kind);
    if (it == failures_.end()) return false;
    failure& f = it->second;
    if (f.remaining > 0) {
      --f.remaining;
      return false;
    }
    error = f.error;
    if (!f.from_then_on) failures_.erase(it);
  }
  // Set on the real backend outside `lock_`, since last_error() reads it from there; the caller
  // then sees the scripted error as if the real call had failed.
  real_.set_last_error(error);
  return true;
}

file_handle scripted_backend::create_file(const char* name, uint32_t access, uint32_t share,
                                          uint32_t disposition) {
  char detail[64];
  std::snprintf(detail, sizeof detail, " access=%#x share=%u disposition=%u", access, share,
                disposition);
  // A scripted failure returns before the real backend runs, so no file is opened or created.
  if (enter(call::create_file, std::string(name ? name : "") + detail)) return kInvalidHandle;
  return real_.create_file(name, access, share, disposition);
}

bool scripted_backend::read_file(file_handle h, void* buffer, uint32_t count, uint32_t* done) {
  // `done` is zeroed on a scripted failure, as the real read does before any work.
  if (enter(call::read_file, std::to_string(count))) {
    if (done) *done = 0;
    return false;
  }
  return real_.read_file(h, buffer, count, done);
}

bool scripted_backend::write_file(file_handle h, const void* buffer, uint32_t count,
                                  uint32_t* done) {
  if (enter(call::write_file, std::to_string(count))) {
    if (done) *done = 0;
    return false;
  }
  return real_.write_file(h, buffer, count, done);
}

bool scripted_backend::set_file_pointer(file_handle h, int64_t position) {
  if (enter(call::set_file_pointer, std::to_string(position))) return false;
  return real_.set_file_pointer(h, position);
}

bool scripted_backend::get_file_size(file_handle h, uint64_t* size) {
  if (enter(call::get_file_size, {})) return false;
  return real_.get_file_size(h, size);
}

bool scripted_backend::close_handle(file_handle h) {
  if (enter(call::close_handle, {})) return false;
  return real_.close_handle(h);
}

bool scripted_backend::get_file_stamp(file_handle h, file_stamp* stamp) {
  if (enter(call::get_file_stamp, {})) return false;
  return real_.get_file_stamp(h, stamp);
}

mutex_handle scripted_backend::create_mutex() {
  if (enter(call::create_mutex, {})) return nullptr;
  return real_.create_mutex();
}

// The result of `enter` is ignored here: the call is recorded and an armed failure for this kind
// is used up, but the real call still runs.
void scripted_backend::wait_mutex(mutex_handle m) {
  enter(call::wait_mutex, {});
  real_.wait_mutex(m);
}

void scripted_backend::release_mutex(mutex_handle m) {
  enter(call::release_mutex, {});
  real_.release_mutex(m);
}

void scripted_backend::destroy_mutex(mutex_handle m) {
  enter(call::destroy_mutex, {});
  real_.destroy_mutex(m);
}

bool scripted_backend::begin_thread(void (*proc)(void*), void* arg) {
  if (enter(call::begin_thread, {})) return false;
  return real_.begin_thread(proc, arg);
}

void scripted_backend::sleep_ms(uint32_t ms) {
  enter(call::sleep, std::to_string(ms));
  real_.sleep_ms(ms);
}

int64_t scripted_backend::clock_ms() {
  enter(call::clock, {});
  return real_.clock_ms();
}

int64_t scripted_backend::time64() {
  // A scripted failure answers -1 instead of a time.
  if (enter(call::time, {})) return -1;
  return real_.time64();
}

int64_t scripted_backend::wall_clock_ns() {
  enter(call::wall_clock, {});
  return real_.wall_clock_ns();
}

bool scripted_backend::local_time(int64_t t, std::tm* out) {
  if (enter(call::local_time, std::to_string(t))) return false;
  return real_.local_time(t, out);
}

void scripted_backend::set_module_file_name(std::string path) {
  std::lock_guard<std::mutex> guard(lock_);
  module_file_name_ = std::move(path);
}

// Recorded but never failed; a non-empty scripted path wins and is copied out under the lock.
std::string scripted_backend::module_file_name() {
  enter(call::module_file_name, {});
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!module_file_name_.empty()) return module_file_name_;
  }
  return real_.module_file_name();
}

std::string scripted_backend::current_directory() {
  enter(call::current_directory, {});
  return real_.current_directory();
}

bool scripted_backend::change_directory(const char* path) {
  if (enter(call::change_directory, path ? path : "")) return false;
  return real_.change_directory(path);
}

bool scripted_backend::change_real_directory(const char* path) {
  if (enter(call::change_real_directory, path ? path : "")) return false;
  return real_.change_real_directory(path);
}

void scripted_backend::route_stop_signals(std::atomic<int32_t>* request) {
  enter(call::route_stop_signals, {});
  real_.route_stop_signals(request);
}

void scripted_backend::route_display_loss(std::atomic<int32_t>* lost) {
  enter(call::route_display_loss, {});
  real_.route_display_loss(lost);
}

// Passed straight through: no call kind exists for it, so it is neither recorded nor failed.
int scripted_backend::stop_signal() { return real_.stop_signal(); }

void scripted_backend::end_by_signal(int signal_number) {
  enter(call::end_by_signal, std::to_string(signal_number));
  real_.end_by_signal(signal_number);
  // `_Exit` leaves without running exit handlers, so even if reached it would not run cleanup.
  std::_Exit(1);  // not reached, as below
}

void scripted_backend::exit_process_now(int code) {
  enter(call::exit_process_now, std::to_string(code));
  real_.exit_process_now(code);
  // Not reached: the real backend ends the process, but [[noreturn]] does not carry through
  // a virtual call, so the compiler is shown a way out that cannot return either.
  std::_Exit(code);
}

void scripted_backend::exit_process(int code) {
  enter(call::exit_process, std::to_string(code));
  real_.exit_process(code);
  // Same reason as in exit_process_now: `abort` gives the compiler a path that cannot return.
  std::abort();  // not reached: the real backend ends the process
}

// Bypasses `enter`, so `fail(call::message_box, ...)` has no effect here; the caption is the
// recorded detail.
int scripted_backend::message_box(bool owned, const char* text, const char* caption,
                                  uint32_t style) {
  box_record box{owned, text ? text : "", caption ? caption : "", style};
  std::function<int(const box_record&)> answer_fn;
  int answer = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back({call::message_box, box.caption});
    boxes_.push_back(box);
    // The function is copied under the lock and called after it is released, so it may block or
    // call back into this backend. Example with answers {6, 7} and fallback 1: the boxes get 6,
    // then 7, then 1 from then on.
    if (answer_fn_) {
      answer_fn = answer_fn_;
    } else if (next_answer_ < answers_.size()) {
      answer = answers_[next_answer_++];
    } else {
      answer = fallback_answer_;
    }
  }
  return answer_fn ? answer_fn(box) : answer;
}

// A key never set answers 0. With a real key-state function, that function is read under the lock
// and then called outside it.
int16_t scripted_backend::key_state(int virtual_key) {
  enter(call::key_state, std::to_string(virtual_key));
  int16_t (*real)(int) = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    real = real_key_state_;
    if (real == nullptr) {
      auto it = key_states_.find(virtual_key);
      return it == key_states_.end() ? 0 : it->second;
    }
  }
  return real(virtual_key);
}

// Recorded only; neither this call nor install_fpe_handler can be failed, and the real call always
// runs.
void scripted_backend::set_extended_precision() {
  enter(call::set_extended_precision, {});
  real_.set_extended_precision();
}

void scripted_backend::install_fpe_handler(void (*handler)(int)) {
  enter(call::install_fpe_handler, {});
  real_.install_fpe_handler(handler);
}

}  // namespace platform
