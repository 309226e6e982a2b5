// The real xyraster drawing in a terminal (a private tmux pane): the worked example typed
// there, the error box, a terminal too small for the page, Ctrl+C in its first moments and
// in the middle of a long run, and the automatic choice of the terminal without an X
// display. Every way out leaves the terminal's modes as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/frame/program_end.h"
#include "tests/support/child_process.h"
#include "tests/gui/long_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/worked_example.h"
#include "tests/terminal/tmux_pane.h"

namespace {

constexpr int kPageRows = 25;
constexpr char kFirstQuestion[] = "Enter disk letter for the system data (e.g., C)?";
constexpr int kFirstQuestionRow = 2;
constexpr int kFolderAnswerRow = 7;
constexpr int kListAnswerRow = 12;
constexpr char kNotice[] = "needs a terminal of at least 80x24";
const std::string kTerminalRun = std::string("'") + XY_PROGRAM + "' --terminal";

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override { drives_.map('d', drive_.path()); }

  // The pane's environment: the test's drive letters, the locale `lang` (UTF-8 unless
  // asked otherwise), a 256-colour terminal.
  std::vector<std::string> pane_env(const std::string& lang = "C.UTF-8") const {
    return {std::string("XDG_CONFIG_HOME=") + std::getenv("XDG_CONFIG_HOME"), "LANG=" + lang,
            "LC_ALL=", "LC_CTYPE=", "TERM=xterm-256color"};
  }

  void copy_example() const {
    xytest::copy_worked_example(drive_);
  }

  // Types an answer once its question shows on row `row` (its "?" waiting for the answer).
  static void answer(const xytest::tmux_pane& pane, int row, const std::string& text) {
    const std::string question = row == kFirstQuestionRow ? kFirstQuestion : "?";
    ASSERT_TRUE(pane.wait_for_row(row, question))
        << "no question on row " << row << ":\n" << pane.text();
    ASSERT_TRUE(pane.type(text));
    ASSERT_TRUE(pane.press("Enter"));
  }

  // Answers with a list that does not exist, up to the error box that says so.
  static void answer_up_to_the_box(const xytest::tmux_pane& pane) {
    answer(pane, kFirstQuestionRow, "D");
    answer(pane, kFolderAnswerRow, "wells");
    answer(pane, kListAnswerRow, "Missing");
    ASSERT_TRUE(pane.wait_for_rows([](const std::vector<std::string>& r) {
      return xytest::tmux_pane::text_has(r, "Unhandled Error #53");
    })) << pane.text();
  }

  // The command ended with status 0 and left the terminal's modes as it found them.
  static void expect_clean_end(const xytest::tmux_pane& pane) {
    EXPECT_EQ(pane.wait_for_status(), 0) << pane.text();
    EXPECT_EQ(pane.modes_after(), pane.modes_before());
  }

  xytest::temp_dir drive_;
  xytest::temp_dir pane_folder_;
  xytest::drive_config drives_;
};

TEST_F(TerminalRun, TheWorkedExampleShowsTheWindowsRowsWritesItsOutputsAndEndsWithAKey) {
  copy_example();
  xytest::tmux_pane pane(pane_folder_, kTerminalRun, pane_env());
  ASSERT_TRUE(pane.started());
  answer(pane, kFirstQuestionRow, "D");
  answer(pane, kFolderAnswerRow, "wells");
  answer(pane, kListAnswerRow, "List");
  ASSERT_TRUE(pane.wait_for_row(kPageRows, rt::kClosingPrompt)) << pane.text();

  const std::vector<std::string> rows = pane.rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kPageRows)) << pane.text();
  for (int r = 1; r <= xytest::kWorkedExampleRows; ++r) {
    EXPECT_EQ(rows[r - 1], xytest::kWorkedExamplePage[r - 1]) << "row " << r;
  }
  // The page's light grey on black, as a 256-colour terminal has them (grey 248, black 16).
  const std::vector<std::string> coloured = pane.rows(true);
  ASSERT_GE(coloured.size(), static_cast<size_t>(kFirstQuestionRow));
  EXPECT_NE((coloured[0] + coloured[1]).find("38;5;248"), std::string::npos) << coloured[1];
  EXPECT_NE((coloured[0] + coloured[1]).find("48;5;16"), std::string::npos) << coloured[1];
  EXPECT_EQ(xytest::worked_example_outputs_differing(drive_), std::vector<std::string>{});

  ASSERT_TRUE(pane.type("x"));
  expect_clean_end(pane);
  // The shell's own screen is back: the page was on the alternate screen.
  EXPECT_FALSE(pane.shows(rt::kClosingPrompt)) << pane.text();
}

// The row of `rows` holding `text`, or empty.
std::string row_with(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& r : rows) {
    if (r.find(text) != std::string::npos) return r;
  }
  return "";
}

// Whether `text` stands in `row` between two frame edges of `left` and `right`.
bool framed(const std::string& row, const std::string& left, const std::string& text,
            const std::string& right) {
  const size_t at = row.find(text);
  if (at == std::string::npos) return false;
  const size_t before = row.rfind(left, at);
  return before != std::string::npos && row.find(right, at + text.size()) != std::string::npos;
}

TEST_F(TerminalRun, AMissingListShowsTheErrorBoxFramedOverThePageAndNEndsTheRun) {
  copy_example();
  xytest::tmux_pane pane(pane_folder_, kTerminalRun, pane_env());
  ASSERT_TRUE(pane.started());
  ASSERT_NO_FATAL_FAILURE(answer_up_to_the_box(pane));

  const std::vector<std::string> rows = pane.rows();
  EXPECT_TRUE(framed(row_with(rows, "Unhandled Error #53"), "┌", "Unhandled Error #53", "┐"))
      << pane.text();
  for (const char* line : {"(in main module)", "File not found", "Continue?", "Y = Yes"}) {
    EXPECT_TRUE(framed(row_with(rows, line), "│", line, "│")) << line << "\n" << pane.text();
  }
  EXPECT_NE(row_with(rows, "└"), "") << pane.text();
  // The box in the page's bright white on blue (on a 256-colour terminal: 231 on 19).
  EXPECT_NE(row_with(pane.rows(true), "Unhandled Error #53").find("48;5;19"), std::string::npos);
  EXPECT_EQ(rows[kFirstQuestionRow - 1], std::string(kFirstQuestion) + " D")
      << "the page stands beside the box";

  ASSERT_TRUE(pane.type("n"));
  expect_clean_end(pane);
}

// A shell without a locale (LANG unset, as in many containers) still gets the page's
// characters: the terminal is taken to speak UTF-8, as terminals do.
TEST_F(TerminalRun, WithoutALocaleTheBoxIsStillDrawnInUtf8) {
  copy_example();
  xytest::tmux_pane pane(pane_folder_, kTerminalRun, pane_env(""));
  ASSERT_TRUE(pane.started());
  ASSERT_NO_FATAL_FAILURE(answer_up_to_the_box(pane));
  const std::vector<std::string> rows = pane.rows();
  EXPECT_TRUE(framed(row_with(rows, "Unhandled Error #53"), "┌", "Unhandled Error #53", "┐"))
      << pane.text();
  EXPECT_TRUE(framed(row_with(rows, "File not found"), "│", "File not found", "│"))
      << pane.text();
  ASSERT_TRUE(pane.type("n"));
  expect_clean_end(pane);
}

TEST_F(TerminalRun, CtrlCWhileTheErrorBoxShowsEndsTheRunWithStatusZero) {
  copy_example();
  xytest::tmux_pane pane(pane_folder_, kTerminalRun, pane_env());
  ASSERT_TRUE(pane.started());
  ASSERT_NO_FATAL_FAILURE(answer_up_to_the_box(pane));
  ASSERT_TRUE(pane.press("C-c"));
  expect_clean_end(pane);
}

TEST_F(TerminalRun, ATerminalTooSmallShowsTheNoticeWhileTheRunGoesOnAndTheFullSizeRedraws) {
  copy_example();
  xytest::tmux_pane pane(pane_folder_, kTerminalRun, pane_env());
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.wait_for_row(kFirstQuestionRow, kFirstQuestion)) << pane.text();

  ASSERT_TRUE(pane.resize(60, 20));
  ASSERT_TRUE(pane.wait_for_rows([](const std::vector<std::string>& r) {
    return xytest::tmux_pane::text_has(r, kNotice) &&
           !xytest::tmux_pane::text_has(r, kFirstQuestion);
  })) << pane.text();
  // Typed while the notice shows: the run takes the answer and asks the next question.
  ASSERT_TRUE(pane.type("D"));
  ASSERT_TRUE(pane.press("Enter"));

  ASSERT_TRUE(pane.resize(80, 25));
  ASSERT_TRUE(pane.wait_for_row(kFolderAnswerRow, "?")) << pane.text();
  EXPECT_EQ(pane.row(kFirstQuestionRow), std::string(kFirstQuestion) + " D");
  EXPECT_EQ(pane.row(4), xytest::kWorkedExamplePage[3]);
  EXPECT_FALSE(pane.shows(kNotice)) << pane.text();

  ASSERT_TRUE(pane.press("C-c"));
  expect_clean_end(pane);
}

TEST_F(TerminalRun, CtrlCInTheMiddleOfALongRunEndsItWithWholeLinesAndStatusZero) {
  constexpr int kValues = 500000;
  xytest::write_long_run(drive_, "long", kValues);
  xytest::tmux_pane pane(pane_folder_, kTerminalRun, pane_env());
  ASSERT_TRUE(pane.started());
  answer(pane, kFirstQuestionRow, "D");
  answer(pane, kFolderAnswerRow, "long");
  answer(pane, kListAnswerRow, "List");
  const auto output = [&] { return drive_.read("long/LongB.CSV").value_or(""); };
  ASSERT_TRUE(xytest::wait_for([&] { return output().size() >= 10 * xytest::kLongLineSize; }))
      << "the run never got going:\n" << pane.text();

  ASSERT_TRUE(pane.press("C-c"));
  expect_clean_end(pane);
  const std::string written = output();
  EXPECT_TRUE(xytest::whole_long_lines(written)) << "a line was cut short: " << written.size();
  EXPECT_LT(written.size(), static_cast<size_t>(kValues) * xytest::kLongLineSize)
      << "the run finished before Ctrl+C";
}

// An 80x24 terminal, the commonest size, is one row short of the page: while the tool works
// it shows the page's rows 1-24 (the questions where the window has them), and once the
// closing prompt stands on row 25, rows 2-25, so the prompt shows too. Nothing a user needs
// is lost; the outputs are the window's.
TEST_F(TerminalRun, AnEightyByTwentyFourTerminalShowsThePageRowsAUserNeeds) {
  copy_example();
  xytest::tmux_pane pane(pane_folder_, kTerminalRun, pane_env(), 80, 24);
  ASSERT_TRUE(pane.started());
  answer(pane, kFirstQuestionRow, "D");
  EXPECT_FALSE(pane.shows(kNotice)) << pane.text();
  answer(pane, kFolderAnswerRow, "wells");
  EXPECT_EQ(pane.row(kFirstQuestionRow), std::string(kFirstQuestion) + " D");
  answer(pane, kListAnswerRow, "List");
  ASSERT_TRUE(pane.wait_for_row(kPageRows - 1, rt::kClosingPrompt)) << pane.text();
  const std::vector<std::string> rows = pane.rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kPageRows - 1)) << pane.text();
  for (int r = 2; r <= xytest::kWorkedExampleRows; ++r) {
    EXPECT_EQ(rows[r - 2], xytest::kWorkedExamplePage[r - 1]) << "page row " << r;
  }
  EXPECT_EQ(xytest::worked_example_outputs_differing(drive_), std::vector<std::string>{});
  ASSERT_TRUE(pane.type("x"));
  expect_clean_end(pane);
}

// Keys a terminal sends as escape sequences: Alt+letter (Esc, then the letter) is the
// window's Alt pair, which the line editor ignores; sequences the terminal's description
// does not name (Shift+F1, Ctrl+Left) are dropped. Neither is typed into the answer.
TEST_F(TerminalRun, AltKeysAndUnnamedSequencesAreNotTypedAsText) {
  copy_example();
  xytest::tmux_pane pane(pane_folder_, kTerminalRun, pane_env());
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.wait_for_row(kFirstQuestionRow, kFirstQuestion)) << pane.text();
  ASSERT_TRUE(pane.type("D"));
  for (const char* key : {"M-x", "S-F1", "C-Left", "M-q"}) ASSERT_TRUE(pane.press(key)) << key;
  ASSERT_TRUE(pane.press("Enter"));
  ASSERT_TRUE(pane.wait_for_row(kFolderAnswerRow, "?")) << pane.text();
  EXPECT_EQ(pane.row(kFirstQuestionRow), std::string(kFirstQuestion) + " D");
  ASSERT_TRUE(pane.press("C-c"));
  expect_clean_end(pane);
}

// Ctrl+C as soon as the program catches it, and a little later, while its threads start and
// the terminal front end takes the terminal: each run ends with status 0 and the terminal's
// modes restored. Under ThreadSanitizer this is where the threads race, if they do.
TEST_F(TerminalRun, CtrlCInTheFirstMomentsEndsTheRunWithStatusZero) {
  for (const int delay_ms : {0, 5, 20, 60}) {
    SCOPED_TRACE("Ctrl+C " + std::to_string(delay_ms) + " ms after the program catches it");
    xytest::temp_dir pane_folder;
    // The program replaces a shell that notes its process number first.
    pane_folder.write("launch.sh", "echo $$ > '" + pane_folder.at("pid") + "'\nexec " +
                                       kTerminalRun + "\n");
    xytest::tmux_pane pane(pane_folder, "sh '" + pane_folder.at("launch.sh") + "'", pane_env());
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(xytest::wait_for([&] {
      const std::string noted = pane_folder.read("pid").value_or("");
      return !noted.empty() && noted.back() == '\n';
    })) << pane.text();
    const pid_t pid = std::stoi(*pane_folder.read("pid"));
    const auto runs_the_program = [pid] {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      return std::getline(comm, name) && name == "xyraster";
    };
    ASSERT_TRUE(xytest::wait_for([&] {
      return runs_the_program() && xytest::catches_stop_signals(pid);
    })) << pane.text();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));  // the stimulus
    ASSERT_TRUE(pane.press("C-c"));
    expect_clean_end(pane);
  }
}

// The terminal goes away without the hang-up signal reaching the program (the shell that
// leads the session ignores SIGHUP, then the multiplexer is killed): the run ends in order,
// with status 0, rather than reading a dead terminal for ever.
TEST_F(TerminalRun, ATerminalThatHangsUpWithoutASignalEndsTheRunInOrder) {
  copy_example();
  xytest::tmux_pane pane(pane_folder_, "trap '' HUP; " + kTerminalRun, pane_env());
  ASSERT_TRUE(pane.started());
  answer(pane, kFirstQuestionRow, "D");
  ASSERT_TRUE(pane.wait_for_row(kFolderAnswerRow, "?")) << pane.text();
  ASSERT_TRUE(pane.kill_server_outright());
  EXPECT_EQ(pane.wait_for_status(), 0) << "the run did not end after its terminal hung up";
}

// A terminal without cursor addressing cannot show the page: the program says so, names
// --batch and ends with status 1 before anything runs.
TEST_F(TerminalRun, ATerminalThatCannotAddressItsCursorIsRefused) {
  // Standard error to a file: the pane may still be settling its size when the message comes.
  xytest::tmux_pane pane(pane_folder_,
                         "TERM=dumb " + kTerminalRun + " 2> '" + pane_folder_.at("err") + "'",
                         pane_env());
  ASSERT_TRUE(pane.started());
  EXPECT_EQ(pane.wait_for_status(), 1) << pane.text();
  EXPECT_EQ(pane_folder_.read("err").value_or(""),
            "xyraster: this terminal (TERM=dumb) cannot move its cursor, so the page cannot\n"
            "be drawn in it. Answer from standard input instead: xyraster --batch\n");
}

// A terminal too narrow for the notice's one line shows all of it, wrapped.
TEST_F(TerminalRun, TheNoticeIsWrappedToANarrowTerminal) {
  xytest::tmux_pane pane(pane_folder_, kTerminalRun, pane_env(), 40, 20);
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.wait_for_rows([](const std::vector<std::string>& r) {
    std::string all;
    for (const std::string& line : r) all += line + " ";
    return all.find("xyraster needs a terminal of at least 80x24; this one is 40x20. Please "
                    "make it larger.") != std::string::npos;
  })) << pane.text();
  ASSERT_TRUE(pane.press("C-c"));
  expect_clean_end(pane);
}

TEST_F(TerminalRun, WithoutAnXDisplayAPlainRunDrawsInTheTerminal) {
  xytest::tmux_pane pane(pane_folder_, std::string("env -u DISPLAY '") + XY_PROGRAM + "'",
                         pane_env());
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.wait_for_row(kFirstQuestionRow, kFirstQuestion)) << pane.text();
  ASSERT_TRUE(pane.press("C-c"));
  expect_clean_end(pane);
}

}  // namespace
