// The one interface between the runtime and the operating system: files, mutexes, threads,
// clocks, directories, process exit, message boxes, key state and the floating-point unit.
//
// The runtime was designed against a Windows-style service set: files are opened by
// Windows-style names ("D:\Data\List.CSV"), failures come back as Windows error numbers
// through last_error(), and message boxes answer with IDOK / IDYES / IDNO. Every backend
// reproduces those results; the runtime calls nothing else.
//
// Backends: the machine's own, chosen by the build (posix_backend: POSIX files, pthreads, an
// X11 dialog; win32_backend: the Windows services themselves), and scripted_backend (tests:
// records calls, injects failures, answers message boxes by script).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Windows error numbers that backends report through last_error().
enum : uint32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidDrive = 15,
  kErrorWriteProtect = 19,
  kErrorNotReady = 21,
  kErrorWriteFault = 29,
  kErrorReadFault = 30,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorInvalidName = 123,
  kErrorNegativeSeek = 131,
  kErrorAlreadyExists = 183,
  kErrorNoData = 232,  // a write to a pipe whose reader has gone
};

// create_file: desired access, sharing and creation disposition.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kFileShareRead = 0x1;
constexpr uint32_t kFileShareWrite = 0x2;
enum creation_disposition : uint32_t {
  kCreateNew = 1,
  kCreateAlways = 2,
  kOpenExisting = 3,
  kOpenAlways = 4,
  kTruncateExisting = 5,
};

// message_box: styles and answers.
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbSystemModal = 0x1000;
constexpr int kIdOk = 1;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// key_state: virtual keys. Bit 0 of the answer is the toggle (lock keys), bit 15 "held now".
constexpr int kVkCapital = 0x14;
constexpr int kVkNumLock = 0x90;
constexpr int kVkScroll = 0x91;
constexpr int kVkLShift = 0xA0;
constexpr int kVkRShift = 0xA1;
constexpr int kVkLControl = 0xA2;
constexpr int kVkRControl = 0xA3;
constexpr int kVkLMenu = 0xA4;
constexpr int kVkRMenu = 0xA5;

using file_handle = std::intptr_t;
constexpr file_handle kInvalidHandle = -1;
// What an open found about its file: which file it is (two names that reach one file give the
// same volume and index), its size, and whether it is a file on a disk.
struct file_stamp {
  uint64_t volume = 0;      // the device or volume that holds the file
  uint64_t index = 0;       // the file's number on it (inode, file index)
  uint64_t size = 0;
  bool disk_file = false;   // a file on a disk, which reads and seeks like one (not a pipe)
};

using mutex_handle = void*;  // null when none could be made
using window_handle = std::uintptr_t;  // 0: no owner

class services {
 public:
  virtual ~services() = default;

  // ---- Files. Names are Windows-style (drive letter, '\' or '/'); see the README for how
  // drive letters map to folders. Every failure sets last_error() to a Windows error number.

  // Opens or creates a file. `access` is a mix of kGenericRead/kGenericWrite, `share` a mix
  // of kFileShareRead/kFileShareWrite (what other handles may do meanwhile), `disposition` a
  // creation_disposition. Returns kInvalidHandle on failure. Opening an existing file with
  // kOpenAlways succeeds and sets last error 183 (informational).
  virtual file_handle create_file(const char* name, uint32_t access, uint32_t share,
                                  uint32_t disposition) = 0;
  // Reads up to `count` bytes at the handle's position and advances it. Reading at or past
  // the end succeeds with *done < count. False (last error set) on failure.
  virtual bool read_file(file_handle h, void* buffer, uint32_t count, uint32_t* done) = 0;
  // Writes `count` bytes at the handle's position and advances it; *done holds the bytes that
  // went out, also on failure (a full disk, for example, after a partial write).
  virtual bool write_file(file_handle h, const void* buffer, uint32_t count,
                          uint32_t* done) = 0;
  // Moves the handle's position to `position` bytes from the start. Past the end is allowed;
  // a negative position fails with kErrorNegativeSeek.
  virtual bool set_file_pointer(file_handle h, int64_t position) = 0;
  // The file's current size, seeing every write at once, on any handle.
  virtual bool get_file_size(file_handle h, uint64_t* size) = 0;
  virtual bool close_handle(file_handle h) = 0;
  // The stamp of the file behind `h` as its open found it (a backend may also take it at
  // the call: callers ask right after the open). False (last error set) on failure.
  virtual bool get_file_stamp(file_handle h, file_stamp* stamp) = 0;
  // The error number of this thread's last failed call.
  virtual uint32_t last_error() = 0;
  virtual void set_last_error(uint32_t error) = 0;

  // ---- Mutexes: unnamed, initially unowned, recursive for the owning thread.
  virtual mutex_handle create_mutex() = 0;
  virtual void wait_mutex(mutex_handle m) = 0;  // waits without a time limit
  virtual void release_mutex(mutex_handle m) = 0;
  // Destroys a mutex that nobody holds or waits for any more; null is ignored.
  virtual void destroy_mutex(mutex_handle m) = 0;

  // ---- Threads, time and the process.
  // Starts `proc(arg)` on a new thread at normal priority. False when no thread could be made.
  virtual bool begin_thread(void (*proc)(void*), void* arg) = 0;
  // Sleeps `ms` milliseconds; 0 gives up the rest of the time slice.
  virtual void sleep_ms(uint32_t ms) = 0;
  // Milliseconds since the process started (the C runtime's clock() at 1000 ticks a second).
  virtual int64_t clock_ms() = 0;
  // Seconds since 1970-01-01 UTC; -1 on failure.
  virtual int64_t time64() = 0;
  // Nanoseconds since 1970-01-01 UTC, from the clock the file systems take file times from.
  virtual int64_t wall_clock_ns() = 0;
  // Local broken-down time of `t`; false on failure.
  virtual bool local_time(int64_t t, std::tm* out) = 0;
  // The full path of the running program, as a real path of this machine.
  virtual std::string module_file_name() = 0;
  // The current directory, as a real path of this machine.
  virtual std::string current_directory() = 0;
  // Changes the current directory; a Windows-style name is mapped like a file name.
  virtual bool change_directory(const char* path) = 0;
  // Changes the current directory to `path`, a real path of this machine used as it stands
  // (no name mapping: every byte but '/' is part of a name). False, last error set, on failure.
  virtual bool change_real_directory(const char* path) = 0;
  // Ends the process with `code`, running the C runtime's exit handlers on the calling
  // thread. Exit handlers that cannot finish (a library's waiting for a thread that will
  // never run again) are given a few seconds; then the process ends without them.
  [[noreturn]] virtual void exit_process(int code) = 0;
  // Ends the process with `code` at once, without the exit handlers (buffered standard
  // streams are flushed): for an end where the libraries' handlers cannot run safely.
  [[noreturn]] virtual void exit_process_now(int code) = 0;
  // From now on the signals that ask a process to end (SIGINT from the terminal, SIGTERM,
  // SIGHUP when the session ends) OR 1 into `*request` and nothing else, instead of ending
  // the process; whoever polls the flag ends the run. With a null `request` they end the
  // process at once with status 0, without the exit handlers: for the first moments of a
  // run, before anything has started that an orderly end would have to finish. Call it
  // first thing, then again with the flag before the threads that poll it start.
  virtual void route_stop_signals(std::atomic<int32_t>* request) = 0;
  // The first stop signal routed to the flag (SIGINT, SIGTERM or SIGHUP; on Windows SIGINT
  // for Ctrl+C and SIGTERM for the console's other ends); 0 while none has come.
  virtual int stop_signal() = 0;
  // Ends the process as `signal_number` ends it when it is not routed, so that the parent
  // sees an interrupted child: buffered standard streams are flushed and no exit handler
  // runs. On Windows, with the status of a console program that Ctrl+C ended
  // (STATUS_CONTROL_C_EXIT).
  [[noreturn]] virtual void end_by_signal(int signal_number) = 0;
  // From now on the loss of the display's server (it was shut down or killed) ORs 1 into
  // `*lost` instead of ending the process; the line saying so goes to standard error once.
  // The thread that noticed it goes on where its code can (its display calls return, doing
  // nothing); the window's thread is parked by the window side. Call once, at start-up.
  virtual void route_display_loss(std::atomic<int32_t>* lost) = 0;

  // ---- Floating point.
  // Sets the x87 precision control to a 64-bit significand.
  virtual void set_extended_precision() = 0;
  // Installs `handler` for floating-point exception signals.
  virtual void install_fpe_handler(void (*handler)(int)) = 0;
};

// The backend in use. Starts as the machine's own backend; tests swap in a scripted one.
services& os();
// Installs `backend` (null restores the machine's own) and returns the previous one.
services* set_os(services* backend);
// The machine's own backend, for backends that forward to the real machine.
services& native_services();

// Whether `c` separates the components of a real path of this machine ('/'; on Windows
// also '\').
bool is_path_separator(char c);
// How drive letters reach folders on this machine, for the program's help text.
const char* drive_letters_help();
// The machine's physical memory in bytes; 0 when it cannot be had.
uint64_t physical_memory_bytes();
// Gives standard input, output and error the null device where the process was started
// with them closed, so that no file the program opens later takes their place (and an error
// message meant for standard error is never written into a data file). On Windows a program
// of the window subsystem started from a console gets none: it attaches to the parent's
// console, and streams without a handle open on it. First thing in main.
void open_standard_streams();

}  // namespace platform
