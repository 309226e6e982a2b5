// The real machine behind platform::services on Windows: the Windows services themselves.
// Names go to the wide-character calls, each component read as UTF-8 when its bytes are valid
// UTF-8 and in the ANSI code page otherwise (name_as_utf8, the Linux build's rule); a name
// whose full path reaches MAX_PATH goes with the "\\?\" prefix. Paths given out (the
// program's, the current directory) are UTF-8. Every result and error number is Windows' own.
#pragma once

#include "platform/platform.h"

namespace platform {

class win32_backend final : public services {
 public:
  // Asks for 1 ms timer resolution, so that sleep_ms(1) sleeps about a millisecond.
  win32_backend();

  file_handle create_file(const char* name, uint32_t access, uint32_t share,
                          uint32_t disposition) override;
  bool read_file(file_handle h, void* buffer, uint32_t count, uint32_t* done) override;
  bool write_file(file_handle h, const void* buffer, uint32_t count, uint32_t* done) override;
  bool set_file_pointer(file_handle h, int64_t position) override;
  bool get_file_size(file_handle h, uint64_t* size) override;
  bool close_handle(file_handle h) override;
  bool get_file_stamp(file_handle h, file_stamp* stamp) override;
  uint32_t last_error() override;
  void set_last_error(uint32_t error) override;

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
  void set_extended_precision() override;
  void install_fpe_handler(void (*handler)(int)) override;
};

}  // namespace platform
