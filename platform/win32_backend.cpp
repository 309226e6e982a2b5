// win32_backend: files, mutexes, threads, clocks, directories, the process, message boxes
// and key state, each through the Windows call of the same job.
#include "platform/win32_backend.h"

#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <mmsystem.h>
#include <process.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/name_encoding.h"
#include "platform/x87.h"

namespace platform {

namespace {

// Never destroyed: exit runs static destructors while other threads may still be sleeping
// or showing a box through the backend.
win32_backend& the_win32() {
  static win32_backend* const backend = new win32_backend;
  return *backend;
}

constexpr auto kExitHandlersLimit = std::chrono::seconds(5);
// A console's close, log-off or shut-down event ends the process once its handler returns;
// the handler waits this long for the orderly exit it asked for.
constexpr DWORD kConsoleCloseWaitMs = 5000;

HANDLE to_handle(file_handle h) { return reinterpret_cast<HANDLE>(h); }

// The flag the stop signals set; null while a stop ends the process at once.
std::atomic<std::atomic<int32_t>*> g_stop_request{nullptr};
constexpr int kEarlyStopStatus = 0;

// The first stop routed to the flag, as a signal number; 0: none yet.
std::atomic<int> g_stop_signal{0};
// What a console program that Ctrl+C ended exits with.
constexpr unsigned kControlCExit = 0xC000013A;

void note_stop(int signal_number) {
  int none = 0;
  g_stop_signal.compare_exchange_strong(none, signal_number);
}

void on_stop_signal(int signal_number) {
  std::atomic<int32_t>* request = g_stop_request.load();
  if (request == nullptr) _exit(kEarlyStopStatus);
  note_stop(signal_number);
  request->fetch_or(1);
  std::signal(signal_number, on_stop_signal);  // the C runtime resets it to the default
}

BOOL WINAPI on_console_event(DWORD event) {
  std::atomic<int32_t>* request = g_stop_request.load();
  if (request == nullptr) _exit(kEarlyStopStatus);
  note_stop(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
  request->fetch_or(1);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(kConsoleCloseWaitMs);
  }
  return TRUE;
}

struct thread_start {
  void (*proc)(void*);
  void* arg;
};

void __cdecl thread_entry(void* raw) {
  thread_start start = *static_cast<thread_start*>(raw);
  delete static_cast<thread_start*>(raw);
  // Normal priority, set by the thread itself: the handle _beginthread returns is closed
  // when a short thread ends, so the creator may not use it.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  start.proc(start.arg);
}

// ---- Names: the W calls take UTF-16; names come in as bytes and go out as UTF-8.

std::wstring utf16_of(std::string_view bytes, UINT code_page) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, out.data(), n);
  return out;
}

std::string utf8_of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::string ansi_to_utf8(std::string_view bytes) { return utf8_of(utf16_of(bytes, CP_ACP)); }

// A name's bytes as the W calls take them: each component that is valid UTF-8 read as UTF-8,
// any other in the ANSI code page, as CreateFileA would have read the whole name. The name is
// cut at every '\' and '/' byte before anything is read, so under an ANSI code page of
// two-byte characters a second byte of 0x5C separates too.
std::wstring wide_name(const char* name) {
  return utf16_of(name_as_utf8(name, ansi_to_utf8), CP_UTF8);
}

// The name CreateFileW is given for `name`: `name` itself while its full path is shorter than
// MAX_PATH, so that a short name fares exactly as it always did; else "\\?\" and that full
// path ("\\?\UNC\server\share\..." for "\\server\share\..."), which the system takes
// at any length. The full path is GetFullPathNameW's: separators made backslashes, "." and ".."
// applied, trailing dots and spaces dropped from the last part, as the system does to a name
// without the prefix. A name already in the "\\?\" or "\\.\" form stays as given.
std::wstring long_name_prefixed(const std::wstring& name) {
  if (name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\")) return name;
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed <= MAX_PATH) return name;  // `needed` counts the terminating null
  std::wstring full(needed, L'\0');
  const DWORD n = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
  if (n < MAX_PATH || n >= needed) return name;
  full.resize(n);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

services& native_services() { return the_win32(); }

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

uint64_t physical_memory_bytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

const char* drive_letters_help() {
  return "Drive letters are this machine's own drives: D: is the D drive.\n";
}

namespace {

// Whether `stream` has a handle of its own: not when the parent closed it, nor in a program
// of the window subsystem that was given none (the C runtime then reports -2).
bool has_handle(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return false;
  const intptr_t h = _get_osfhandle(fd);
  return h != -1 && h != -2 && h != 0;
}

struct standard_stream {
  std::FILE* stream;
  int fd;
  const char* mode;
  int flags;            // the same mode for _open
  const char* console;  // the stream's end of a console
};

// Opens `s` on the file or device `name`.
bool reopen(const standard_stream& s, const char* name) {
  if (std::freopen(name, s.mode, s.stream) != nullptr) return true;
#ifndef _UCRT
  // Wine's C runtime reopens no stream that started without a descriptor: the descriptor is
  // opened in its place, then given to the stream.
  const int opened = _open(name, s.flags);
  if (opened < 0) return false;
  const bool placed = opened == s.fd || _dup2(opened, s.fd) == 0;
  if (opened != s.fd) _close(opened);
  if (placed) s.stream->_file = s.fd;
  return placed;
#else
  return false;
#endif
}

}  // namespace

void open_standard_streams() {
  const standard_stream standard[] = {
      {stdin, 0, "rb", _O_RDONLY | _O_BINARY, "CONIN$"},
      {stdout, 1, "w", _O_WRONLY, "CONOUT$"},
      {stderr, 2, "w", _O_WRONLY, "CONOUT$"},
  };
  bool any_missing = false;
  for (const auto& s : standard) any_missing = any_missing || !has_handle(s.stream);
  if (!any_missing) return;
  // A program of the window subsystem started from a console (cmd.exe, PowerShell) is given
  // none: it attaches to its parent's, so that its help, version, batch rows and messages
  // appear there and Ctrl+C reaches it. Started from the desktop, the parent has none and no
  // console opens. (Access denied: attached already, as Wine attaches such a program.)
  const bool console =
      AttachConsole(ATTACH_PARENT_PROCESS) != FALSE || GetLastError() == ERROR_ACCESS_DENIED;
  for (const auto& s : standard) {
    if (has_handle(s.stream)) continue;  // a pipe or a file the parent gave stays
    // Without a console the stream is opened on NUL, so that the C runtime gives its number
    // to no file. Should even NUL fail to open, the stream stays as it was.
    if (console && reopen(s, s.console)) continue;
    static_cast<void>(reopen(s, "NUL"));
  }
}

win32_backend::win32_backend() { timeBeginPeriod(1); }

file_handle win32_backend::create_file(const char* name, uint32_t access, uint32_t share,
                                       uint32_t disposition) {
  HANDLE h = CreateFileW(long_name_prefixed(wide_name(name)).c_str(), access, share, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<file_handle>(h);
}

bool win32_backend::read_file(file_handle h, void* buffer, uint32_t count, uint32_t* done) {
  DWORD got = 0;
  const BOOL ok = ReadFile(to_handle(h), buffer, count, &got, nullptr);
  *done = got;
  return ok != FALSE;
}

bool win32_backend::write_file(file_handle h, const void* buffer, uint32_t count,
                               uint32_t* done) {
  DWORD put = 0;
  const BOOL ok = WriteFile(to_handle(h), buffer, count, &put, nullptr);
  *done = put;
  return ok != FALSE;
}

bool win32_backend::set_file_pointer(file_handle h, int64_t position) {
  LONG high = static_cast<LONG>(position >> 32);
  const DWORD low = SetFilePointer(to_handle(h), static_cast<LONG>(position & 0xFFFFFFFF), &high,
                                   FILE_BEGIN);
  // INVALID_SET_FILE_POINTER is also a valid low half: the error number tells.
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

bool win32_backend::get_file_size(file_handle h, uint64_t* size) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(to_handle(h), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  *size = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

bool win32_backend::close_handle(file_handle h) { return CloseHandle(to_handle(h)) != FALSE; }

namespace {

// 100-nanosecond intervals since 1601 to nanoseconds since 1970.
int64_t nanoseconds_since_1970(int64_t intervals_since_1601) {
  constexpr int64_t kIntervals1601To1970 = 116444736000000000;
  return (intervals_since_1601 - kIntervals1601To1970) * 100;
}

int64_t file_time_ns(const FILETIME& t) {
  return nanoseconds_since_1970((static_cast<int64_t>(t.dwHighDateTime) << 32) |
                                t.dwLowDateTime);
}

}  // namespace

bool win32_backend::get_file_stamp(file_handle h, file_stamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(to_handle(h), &info)) return false;
  stamp->volume = info.dwVolumeSerialNumber;
  stamp->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp->disk_file = GetFileType(to_handle(h)) == FILE_TYPE_DISK &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return true;
}

uint32_t win32_backend::last_error() { return GetLastError(); }

void win32_backend::set_last_error(uint32_t error) { SetLastError(error); }

mutex_handle win32_backend::create_mutex() { return CreateMutexA(nullptr, FALSE, nullptr); }

void win32_backend::wait_mutex(mutex_handle m) {
  if (m) WaitForSingleObject(static_cast<HANDLE>(m), INFINITE);
}

void win32_backend::release_mutex(mutex_handle m) {
  if (m) ReleaseMutex(static_cast<HANDLE>(m));
}

void win32_backend::destroy_mutex(mutex_handle m) {
  if (m) CloseHandle(static_cast<HANDLE>(m));
}

bool win32_backend::begin_thread(void (*proc)(void*), void* arg) {
  auto* start = new (std::nothrow) thread_start{proc, arg};
  if (!start) return false;
  if (_beginthread(thread_entry, 0, start) == static_cast<uintptr_t>(-1)) {
    delete start;
    return false;
  }
  return true;
}

void win32_backend::sleep_ms(uint32_t ms) { Sleep(ms); }

int64_t win32_backend::clock_ms() {
  // The C runtime's clock counts wall time since the process started, 1000 ticks a second.
  return static_cast<int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

int64_t win32_backend::time64() { return _time64(nullptr); }

int64_t win32_backend::wall_clock_ns() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return file_time_ns(now);
}

bool win32_backend::local_time(int64_t t, std::tm* out) {
  const __time64_t value = t;
  return _localtime64_s(out, &value) == 0;
}

std::string win32_backend::module_file_name() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return utf8_of(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);  // cut short: the path is longer than the buffer
  }
}

std::string win32_backend::current_directory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::vector<wchar_t> buffer(needed);
  const DWORD n = GetCurrentDirectoryW(needed, buffer.data());
  if (n == 0 || n >= needed) return {};
  return utf8_of(std::wstring_view(buffer.data(), n));
}

bool win32_backend::change_directory(const char* path) {
  return _wchdir(wide_name(path).c_str()) == 0;
}

// The real paths this backend gives out are UTF-8, which the name rule reads as it stands.
bool win32_backend::change_real_directory(const char* path) { return change_directory(path); }

void win32_backend::exit_process(int code) {
  // A library's exit handler may wait for a thread that will never run again; the process
  // must end all the same.
  std::thread([code] {
    std::this_thread::sleep_for(kExitHandlersLimit);
    std::fflush(nullptr);
    _exit(code);
  }).detach();
  std::exit(code);
}

void win32_backend::exit_process_now(int code) {
  std::fflush(nullptr);
  _exit(code);
}

void win32_backend::route_stop_signals(std::atomic<int32_t>* request) {
  g_stop_request.store(request);
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

int win32_backend::stop_signal() { return g_stop_signal.load(); }

void win32_backend::end_by_signal(int) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), kControlCExit);
  _exit(static_cast<int>(kControlCExit));
}

// No display server can go away under a Windows program.
void win32_backend::route_display_loss(std::atomic<int32_t>*) {}

void win32_backend::set_extended_precision() {
  // _controlfp cannot change the precision control on 64-bit Windows; the x87 unit the
  // long double arithmetic runs on still has it, so it is set there directly.
  x87_set_extended_precision();
}

void win32_backend::install_fpe_handler(void (*handler)(int)) { std::signal(SIGFPE, handler); }

}  // namespace platform
