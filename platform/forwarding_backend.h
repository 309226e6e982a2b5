// A backend that hands every call to another one, for backends that change a few calls and
// leave the rest to the real machine: a front end that shows its own message boxes and
// reports its own key state, or a benchmark that counts the file calls.
#pragma once

#include <cstdlib>

#include "platform/platform.h"

namespace platform {

// Each services call is passed unchanged to real_ with the same arguments and its result is
// returned as is, so a subclass overrides only the calls it changes and inherits plain forwarding
// for the rest.
class forwarding_backend : public services {
 public:
  // The default is the machine's own backend rather than os(), so installing this object with
  // set_os does not make it forward calls back to itself.
  explicit forwarding_backend(services& real = native_services()) : real_(real) {}

  file_handle create_file(const char* name, uint32_t access, uint32_t share,
                          uint32_t disposition) override {
    return real_.create_file(name, access, share, disposition);
  }
  bool read_file(file_handle h, void* buffer, uint32_t count, uint32_t* done) override {
    return real_.read_file(h, buffer, count, done);
  }
  bool write_file(file_handle h, const void* buffer, uint32_t count, uint32_t* done) override {
    return real_.write_file(h, buffer, count, done);
  }
  bool set_file_pointer(file_handle h, int64_t position) override {
    return real_.set_file_pointer(h, position);
  }
  bool get_file_size(file_handle h, uint64_t* size) override {
    return real_.get_file_size(h, size);
  }
  bool close_handle(file_handle h) override { return real_.close_handle(h); }
  bool get_file_stamp(file_handle h, file_stamp* stamp) override {
    return real_.get_file_stamp(h, stamp);
  }
  // Error numbers set by real_ during forwarded file calls stay visible here; an override that
  // fails without calling real_ must set its own Windows error number through set_last_error.
  uint32_t last_error() override { return real_.last_error(); }
  void set_last_error(uint32_t error) override { real_.set_last_error(error); }

  mutex_handle create_mutex() override { return real_.create_mutex(); }
  void wait_mutex(mutex_handle m) override { real_.wait_mutex(m); }
  void release_mutex(mutex_handle m) override { real_.release_mutex(m); }
  void destroy_mutex(mutex_handle m) override { real_.destroy_mutex(m); }
  // proc runs on a thread that real_ starts, with arg passed through untouched.
  bool begin_thread(void (*proc)(void*), void* arg) override {
    return real_.begin_thread(proc, arg);
  }
  void sleep_ms(uint32_t ms) override { real_.sleep_ms(ms); }
  int64_t clock_ms() override { return real_.clock_ms(); }
  int64_t time64() override { return real_.time64(); }
  int64_t wall_clock_ns() override { return real_.wall_clock_ns(); }
  bool local_time(int64_t t, std::tm* out) override { return real_.local_time(t, out); }
  std::string module_file_name() override { return real_.module_file_name(); }
  std::string current_directory() override { return real_.current_directory(); }
  bool change_directory(const char* path) override { return real_.change_directory(path); }
  bool change_real_directory(const char* path) override {
    return real_.change_real_directory(path);
  }
  // The forwarded exits never return; _Exit only tells the compiler so.
  [[noreturn]] void exit_process(int code) override {
    real_.exit_process(code);
    std::_Exit(code);
  }
  [[noreturn]] void exit_process_now(int code) override {
    real_.exit_process_now(code);
    std::_Exit(code);
  }
  // Both routing steps, first with null and later with the flag, reach real_, which keeps the
  // pointer and sets the flag from its own handler.
  void route_stop_signals(std::atomic<int32_t>* request) override {
    real_.route_stop_signals(request);
  }
  int stop_signal() override { return real_.stop_signal(); }
  // The status 1 after the forwarded call is reached only if real_ returns.
  [[noreturn]] void end_by_signal(int signal_number) override {
    real_.end_by_signal(signal_number);
    std::_Exit(1);
  }
  void route_display_loss(std::atomic<int32_t>* lost) override {
    real_.route_display_loss(lost);
  }

  // Floating-point setup is forwarded like every other call.
  void set_extended_precision() override { real_.set_extended_precision(); }
  void install_fpe_handler(void (*handler)(int)) override {
    real_.install_fpe_handler(handler);
  }

 protected:
  // The backend that receives every forwarded call; subclasses use it to reach the original
  // behaviour from their overrides, and it must outlive this object.
  services& real_;
};

}  // namespace platform
