// Test helpers for real processes: a started child with an environment of the test's
// choosing, and a private X server (optionally with a window manager) that a test may kill.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xytest {

// Environment changes for a child: each pair sets NAME to VALUE; a null VALUE removes NAME.
using env_changes = std::vector<std::pair<std::string, const char*>>;

// How a child starts, beside its arguments and environment.
// Name the fields (`{.stderr_file = path}`); each defaults to empty.
struct child_options {
  std::string stderr_file{};           // standard error goes here when not empty
  std::string stdout_file{};           // standard output goes here when not empty
  std::string stdin_file{};            // standard input comes from here when not empty
  std::vector<int> blocked_signals{};  // blocked in the child until the program unblocks them
  std::vector<int> closed_descriptors{};  // closed in the child (after the files above)
};

// A started child process; killed with SIGKILL and reaped when destroyed before it ended.
class child_process {
 public:
  // Starts argv[0] with the test's environment changed by `env`.
  explicit child_process(std::vector<std::string> argv, const env_changes& env = {},
                         const child_options& options = {});
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether it has ended (reaped now if it just did).
  bool ended();
  // The wait status once it has ended within `limit`; nothing when it has not.
  std::optional<int> wait_for_end(std::chrono::steady_clock::duration limit);
  // The exit status, or -1 while running or when a signal ended it.
  int exit_status() const;
  // "status N", "signal N (name)" or "running": for failure messages.
  std::string describe() const;
  // Sends `signal_number`; false when the child is gone.
  bool signal(int signal_number) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Whether process `pid` now catches SIGINT, SIGTERM and SIGHUP (its start-up routed them).
bool catches_stop_signals(pid_t pid);

// A private Xvfb of the test's own, on a display number the server picks (-displayfd), so
// that a test may kill it or run a window manager on it without disturbing other tests.
class private_display {
 public:
  // `screen` as Xvfb's -screen 0 argument.
  explicit private_display(const std::string& screen = "1280x1024x24");
  ~private_display();  // ends the window manager and the server
  private_display(const private_display&) = delete;
  private_display& operator=(const private_display&) = delete;

  bool ok() const { return server_.has_value() && !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  pid_t server_pid() const { return server_.has_value() ? server_->pid() : -1; }
  // Kills the server at once (SIGKILL) and reaps it.
  void kill_server();
  // Starts openbox on the display and waits until it manages the screen; false when it
  // cannot be started or never takes over.
  bool start_window_manager();

 private:
  std::optional<child_process> server_;
  std::optional<child_process> manager_;
  std::string name_;
};

}  // namespace xytest
