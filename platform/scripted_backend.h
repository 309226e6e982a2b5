// A backend for tests: forwards to a real backend, records every call, fails the Nth call of
// a kind with a chosen Windows error (once or from then on). For the test front end it also
// answers message boxes and key-state queries from a script instead of asking a person.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

enum class call {
  create_file,
  read_file,
  write_file,
  set_file_pointer,
  get_file_size,
  close_handle,
  get_file_stamp,
  create_mutex,
  wait_mutex,
  release_mutex,
  destroy_mutex,
  begin_thread,
  sleep,
  clock,
  time,
  wall_clock,
  local_time,
  module_file_name,
  current_directory,
  change_directory,
  change_real_directory,
  exit_process,
  exit_process_now,
  route_stop_signals,
  end_by_signal,
  route_display_loss,
  message_box,
  key_state,
  set_extended_precision,
  install_fpe_handler,
};

struct call_record {
  call kind;
  std::string detail;  // the arguments that matter, e.g. the file name or the box caption
};

struct box_record {
  bool owned;  // the box belongs to the program's window
  std::string text;
  std::string caption;
  uint32_t style;
};

class scripted_backend final : public services {
 public:
  explicit scripted_backend(services& real = native_services()) : real_(real) {}

  // The `nth` next call of `kind` (1 = the very next one) fails with `error`; with
  // `from_then_on` every later call of that kind fails as well. Calls that can fail:
  // the file calls, create_mutex, begin_thread, both directory changes, time (answering -1)
  // and local_time.
  void fail(call kind, int nth, uint32_t error, bool from_then_on = false);
  void clear_failures();

  // Message boxes take their answers from `answers` in order, then answer `fallback`.
  void answer_boxes(std::vector<int> answers, int fallback = kIdOk);
  // Or from a function, which sees the box and may block (it runs on the caller's thread).
  void answer_boxes_with(std::function<int(const box_record&)> answer);

  void set_key_state(int virtual_key, int16_t state);
  // key_state answers from `real` (the keyboard of a real window's desktop) instead of the
  // states set here; null: the states set here again.
  void use_real_key_state(int16_t (*real)(int virtual_key));
  // module_file_name answers `path` instead of the real program's path (empty: the real one).
  void set_module_file_name(std::string path);
  // Sleeps are recorded only when asked: the timer and display loops sleep constantly.
  void record_sleeps(bool on);

  // Back to a fresh script: no records, failures, answers, key states (the set ones, not the
  // real ones) or module name.
  void reset();

  std::vector<call_record> calls() const;
  std::vector<box_record> boxes() const;
  int count(call kind) const;
  void forget_calls();

  file_handle create_file(const char* name, uint32_t access, uint32_t share,
                          uint32_t disposition) override;
  bool read_file(file_handle h, void* buffer, uint32_t count, uint32_t* done) override;
  bool write_file(file_handle h, const void* buffer, uint32_t count, uint32_t* done) override;
  bool set_file_pointer(file_handle h, int64_t position) override;
  bool get_file_size(file_handle h, uint64_t* size) override;
  bool close_handle(file_handle h) override;
  bool get_file_stamp(file_handle h, file_stamp* stamp) override;
  uint32_t last_error() override { return real_.last_error(); }
  void set_last_error(uint32_t error) override { real_.set_last_error(error); }

  mutex_handle create_mutex() override;
  void wait_mutex(mutex_handle m) override;
  void release_mutex(mutex_handle m) override;
  void destroy_mutex(mutex_handle m) override;
  bool begin_thread(void (*proc)(void*), void* arg) override;
  void sleep_ms(uint32_t ms) override;
  int64_t clock_ms() override;
  int64_t time64() override;
  int64_t wall_clock_ns() override;
  bool local_time(int64_t t, std::tm* out) override;
  std::string module_file_name() override;
  std::string current_directory() override;
  bool change_directory(const char* path) override;
  bool change_real_directory(const char* path) override;
  [[noreturn]] void exit_process(int code) override;
  [[noreturn]] void exit_process_now(int code) override;
  void route_stop_signals(std::atomic<int32_t>* request) override;
  int stop_signal() override;
  [[noreturn]] void end_by_signal(int signal_number) override;
  void route_display_loss(std::atomic<int32_t>* lost) override;

  // A box and a key state as the test front end asks for them: recorded, answered by script.
  int message_box(bool owned, const char* text, const char* caption, uint32_t style);
  int16_t key_state(int virtual_key);

  void set_extended_precision() override;
  void install_fpe_handler(void (*handler)(int)) override;

 private:
  struct failure {
    int remaining;      // calls of this kind still to pass before the failing one
    uint32_t error;
    bool from_then_on;
  };

  // Records the call; true when it must fail (last error already set).
  bool enter(call kind, std::string detail);

  services& real_;
  mutable std::mutex lock_;
  std::vector<call_record> calls_;
  std::vector<box_record> boxes_;
  std::map<call, failure> failures_;
  std::vector<int> answers_;
  size_t next_answer_ = 0;
  int fallback_answer_ = kIdOk;
  std::function<int(const box_record&)> answer_fn_;
  std::map<int, int16_t> key_states_;
  int16_t (*real_key_state_)(int) = nullptr;
  bool record_sleeps_ = false;
  std::string module_file_name_;
};

}  // namespace platform
