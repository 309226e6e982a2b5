// posix_backend: mutexes, threads, clocks, directories, process exit and signals, and the x87
// control word. Files live in posix_files.cpp.
#include "platform/posix_backend.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/x11_connection.h"
#include "platform/x87.h"

namespace platform {

namespace {

// Never destroyed: exit runs static destructors while other threads may still be sleeping
// or showing a box through the backend.
posix_backend& the_posix() {
  static posix_backend* const backend = new posix_backend;
  return *backend;
}

constexpr auto kExitHandlersLimit = std::chrono::seconds(5);

const auto g_process_start = std::chrono::steady_clock::now();

// The flag the stop signals set; null while a stop ends the process at once.
std::atomic<std::atomic<int32_t>*> g_stop_request{nullptr};
constexpr int kEarlyStopStatus = 0;
static_assert(std::atomic<std::atomic<int32_t>*>::is_always_lock_free &&
                  std::atomic<int32_t>::is_always_lock_free,
              "the stop-signal handler may only touch lock-free atomics");

// The first stop signal routed to the flag; 0: none yet.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler notes it");

// Async-signal-safe: lock-free atomic operations, or _exit.
void on_stop_signal(int signal_number) {
  if (std::atomic<int32_t>* request = g_stop_request.load()) {
    int none = 0;
    g_stop_signal.compare_exchange_strong(none, signal_number);
    request->fetch_or(1);
  } else {
    _exit(kEarlyStopStatus);
  }
}

struct thread_start {
  void (*proc)(void*);
  void* arg;
};

void* thread_entry(void* raw) {
  thread_start start = *static_cast<thread_start*>(raw);
  delete static_cast<thread_start*>(raw);
  start.proc(start.arg);
  return nullptr;
}

}  // namespace

posix_backend::posix_backend() { std::signal(SIGPIPE, SIG_IGN); }

services& native_services() { return the_posix(); }

bool is_path_separator(char c) { return c == '/'; }

uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

const char* drive_letters_help() {
  return "Drive letters: D: stands for the folder that ~/.config/xyraster/drives/d links to\n"
         "(under $XDG_CONFIG_HOME when set), e.g.\n"
         "  mkdir -p ~/.config/xyraster/drives && ln -s /mnt/data ~/.config/xyraster/drives/d\n"
         "Without a link C: is your home folder and Z: is /.\n";
}

void open_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as the ones below it are open by now.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) close(opened);
  }
}

mutex_handle posix_backend::create_mutex() {
  auto* m = new (std::nothrow) pthread_mutex_t;
  if (!m) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  return m;
}

void posix_backend::wait_mutex(mutex_handle m) {
  if (m) pthread_mutex_lock(static_cast<pthread_mutex_t*>(m));
}

void posix_backend::release_mutex(mutex_handle m) {
  if (m) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m));
}

void posix_backend::destroy_mutex(mutex_handle m) {
  if (!m) return;
  auto* mutex = static_cast<pthread_mutex_t*>(m);
  pthread_mutex_destroy(mutex);
  delete mutex;
}

bool posix_backend::begin_thread(void (*proc)(void*), void* arg) {
  auto* start = new (std::nothrow) thread_start{proc, arg};
  if (!start) return false;
  pthread_t id;
  if (pthread_create(&id, nullptr, thread_entry, start) != 0) {
    delete start;
    return false;
  }
  pthread_detach(id);
  return true;
}

void posix_backend::sleep_ms(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t posix_backend::clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - g_process_start)
      .count();
}

int64_t posix_backend::time64() {
  std::time_t t = std::time(nullptr);
  return t == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

int64_t posix_backend::wall_clock_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool posix_backend::local_time(int64_t t, std::tm* out) {
  std::time_t value = static_cast<std::time_t>(t);
  return localtime_r(&value, out) != nullptr;
}

std::string posix_backend::module_file_name() {
  std::vector<char> buffer(65536);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string posix_backend::current_directory() {
  std::vector<char> buffer(65536);
  if (!getcwd(buffer.data(), buffer.size())) return {};
  return std::string(buffer.data());
}

void posix_backend::exit_process(int code) {
  // A library's exit handler may wait for a lock that a parked thread holds (one parked
  // inside a connection whose server has gone); the process must end all the same.
  std::thread([code] {
    std::this_thread::sleep_for(kExitHandlersLimit);
    _exit(code);
  }).detach();
  std::exit(code);
}

void posix_backend::exit_process_now(int code) {
  std::fflush(nullptr);
  _exit(code);
}

void posix_backend::route_display_loss(std::atomic<int32_t>* lost) {
  x11_route_display_loss(lost);
}

void posix_backend::route_stop_signals(std::atomic<int32_t>* request) {
  g_stop_request.store(request);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // interrupted calls carry on; the flag is polled
  sigset_t routed;
  sigemptyset(&routed);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
    sigaddset(&routed, signal_number);
  }
  // A launcher may have started the process with them blocked: one sent meanwhile is
  // pending and arrives now, at the handler.
  pthread_sigmask(SIG_UNBLOCK, &routed, nullptr);
}

int posix_backend::stop_signal() { return g_stop_signal.load(); }

void posix_backend::end_by_signal(int signal_number) {
  std::fflush(nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // the shell's reading of the same end, should the signal not end it
}

void posix_backend::set_extended_precision() { x87_set_extended_precision(); }

void posix_backend::install_fpe_handler(void (*handler)(int)) { std::signal(SIGFPE, handler); }

}  // namespace platform
