// Batch runs of the real executable: answers on standard input, the page's rows on standard
// output, error boxes on standard error, and the exit status a script reads. No display is
// used: runs have DISPLAY unset, but one that shows the desktop's keyboard cannot reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <csignal>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gui/long_run.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/worked_example.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 60s;
constexpr char kInputEnded[] =
    "xyraster: the input ended while the tool was still asking for an answer\n";

// Rows 1..`last` of the worked example's page, each with its line end.
std::string page_rows(int last) {
  std::string text;
  for (int row = 1; row <= last; ++row) text += xytest::kWorkedExamplePage[row - 1] + "\n";
  return text;
}

struct outcome {
  bool ended = false;
  int status = -1;
  std::string out;
  std::string err;
};

// A drive D: of the test's own holding the worked example's folder "wells", and batch runs
// of the program on it.
class BatchRun : public ::testing::Test {
 protected:
  BatchRun() { drives_.map('d', drive_.path()); }

  void copy_example() const { xytest::copy_worked_example(drive_); }

  // The folder's outputs are those of examples/expected, byte for byte.
  void expect_example_outputs(const std::string& folder = "wells") const {
    EXPECT_EQ(xytest::worked_example_outputs_differing(drive_, folder),
              std::vector<std::string>{});
  }

  // A batch run; without a display unless `env` says otherwise.
  xytest::child_process start(const std::string& input,
                              const xytest::env_changes& env = {{"DISPLAY", nullptr}}) const {
    scratch_.write("in", input);
    return xytest::child_process({XY_PROGRAM, "--batch"}, env,
                                 {.stderr_file = scratch_.at("err"),
                                  .stdout_file = scratch_.at("out"),
                                  .stdin_file = scratch_.at("in")});
  }

  outcome finish(xytest::child_process& program) const {
    outcome o;
    o.ended = program.wait_for_end(kLimit).has_value();
    o.status = program.exit_status();
    o.out = scratch_.read("out").value_or("");
    o.err = scratch_.read("err").value_or("");
    return o;
  }

  outcome run(const std::string& input) const {
    xytest::child_process program = start(input);
    return finish(program);
  }

  xytest::temp_dir drive_;
  xytest::temp_dir scratch_;
  xytest::drive_config drives_;
};

TEST_F(BatchRun, TheWorkedExampleGivesItsOutputsAndThePageOnStandardOutput) {
  copy_example();
  const outcome o = run("D\nwells\nList\n");
  ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  expect_example_outputs();
  // The rows the window shows, up to the last that holds text; no closing prompt.
  EXPECT_EQ(o.out, page_rows(xytest::kWorkedExampleRows - 1));
}

// Line ends of any kind end an answer; a last line without one is an answer too; lines the
// tool never asks for are not typed (a key while it works would end the run). The line
// editor's rules hold for every typed byte: a comma in a one-field answer and a Backspace
// are taken back, so the answer that arrives is "wells".
TEST_F(BatchRun, EachLineIsTypedThroughTheLineEditorWhenTheToolAsksForIt) {
  const struct {
    const char* situation;
    std::string input;
  } rows[] = {
      {"CR LF", "D\r\nwells\r\nList\r\n"},
      {"CR", "D\rwells\rList\r"},
      {"no line end after the last answer", "D\nwells\nList"},
      {"lines left over", "D\nwells\nList\n\nmore\n"},
      {"a comma refused", "D\nwe,lls\nList\n"},
      {"a Backspace", "D\nwellsx\bs\b\nList\n"},
  };
  copy_example();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.situation);
    fs::remove(drive_.at("wells/SiteB.CSV"));
    fs::remove(drive_.at("wells/WellNoB.CSV"));
    const outcome o = run(row.input);
    ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
    EXPECT_EQ(o.status, 0) << o.err;
    expect_example_outputs();
    EXPECT_EQ(o.out, page_rows(xytest::kWorkedExampleRows - 1));
  }
}

// A desktop's keyboard never reaches a batch run: with DISPLAY naming a server where Ctrl is
// held and Num Lock and Scroll Lock are on, the answers arrive as typed and nothing pauses.
TEST_F(BatchRun, TheDesktopsKeyboardDoesNotReachABatchRun) {
  xytest::private_display desktop;
  ASSERT_TRUE(desktop.ok()) << "no private X server";
  const xytest::env_changes on_desktop = {{"DISPLAY", desktop.name().c_str()}};
  xytest::child_process keys({"/usr/bin/xdotool", "key", "Num_Lock", "Scroll_Lock", "keydown",
                              "Control_L"},
                             on_desktop);
  ASSERT_TRUE(keys.wait_for_end(kLimit).has_value() && keys.exit_status() == 0)
      << "xdotool: " << keys.describe();
  copy_example();
  xytest::child_process program = start("D\nwells\nList\n", on_desktop);
  const outcome o = finish(program);
  ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
  EXPECT_EQ(o.status, 0) << o.err;
  expect_example_outputs();
  EXPECT_EQ(o.out, page_rows(xytest::kWorkedExampleRows - 1));
}

// An answer four times as long as the key ring arrives whole.
TEST_F(BatchRun, ASixtyCharacterAnswerArrivesWhole) {
  const std::string folder = "a-folder-whose-name-is-sixty-characters-long-0123456789abcde";
  ASSERT_EQ(folder.size(), 60u);
  xytest::copy_worked_example(drive_, folder);
  const outcome o = run("D\n" + folder + "\nList\n");
  ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
  EXPECT_EQ(o.status, 0) << o.err;
  expect_example_outputs(folder);
  EXPECT_NE(o.out.find("\n? " + folder + "\n"), std::string::npos) << o.out;
}

TEST_F(BatchRun, AnErrorBoxGoesToStandardErrorIsAnsweredNoAndEndsWithStatusTwo) {
  copy_example();
  const outcome o = run("D\nwells\nNoSuch\nmore\n");
  ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "Unhandled Error #53\nLine: 23 (in main module)\nFile not found\nContinue?\n");
  EXPECT_TRUE(o.out.ends_with("\n? NoSuch\n")) << o.out;
}

TEST_F(BatchRun, InputThatEndsWhileTheToolAsksEndsWithStatusThree) {
  const struct {
    const char* input;
    const char* last_row;  // the question left unanswered
  } rows[] = {
      {"", "Enter disk letter for the system data (e.g., C)?"},
      {"D\n", "?"},
      {"D\nwells\n", "?"},
  };
  copy_example();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const outcome o = run(row.input);
    ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, kInputEnded);
    EXPECT_TRUE(o.out.ends_with(std::string("\n") + row.last_row + "\n")) << o.out;
  }
}

// Rows that cannot be written must not pass for a whole run: the run ends in order with its
// own status and the reason, and the output files hold only whole lines.
TEST_F(BatchRun, StandardOutputThatCannotBeWrittenEndsTheRunWithStatusFour) {
  xytest::write_long_run(drive_, "long", 2000);
  scratch_.write("in", "D\nlong\nList\n");
  xytest::child_process program({XY_PROGRAM, "--batch"}, {{"DISPLAY", nullptr}},
                                {.stderr_file = scratch_.at("err"),
                                 .stdout_file = "/dev/full",
                                 .stdin_file = scratch_.at("in")});
  const outcome o = finish(program);
  ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
  EXPECT_EQ(o.status, 4) << program.describe();
  EXPECT_EQ(o.err, "xyraster: cannot write to standard output: No space left on device\n");
  const std::string written = drive_.read("long/LongB.CSV").value_or("");
  EXPECT_TRUE(xytest::whole_long_lines(written)) << written.size() << " bytes";
}

// The peak resident size of a running process in KiB, 0 once it has gone.
long peak_resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// An input without line ends is never held whole: endless zero bytes are read and dropped
// until the line has run on for 16 MiB, when the run ends with status 3 and says why, its
// resident size far below what an ever-growing line reaches (hundreds of megabytes within
// seconds).
TEST_F(BatchRun, EndlessInputWithoutLineEndsEndsTheRunWithStatusThree) {
  constexpr long kSmallKiB = 256 * 1024;  // room for a sanitizer build's shadow pages
  xytest::child_process program({XY_PROGRAM, "--batch"}, {{"DISPLAY", nullptr}},
                                {.stderr_file = scratch_.at("err"),
                                 .stdout_file = scratch_.at("out"),
                                 .stdin_file = "/dev/zero"});
  long peak_kib = 0;
  xytest::wait_for([&] {
    peak_kib = std::max(peak_kib, peak_resident_kib(program.pid()));
    return program.ended();
  });
  const outcome o = finish(program);
  ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
  EXPECT_EQ(o.status, 3) << program.describe() << "\n" << o.err;
  EXPECT_EQ(o.err, "xyraster: an input line runs on past 16 MiB without a line end\n");
  EXPECT_LT(peak_kib, kSmallKiB);
}

// An answer is typed up to what the line editor keeps (255 bytes) and the rest of its line
// is dropped, at once rather than at a key every few milliseconds: of a disk letter answer
// of a mebibyte the page shows the first 255 bytes, and the next line answers the next
// question. (No disk is named so: the list is not found.)
TEST_F(BatchRun, AnAnswerLongerThanTheEditorKeepsIsCutAndTheRestDropped) {
  copy_example();
  const std::string long_answer = "D" + std::string(1 << 20, 'x');
  const outcome o = run(long_answer + "\nwells\nList\n");
  ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
  EXPECT_EQ(o.status, 2) << o.err;
  const std::string first_answer = o.out.substr(0, o.out.find("INPUT THE FOLDER NAME"));
  EXPECT_EQ(std::count(first_answer.begin(), first_answer.end(), 'x'), 254) << first_answer;
  EXPECT_NE(o.out.find("\n? wells\n"), std::string::npos) << o.out;
  EXPECT_TRUE(o.err.starts_with("Unhandled Error #53\n")) << o.err;
}

// Standard input that cannot be read (here a folder) is not taken for an input that ended:
// standard error gives the system's reason, and the status is 3.
TEST_F(BatchRun, StandardInputThatCannotBeReadSaysWhyAndEndsWithStatusThree) {
  xytest::child_process program({XY_PROGRAM, "--batch"}, {{"DISPLAY", nullptr}},
                                {.stderr_file = scratch_.at("err"),
                                 .stdout_file = scratch_.at("out"),
                                 .stdin_file = drive_.path()});
  const outcome o = finish(program);
  ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
  EXPECT_EQ(o.status, 3) << program.describe();
  EXPECT_EQ(o.err, "xyraster: cannot read standard input: Is a directory\n");
}

// Started with standard output and error closed, as `>&- 2>&-` leaves them, the run's own
// files must not take their places: the worked example gives its outputs and status 0, and
// an error box's text lands in no file of the folder.
TEST_F(BatchRun, ClosedStandardOutputAndErrorAreNotTakenByTheRunsFiles) {
  const struct {
    std::string input;
    int status;
  } rows[] = {{"D\nwells\nList\n", 0}, {"D\nwells\nNoSuch\n", 2}};
  copy_example();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    fs::remove(drive_.at("wells/SiteB.CSV"));
    fs::remove(drive_.at("wells/WellNoB.CSV"));
    scratch_.write("in", row.input);
    xytest::child_process program({XY_PROGRAM, "--batch"}, {{"DISPLAY", nullptr}},
                                  {.stdin_file = scratch_.at("in"),
                                   .closed_descriptors = {STDOUT_FILENO, STDERR_FILENO}});
    ASSERT_TRUE(program.wait_for_end(kLimit).has_value()) << "still running";
    EXPECT_EQ(program.describe(), "status " + std::to_string(row.status));
    if (row.status == 0) {
      expect_example_outputs();
    }
    for (const auto& entry : fs::directory_iterator(drive_.at("wells"))) {
      const std::string text = drive_.read("wells/" + entry.path().filename().string()).value_or("");
      EXPECT_EQ(text.find("Unhandled"), std::string::npos) << entry.path();
      EXPECT_EQ(text.find("INPUT"), std::string::npos) << entry.path();
    }
  }
}

// More rows than the page holds: those that scroll away are written as they go, so standard
// output holds the whole dialogue and every result line in order.
TEST_F(BatchRun, RowsThatScrollAwayAreWrittenInOrder) {
  constexpr int kValues = 40;
  xytest::write_long_run(drive_, "long", kValues);
  const outcome o = run("D\nlong\nList\n");
  ASSERT_TRUE(o.ended) << "still running after " << kLimit.count() << " s";
  EXPECT_EQ(o.status, 0) << o.err;
  std::string expected = page_rows(11) + "? List\n\n";
  expected.replace(expected.find("? wells"), 7, "? long");
  for (int i = 0; i < kValues; ++i) expected += "Long1.csv,1,-10\n";
  EXPECT_EQ(o.out, expected);
}

// A stop signal in the middle of a run ends it in order (only whole lines in the output
// file, the rows written so far on standard output), then ends the process by the same
// signal, so that a shell or a job runner sees an interrupted run, not a whole one.
TEST_F(BatchRun, AStopSignalMidRunEndsItInOrderThenByTheSameSignal) {
  xytest::write_long_run(drive_, "long", 200000);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    fs::remove(drive_.at("long/LongB.CSV"));
    xytest::child_process program = start("D\nlong\nList\n");
    ASSERT_TRUE(xytest::wait_for([&] {
      return drive_.read("long/LongB.CSV").value_or("").size() >= 10 * xytest::kLongLineSize ||
             program.ended();
    })) << "the run never began writing";
    ASSERT_TRUE(program.signal(signal_number)) << "the run ended before the signal";
    const outcome o = finish(program);
    ASSERT_TRUE(o.ended) << "still running after the signal";
    EXPECT_EQ(program.describe().rfind("signal " + std::to_string(signal_number) + " ", 0), 0u)
        << program.describe() << "\n" << o.err;
    const std::string written = drive_.read("long/LongB.CSV").value_or("");
    EXPECT_TRUE(xytest::whole_long_lines(written)) << written.size() << " bytes";
    EXPECT_LT(written.size(), 200000 * xytest::kLongLineSize) << "the run was not stopped";
    EXPECT_TRUE(o.out.ends_with("\nLong1.csv,1,-10\n"))
        << o.out.substr(o.out.size() > 200 ? o.out.size() - 200 : 0);
  }
}

}  // namespace
