// The message box without a display: the terminal prompt fed through pipes, and the backend
// choosing it when DISPLAY is unset.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "window/terminal_box.h"
#include "window/window_system.h"

namespace {

using platform::kIdNo;
using platform::kIdOk;
using platform::kIdYes;
using platform::kMbOk;
using platform::kMbSystemModal;
using platform::kMbYesNo;

// A pipe whose write end has `input` and is then closed, so reads reach its end.
int pipe_with(const std::string& input) {
  // Closing the write end once the input is written means a reader gets end of input right after
  // the last byte. On pipe failure -1 is returned.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fds[1]);
  return fds[0];
}

// Reads until read() returns 0 (end of input) or -1. It ends only once every write end of the pipe
// is closed.
std::string drain(int fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// `answer` is what the box returned; `shown` is everything it wrote to its output descriptor.
struct prompt_result {
  int answer;
  std::string shown;
};

prompt_result ask(const std::string& input, uint32_t style) {
  int in = pipe_with(input);
  int out[2];
  // -100 marks a failed setup; it differs from every answer the cases expect, 0 included.
  if (in < 0 || pipe(out) != 0) return {-100, ""};
  int answer = window::terminal_message_box("Line: 7 (in main module)\nFile not found",
                                              "Unhandled Error #53", style, in, out[1]);
  // The write end must be closed before draining, or drain would wait for more output forever.
  close(out[1]);
  std::string shown = drain(out[0]);
  close(out[0]);
  close(in);
  return {answer, shown};
}

// End of input gives 0 whether or not nonsense came before it; nonsense or an empty line in a
// Yes/No box only asks again.
TEST(TerminalBox, AnswersFromInputLines) {
  struct input_case {
    const char* what;
    uint32_t style;
    const char* input;
    int expected;
  };
  const uint32_t yes_no = kMbSystemModal | kMbYesNo;
  const input_case cases[] = {
      {"y", yes_no, "y\n", kIdYes},
      {"upper-case N", yes_no, "N\n", kIdNo},
      {"words and spaces", yes_no, "  Yes \r\n", kIdYes},
      {"asks again after nonsense", yes_no, "maybe\n\nno\n", kIdNo},
      {"last line without newline", yes_no, "n", kIdNo},
      {"end of input", yes_no, "", 0},
      {"end of input after nonsense", yes_no, "perhaps\n", 0},
      {"OK box takes any line", kMbOk, "whatever\n", kIdOk},
      {"OK box takes an empty line", kMbOk, "\n", kIdOk},
      {"OK box at end of input", kMbOk, "", 0},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ask(c.input, c.style).answer, c.expected);
  }
}

TEST(TerminalBox, ShowsCaptionTextAndChoices) {
  // "x" is not an answer, so the prompt is written twice: one "[y/n] " for each line read.
  prompt_result yes_no = ask("x\ny\n", kMbYesNo);
  EXPECT_EQ(yes_no.shown,
            "Unhandled Error #53\nLine: 7 (in main module)\nFile not found\n[y/n] [y/n] ");
  prompt_result ok = ask("\n", kMbOk);
  EXPECT_EQ(ok.shown, "Unhandled Error #53\nLine: 7 (in main module)\nFile not found\n"
                      "[press Enter] ");
}

TEST(TerminalBox, UnreadableInputAnswersZero) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // An input descriptor of -1 cannot be read, and the answer is 0.
  EXPECT_EQ(window::terminal_message_box("t", "c", kMbYesNo, -1, out[1]), 0);
  close(out[0]);
  close(out[1]);
}

// In a child without DISPLAY, the window's message box asks on the terminal: stdin is a
// pipe holding "n", and the answer comes back as the exit status.
TEST(TerminalBox, TheWindowsBoxAsksOnTheTerminalWithoutDisplay) {
  struct child_case {
    const char* input;
    uint32_t style;
    int expected;
  };
  for (const child_case& c : {child_case{"n\n", kMbYesNo, kIdNo},
                              child_case{"", kMbYesNo, 0},
                              child_case{"\n", kMbOk, kIdOk}}) {
    SCOPED_TRACE(c.input);
    int in = pipe_with(c.input);
    ASSERT_GE(in, 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The pipe becomes the child's stdin, where the box is expected to read when there is no
      // display.
      dup2(in, STDIN_FILENO);
      int devnull = open("/dev/null", O_WRONLY);
      // Silences whatever the child writes to stderr, so the test's own output stays clean.
      if (devnull >= 0) dup2(devnull, STDERR_FILENO);
      // Only the child's environment changes; the parent and later tests keep their DISPLAY.
      unsetenv("DISPLAY");
      // _exit skips atexit handlers and the test framework's teardown in the forked copy. Only the
      // low eight bits of the answer reach WEXITSTATUS.
      _exit(window::window_system_message_box(0, "text", "caption", c.style, [] { return false; }));
    }
    // The parent closes its copy of the read end; the child holds its own through stdin.
    close(in);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that crashed or was killed has no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.expected);
  }
}

}  // namespace
