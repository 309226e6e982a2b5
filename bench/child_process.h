// Child processes for the benchmarks that time whole programs: one started with its streams,
// working folder and environment chosen, timed in CPU (from wait4) and wall-clock seconds;
// and processes that keep cores busy while another runs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// What to start, and where its standard streams go.
struct command {
  std::vector<std::string> argv = {};  // argv[0] is the program's path; PATH is not searched
  std::string input = "/dev/null";
  std::string output = "/dev/null";
  std::string errors = "/dev/null";
  std::string directory = {};  // its working folder; empty: the benchmark's
  std::optional<std::vector<std::string>> environment = {};  // NAME=value; none: the benchmark's
};

struct run_result {
  bool started = false;  // false: the program could not be started at all
  int status = 0;        // as wait4 gives it
  double cpu = 0;        // user + system seconds of the child and every child it waited for
  double wall = 0;       // seconds from before the start to after the wait
  bool succeeded() const { return started && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs `c` to its end. wait4's usage of a child includes the children it waited for itself,
// so a shell's time covers the programs it ran.
inline run_result run(command c) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, c.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, c.output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, c.errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!c.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, c.directory.c_str());
  std::vector<char*> args;
  for (std::string& a : c.argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> names;
  if (c.environment) {
    for (std::string& e : *c.environment) names.push_back(e.data());
    names.push_back(nullptr);
  }
  run_result r;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(),
                                 c.environment ? names.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return r;
  rusage usage{};
  if (wait4(pid, &r.status, 0, &usage) != pid) return r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.started = true;
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return r;
}

// The benchmark's environment with the variables of `set` given their values and those of
// `unset` left out.
inline std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& unset = {}) {
  const auto named = [](const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
  };
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const auto& [name, value] : set) dropped = dropped || named(entry, name);
    for (const std::string& name : unset) dropped = dropped || named(entry, name);
    if (!dropped) result.push_back(entry);
  }
  for (const auto& [name, value] : set) result.push_back(name + "=" + value);
  return result;
}

// Processes that each spin on a core until this object ends, which kills and reaps them.
// Each also dies with the benchmark's process (PR_SET_PDEATHSIG), so a benchmark that gives
// up with _Exit leaves none behind. Fork only while the benchmark has a single thread.
class busy_cores {
 public:
  explicit busy_cores(int count) {
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);  // the parent ended before the line above
        volatile unsigned long spins = 0;
        for (;;) spins = spins + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~busy_cores() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  busy_cores(const busy_cores&) = delete;
  busy_cores& operator=(const busy_cores&) = delete;
  int running() const { return static_cast<int>(pids_.size()); }

 private:
  std::vector<pid_t> pids_;
};

}  // namespace bench
