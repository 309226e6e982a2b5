// A terminal for the tests: one pane of a private tmux server (its socket in the test's own
// folder) running a command through a wrapper that records the terminal's modes before and
// after it and its exit status; typing with send-keys, reading with capture-pane.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace xytest {

class tmux_pane {
 public:
  // Starts the server with one session of `cols` x `rows` whose pane runs `command` (shell
  // words) under the wrapper, with `env` ("NAME=value" each) set in the pane.
  tmux_pane(const temp_dir& folder, const std::string& command,
            const std::vector<std::string>& env, int cols = 80, int rows = 25)
      : folder_(folder), socket_(folder.at("tmux.socket")) {
    folder.write("tmux.conf",
                 "set -g default-terminal xterm-256color\n"
                 "set -g remain-on-exit on\n"
                 "set -g history-limit 0\n");
    // Ctrl+C reaches the whole foreground group: the wrapper outlives it to record the end.
    folder.write("wrapper.sh",
                 "trap : INT\nstty -a > '" + folder.at("modes-before") + "'\n" + command +
                     "\necho $? > '" + folder.at("status.tmp") + "'\n" +
                     "stty -a > '" + folder.at("modes-after") + "'\n" + "mv '" +
                     folder.at("status.tmp") + "' '" + folder.at("status") + "'\n");
    std::string start = "new-session -d -x " + std::to_string(cols) + " -y " +
                        std::to_string(rows);
    for (const std::string& e : env) start += " -e " + quoted(e);
    start += " " + quoted("sh " + quoted(folder.at("wrapper.sh")));
    started_ = tmux("-f " + quoted(folder.at("tmux.conf")) + " " + start, nullptr);
  }
  ~tmux_pane() { tmux("kill-server", nullptr); }
  tmux_pane(const tmux_pane&) = delete;
  tmux_pane& operator=(const tmux_pane&) = delete;

  bool started() const { return started_; }

  // The pane's rows as shown now, trailing blanks cut; with `escapes`, with the escape
  // sequences of their colours and attributes.
  std::vector<std::string> rows(bool escapes = false) const {
    std::string out;
    tmux(std::string("capture-pane -p") + (escapes ? " -e" : ""), &out);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(start, end - start);
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }
  // The whole pane as text, for failure messages.
  std::string text() const {
    std::string all;
    for (const std::string& line : rows()) all += line + "\n";
    return all;
  }
  // Row `row` (1-based), or empty.
  std::string row(int number) const {
    const std::vector<std::string> all = rows();
    return number >= 1 && number <= static_cast<int>(all.size()) ? all[number - 1] : "";
  }

  // Types `text` as it stands; `key` by tmux's key name (Enter, C-c, ...).
  bool type(const std::string& text) const {
    return tmux("send-keys -l " + quoted(text), nullptr);
  }
  bool press(const std::string& key) const { return tmux("send-keys " + key, nullptr); }
  bool resize(int cols, int rows) const {
    return tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows),
                nullptr);
  }

  // Waits until `condition` holds for the pane's rows.
  bool wait_for_rows(
      const std::function<bool(const std::vector<std::string>&)>& condition) const {
    return wait_for([&] { return condition(rows()); }, kGenerousWait,
                    std::chrono::milliseconds(50));
  }
  bool wait_for_row(int number, const std::string& text) const {
    return wait_for_rows([&](const std::vector<std::string>& r) {
      return number <= static_cast<int>(r.size()) && r[number - 1] == text;
    });
  }
  bool shows(const std::string& text) const { return text_has(rows(), text); }
  static bool text_has(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& r : rows) {
      if (r.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The command's exit status once the wrapper has recorded it, or -1 when it did not
  // within the generous limit.
  int wait_for_status() const {
    if (!wait_for([&] { return folder_.read("status").has_value(); }, kGenerousWait,
                  std::chrono::milliseconds(50))) {
      return -1;
    }
    return std::stoi(*folder_.read("status"));
  }
  // Kills the tmux server outright (SIGKILL), as when it crashes or its session is torn
  // down: the pane's terminal hangs up, and only the session's leader (the wrapper) is sent
  // SIGHUP by the system.
  bool kill_server_outright() const {
    std::string pid;
    if (!tmux("display-message -p '#{pid}'", &pid) || pid.empty()) return false;
    return kill(static_cast<pid_t>(std::stol(pid)), SIGKILL) == 0;
  }

  // `stty -a` as the wrapper saw it before and after the command.
  std::string modes_before() const { return folder_.read("modes-before").value_or("none"); }
  std::string modes_after() const { return folder_.read("modes-after").value_or("none"); }

 private:
  static std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  // Runs tmux on the private socket; its standard output into `out` when given.
  bool tmux(const std::string& arguments, std::string* out) const {
    const std::string command =
        "env -u TMUX tmux -S " + quoted(socket_) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string got;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) got.append(buffer, n);
    const int status = pclose(pipe);
    if (out != nullptr) *out = got;
    return status == 0;
  }

  const temp_dir& folder_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace xytest
