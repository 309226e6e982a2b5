// Children started with posix_spawn, and the private X server with its window manager.
#include "tests/support/child_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

// The test process's own environment, read by environment_with as the base every child's
// environment starts from.
extern char** environ;

namespace xytest {

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPollStep = 5ms;
constexpr auto kServerStartLimit = 30s;  // a loaded two-core machine
constexpr auto kManagerStartLimit = 30s;
constexpr auto kEndLimit = 10s;

// The test's environment with `changes` applied, as NAME=VALUE strings.
std::vector<std::string> environment_with(const env_changes& changes) {
  // A map keeps one value per name and yields the entries sorted by name, so a change replaces an
  // inherited value instead of adding a second NAME= entry.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    // Entries without '=' are dropped; only the first '=' splits, so "A=b=c" keeps the value
    // "b=c".
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Changes apply in order, so for a name given twice the last pair wins; removing a name that is
  // absent does nothing.
  for (const auto& [name, value] : changes) {
    if (value == nullptr) {
      vars.erase(name);
    } else {
      vars[name] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The pointers point into `strings`, which must stay alive and unchanged until posix_spawn has
// used them; the trailing null ends the array as posix_spawn requires.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> raw;
  for (std::string& s : strings) raw.push_back(s.data());
  raw.push_back(nullptr);
  return raw;
}

}  // namespace

child_process::child_process(std::vector<std::string> argv, const env_changes& env,
                             const child_options& options) {
  std::vector<std::string> environment = environment_with(env);
  std::vector<char*> raw_argv = pointers_to(argv);
  std::vector<char*> raw_env = pointers_to(environment);

  // The file actions run in the child in the order added: the three redirections first, then the
  // closes.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.stderr_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderr_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!options.stdin_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdin_file.c_str(),
                                     O_RDONLY, 0);
  }
  if (!options.stdout_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdout_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  for (int fd : options.closed_descriptors) posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : options.blocked_signals) sigaddset(&mask, s);
  // With POSIX_SPAWN_SETSIGMASK the child's mask is exactly `mask`, so an empty blocked_signals
  // list starts it with no signal blocked, whatever the spawning thread blocks.
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  // posix_spawn takes argv[0] as a path and does not search PATH; on failure pid_ becomes -1, so
  // started() is false and no member signals or reaps anything.
  if (posix_spawn(&pid_, raw_argv[0], &actions, &attributes, raw_argv.data(), raw_env.data()) != 0) {
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

child_process::~child_process() {
  // Only a child not yet reaped is killed: once ended() has reaped it, its pid may belong to
  // another process.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool child_process::ended() {
  int status = 0;
  // status_ is set at most once, and after that waitpid is not called again; WNOHANG makes waitpid
  // return 0 while the child still runs.
  if (!status_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return status_.has_value();
}

std::optional<int> child_process::wait_for_end(clock_type::duration limit) {
  const auto until = clock_type::now() + limit;
  while (!ended() && clock_type::now() < until) std::this_thread::sleep_for(kPollStep);
  return status_;
}

int child_process::exit_status() const {
  // A normal exit(3) gives 3; a child ended by SIGKILL gives -1, like a running one.
  return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

std::string child_process::describe() const {
  if (!status_) return "running";
  if (WIFEXITED(*status_)) return "status " + std::to_string(WEXITSTATUS(*status_));
  // Any status that is not a normal exit is taken as a signal's.
  const int s = WTERMSIG(*status_);
  return "signal " + std::to_string(s) + " (" + strsignal(s) + ")";
}

bool child_process::signal(int signal_number) const {
  // A reaped child is not signalled, because its pid may have been reused.
  return pid_ > 0 && !status_ && kill(pid_, signal_number) == 0;
}

bool catches_stop_signals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    // SigCgt is a hexadecimal mask in which bit N-1 stands for signal N; with SIGHUP 1, SIGINT 2
    // and SIGTERM 15 on Linux, wanted is 0x4003.
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    const unsigned long long wanted =
        (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
    return (caught & wanted) == wanted;
  }
  return false;
}

private_display::private_display(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // The server writes its display number to descriptor 3 once it accepts connections.
  const std::string fd_text = std::to_string(fds[1]);
  server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", fd_text, "-screen", "0",
                                           screen, "-noreset", "-nolisten", "tcp"});
  // The parent closes its own write end, so once the server's copy is closed, as when the server
  // dies, read returns 0 and the loop below ends instead of waiting out the limit.
  close(fds[1]);
  if (!server_->started()) {
    close(fds[0]);
    server_.reset();
    return;
  }
  std::string number;
  const auto until = clock_type::now() + kServerStartLimit;
  while (clock_type::now() < until) {
    pollfd p{fds[0], POLLIN, 0};
    // poll waits at most 100 ms at a time, so the start limit is checked between waits.
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    // End of file or an error stops the reading with whatever digits have come so far.
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  // An empty number leaves name_ empty, so ok() is false; "1\n" gives ":1".
  if (!number.empty()) name_ = ":" + number;
}

private_display::~private_display() {
  // The window manager is ended first, while the display it runs on still exists.
  if (manager_) {
    manager_->signal(SIGTERM);
    manager_->wait_for_end(kEndLimit);
  }
  // Resetting reaps the manager, with SIGKILL if SIGTERM did not end it within the limit; the
  // server child gets the same when the members are destroyed.
  manager_.reset();
  if (server_) {
    server_->signal(SIGTERM);
    server_->wait_for_end(kEndLimit);
  }
}

void private_display::kill_server() {
  if (!server_) return;
  server_->signal(SIGKILL);
  server_->wait_for_end(kEndLimit);
}

bool private_display::start_window_manager() {
  if (!ok()) return false;
  // DISPLAY points openbox at this server; name_ outlives the spawn that reads the pointer.
  manager_.emplace(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                   env_changes{{"DISPLAY", name_.c_str()}});
  if (!manager_->started()) return false;
  Display* dpy = XOpenDisplay(name_.c_str());
  if (dpy == nullptr) return false;
  // A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window.
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  bool managing = false;
  const auto until = clock_type::now() + kManagerStartLimit;
  // The loop also stops when openbox exits, which makes the result false.
  while (!managing && clock_type::now() < until && !manager_->ended()) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for one item of type window; the property holds one once the manager has taken over the
    // screen.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success) {
      managing = type == XA_WINDOW && count == 1;
    }
    // Whatever XGetWindowProperty returned is freed on every pass, found or not.
    if (data) XFree(data);
    if (!managing) std::this_thread::sleep_for(20ms);
  }
  XCloseDisplay(dpy);
  return managing;
}

}  // namespace xytest
