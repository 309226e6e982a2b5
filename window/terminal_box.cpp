// terminal_box: the message box as a prompt on the terminal, for runs without a display.
#include "window/terminal_box.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace window {

namespace {

// Serialises whole prompts so that two threads never interleave their questions and answers.
std::mutex g_terminal_lock;

// Longest answer kept; the rest of a longer line is read and dropped.
constexpr size_t kMaxAnswer = 64;

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a prompt that cannot be written is still answered from input
    done += static_cast<size_t>(n);
  }
}

// Reads one line (without its '\n' and a trailing '\r') into `line`. False at the end of
// input with nothing read, or on a read error; a last line without '\n' still counts.
bool read_line(int fd, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any && n == 0;
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxAnswer) line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string trimmed_lower(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  std::string out;
  for (size_t i = b; i < e; ++i)
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))));
  return out;
}

}  // namespace

int terminal_message_box(const char* text, const char* caption, uint32_t style, int in_fd,
                         int out_fd) {
  std::lock_guard<std::mutex> hold(g_terminal_lock);
  const bool yes_no = (style & 0xF) == platform::kMbYesNo;
  write_all(out_fd, std::string(caption ? caption : "") + "\n" + (text ? text : "") + "\n");

  std::string line;
  for (;;) {
    write_all(out_fd, yes_no ? "[y/n] " : "[press Enter] ");
    if (!read_line(in_fd, line)) {
      write_all(out_fd, "\n");
      return 0;
    }
    if (!yes_no) return platform::kIdOk;
    std::string answer = trimmed_lower(line);
    if (answer == "y" || answer == "yes") return platform::kIdYes;
    if (answer == "n" || answer == "no") return platform::kIdNo;
  }
}

}  // namespace window
