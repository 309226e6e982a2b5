// The Windows build as a user of it meets it: xyraster.exe started under Wine on this test's
// X display, its answers typed into its window through XTEST. The folder is given the way a
// Windows user gives it, as a path on drive Z:, which Wine maps to '/'. The worked example
// gives its outputs byte for byte and ends with a key; the close button and Break end a long
// run in order; a missing list shows the error box through the system's own message box, and No
// ends the run. Every end has exit status 0. A modifier let go while another window had the
// keyboard does not spoil the answers typed after. As a batch run it opens no window and gives
// the same outputs, also for names in UTF-8 and output paths longer than 260 characters;
// with --fast too, also where the run overwrites its own list or names a file twice.
// XY_WINDOWS_PROGRAM names the .exe (scripts/run-tests sets it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "tests/display/frame_picture.h"
#include "tests/gui/long_run.h"
#include "tests/gui/x11_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/worked_example.h"

namespace {

using xytest::wait_for;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kRows = 25;
constexpr char kTitle[] = "Untitled";
constexpr int kFirstQuestionLength = 48;  // "Enter disk letter ... (e.g., C)?"
constexpr int kFolderAnswerRow = 7;
constexpr int kListAnswerRow = 12;
// Keys typed before the window shows that they arrived: fewer than the key buffer holds.
constexpr size_t kTypedAtOnce = 8;

// The folder as a Windows program names it under Wine: drive Z: is '/', and its answer to
// the folder question leaves out "Z:\".
std::string z_drive_folder(const std::string& real_path) {
  std::string folder = real_path.substr(1);
  std::replace(folder.begin(), folder.end(), '/', '\\');
  return folder;
}

class WindowsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("XY_WINDOWS_PROGRAM");
    ASSERT_TRUE(exe != nullptr && fs::exists(exe))
        << "XY_WINDOWS_PROGRAM must name the Windows build's xyraster.exe (make test sets it)";
    exe_ = exe;
    ASSERT_TRUE(probe_.ok()) << "this test needs an X display (run it under xvfb-run)";
    ASSERT_EQ(probe_.wait_for_window(kTitle, 0ms), 0u) << "another window titled Untitled";
  }

  // A program still running is ended with every other program of the Wine prefix. On
  // failure the program's standard error is shown and the last screenshot is left as a PNG
  // beside the test program.
  void TearDown() override {
    if (program_ && !program_->ended()) {
      const char* prefix = std::getenv("WINEPREFIX");
      const std::string kill = "WINEPREFIX='" + std::string(prefix ? prefix : XY_WINE_PREFIX) +
                               "' wineserver -k >/dev/null 2>&1";
      EXPECT_EQ(std::system(kill.c_str()), 0) << "the program could not be ended";
    }
    if (!HasFailure()) return;
    std::printf("the program's standard error:\n%s\n", standard_error().c_str());
    if (shot_.pixels.empty()) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto file = xytest::save_frame_picture(
        std::string(info->test_suite_name()) + "." + info->name(), shot_.pixels.data(),
        shot_.width, shot_.height);
    std::printf("what the window showed: %s\n", file.c_str());
  }

  // Starts xyraster.exe under Wine and waits for its window and its first question.
  bool start() {
    program_.emplace(std::vector<std::string>{XY_WINE_RUN, exe_},
                     xytest::env_changes{},
                     xytest::child_options{.stderr_file = folder_.at("stderr.txt")});
    if (!program_->started()) return false;
    window_ = probe_.wait_for_window(kTitle, xytest::kGenerousWait);
    if (!window_) return false;
    probe_.focus(window_);
    return wait_for([&] { return take_screenshot() && drawn_length(2) >= kFirstQuestionLength; });
  }

  bool ended() { return program_ && program_->ended(); }
  int exit_status() const { return program_ ? program_->exit_status() : -1; }

  // Starts the program with `arguments`, standard input from the folder's "in", standard
  // output into "out" and standard error into "stderr.txt".
  void start_with_input(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{XY_WINE_RUN, exe_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    program_.emplace(argv, xytest::env_changes{},
                     xytest::child_options{.stderr_file = folder_.at("stderr.txt"),
                                           .stdout_file = folder_.at("out"),
                                           .stdin_file = folder_.at("in")});
  }

  // The window's pixels now; kept for the failure picture.
  bool take_screenshot() {
    shot_ = probe_.screenshot_of(window_);
    return !shot_.pixels.empty() && shot_.width == 640 && shot_.height == 400;
  }

  // How many cells of text row `row` (1-based) lie up to its last lit pixel.
  int drawn_length(int row) const {
    int last = 0;
    for (int y = (row - 1) * kCellHeight; y < row * kCellHeight && y < shot_.height; ++y) {
      for (int x = 0; x < shot_.width; ++x) {
        if (shot_.at(x, y) != 0) last = std::max(last, x / kCellWidth + 1);
      }
    }
    return last;
  }

  // Types `answer` into the question whose "? " stands at the start of `row`, a few keys at
  // a time, each batch once the row shows the one before (the key buffer holds 15 keys);
  // then Enter.
  bool answer_at(int row, const std::string& answer) {
    for (size_t done = 0; done < answer.size();) {
      const std::string part = answer.substr(done, kTypedAtOnce);
      if (!probe_.type(part)) return false;
      done += part.size();
      const int wanted = 2 + static_cast<int>(done);
      if (!wait_for([&] { return take_screenshot() && drawn_length(row) >= wanted; })) {
        return false;
      }
    }
    return probe_.type("\r");
  }

  // Answers the three questions: drive Z:, `folder` (a real path) and the list "List". With
  // `letter_typed` the Z already stands on the first question's row.
  bool answer_questions(const std::string& folder, bool letter_typed = false) {
    return probe_.type(letter_typed ? "\r" : "Z\r") &&
           answer_at(kFolderAnswerRow, z_drive_folder(folder)) && probe_.type("List\r");
  }

  // Whether the cell at `row`, `column` (1-based) shows a character: lit pixels above the
  // rows the text cursor takes.
  bool character_at(int row, int column) const {
    for (int y = (row - 1) * kCellHeight; y < row * kCellHeight - 4; ++y) {
      for (int x = (column - 1) * kCellWidth; x < column * kCellWidth; ++x) {
        if (shot_.at(x, y) != 0) return true;
      }
    }
    return false;
  }

  // Clicks into the window and types the disk letter Z until the first question's row shows
  // it, once: a Z typed before the window had the keyboard is lost, one that only came late
  // is taken back with Backspace.
  bool type_disk_letter_once_focused() {
    const int letter_column = kFirstQuestionLength + 2;
    auto typed_at = std::chrono::steady_clock::now() - 1h;
    return wait_for([&] {
      if (!take_screenshot()) return false;
      const bool letter = character_at(2, letter_column);
      const bool more = character_at(2, letter_column + 1);
      if (letter && !more) return true;
      if (more) {
        probe_.tap(XK_BackSpace);
        std::this_thread::sleep_for(50ms);
      } else if (std::chrono::steady_clock::now() - typed_at > 2s) {
        probe_.click(window_, 320, 200);
        probe_.type("Z");
        typed_at = std::chrono::steady_clock::now();
      }
      return false;
    });
  }

  // The closing prompt is drawn: 25 cells on the last row (the cursor may blink after them).
  bool prompt_drawn() {
    if (!take_screenshot()) return false;
    const int last = drawn_length(kRows);
    return last == 25 || last == 26;
  }

  // Starts a long run, calls `stop` once ten lines are written, and checks that the program
  // ended with status 0 leaving only whole lines, fewer than the full run.
  void stop_long_run(const char* how, const std::function<void()>& stop) {
    constexpr int kValues = 500000;
    xytest::write_long_run(folder_, "long", kValues);
    const auto output = [&] { return folder_.read("long/LongB.CSV").value_or(""); };
    ASSERT_TRUE(start()) << "the window or its first question never appeared";
    ASSERT_TRUE(answer_questions(folder_.at("long")));
    ASSERT_TRUE(wait_for([&] { return output().size() >= 10 * xytest::kLongLineSize; }))
        << "the run never got going";
    stop();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return ended(); })) << "still running after " << how;
    EXPECT_EQ(exit_status(), 0) << standard_error();
    const std::string written = output();
    EXPECT_TRUE(xytest::whole_long_lines(written)) << "a line was cut short: " << written.size();
    EXPECT_LT(written.size(), static_cast<size_t>(kValues) * xytest::kLongLineSize)
        << "the run finished before " << how;
  }

  void copy_example() { xytest::copy_worked_example(folder_); }

  // Answers with the worked example's folder (after the Z when `letter_typed`) and checks the
  // outputs byte for byte, the answers and the result lines as the page shows them; then ends
  // the run with a key.
  void answer_worked_example(bool letter_typed = false) {
    ASSERT_TRUE(answer_questions(folder_.at("wells"), letter_typed));
    ASSERT_TRUE(
        wait_for([&] { return xytest::worked_example_outputs_differing(folder_).empty(); })) << "the outputs never matched examples/expected";
    ASSERT_TRUE(wait_for([&] { return prompt_drawn(); })) << "no closing prompt on row 25";
    EXPECT_EQ(drawn_length(2), kFirstQuestionLength + 2) << "the disk letter answer";
    EXPECT_EQ(drawn_length(kFolderAnswerRow),
              2 + static_cast<int>(z_drive_folder(folder_.at("wells")).size()))
        << "the folder answer";
    EXPECT_EQ(drawn_length(kListAnswerRow), 6) << "the list answer";
    // The ten result lines ("SiteA.csv,1,-1.9" ...) stand on rows 14 to 23.
    for (int row = 14; row <= 23; ++row) EXPECT_GT(drawn_length(row), 10) << "row " << row;
    ASSERT_TRUE(wait_for([&] {
      if (ended()) return true;
      probe_.tap(XK_space);
      return wait_for([&] { return ended(); }, 500ms);
    })) << "a key at the closing prompt did not end the program";
    EXPECT_EQ(exit_status(), 0) << standard_error();
  }

  std::string standard_error() const { return folder_.read("stderr.txt").value_or(""); }

  xytest::x11_probe probe_;
  xytest::temp_dir folder_;
  std::string exe_;
  std::optional<xytest::child_process> program_;
  Window window_ = 0;
  xytest::screenshot shot_;
};

TEST_F(WindowsProgram, TheWorkedExampleGivesItsOutputsAndEndsWithAKey) {
  copy_example();
  ASSERT_TRUE(start()) << "the window or its first question never appeared";
  answer_worked_example();
}

// Alt (and Ctrl) pressed in the window and let go while another window has the keyboard:
// the release never reaches the program, which must not keep the key held for the answers.
TEST_F(WindowsProgram, AModifierLetGoInAnotherWindowDoesNotSpoilTheAnswers) {
  const Window other = probe_.open_other_window();
  ASSERT_NE(other, 0u) << "no other window to move the focus to";
  for (const KeySym modifier : {XK_Alt_L, XK_Control_L}) {
    SCOPED_TRACE(XKeysymToString(modifier));
    copy_example();
    ASSERT_TRUE(start()) << "the window or its first question never appeared";
    ASSERT_TRUE(probe_.let_go_in_other_window(modifier, other));
    // Focus given back through X alone does not make the window Windows' focus again under
    // Wine without a window manager, and keys typed before a click has made it so are lost.
    probe_.focus(window_);
    ASSERT_TRUE(type_disk_letter_once_focused());
    answer_worked_example(/*letter_typed=*/true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return probe_.wait_for_window(kTitle, 0ms) == 0; }));
  }
}

TEST_F(WindowsProgram, TheCloseButtonMidRunEndsItWithStatusZeroAndWholeLines) {
  stop_long_run("the close request", [&] { probe_.request_close(window_); });
}

// Break is Ctrl+Pause; the window library reports neither key, the window procedure does.
TEST_F(WindowsProgram, BreakMidRunEndsItWithStatusZeroAndWholeLines) {
  stop_long_run("Ctrl+Pause", [&] {
    ASSERT_TRUE(probe_.key_down(XK_Control_L));
    ASSERT_TRUE(probe_.tap(XK_Pause));
    ASSERT_TRUE(probe_.key_up(XK_Control_L));
  });
}

TEST_F(WindowsProgram, AMissingListShowsTheErrorBoxAndNoEndsTheRun) {
  folder_.make_folder("empty");
  ASSERT_TRUE(start()) << "the window or its first question never appeared";
  ASSERT_TRUE(answer_questions(folder_.at("empty")));
  // The box is the system's message box; under Wine its X window carries the caption.
  ASSERT_TRUE(probe_.answer("Unhandled Error #53", {XK_n}, xytest::kGenerousWait))
      << "no error box, or No did not close it";
  ASSERT_TRUE(wait_for([&] { return ended(); })) << "still running after No";
  EXPECT_EQ(exit_status(), 0) << standard_error();
}

// The same program from a script: --batch reads the answers from standard input and writes
// the page's rows to standard output (with the CR LF line ends of a Windows text stream),
// an error box to standard error; no window opens.
TEST_F(WindowsProgram, AsABatchRunItGivesTheSameOutputsAndThePageAsText) {
  copy_example();
  const struct {
    const char* situation;
    std::string list;
    int status;
    std::string err;
    std::string out_end;  // the last rows on standard output
  } rows[] = {
      {"the worked example", "List", 0, "",
       "\r\n? List\r\n\r\nSiteA.csv,1,-1.9\r\nSiteA.csv,2.5,-2.9\r\nSiteA.csv,5,-3.5\r\n"
       "SiteA.csv,7.5,-2.5\r\nSiteA.csv,10,-4.1\r\nWellNo7.csv,1,-.5\r\n"
       "WellNo7.csv,2.5,-3.4\r\nWellNo7.csv,5,-6.5\r\nWellNo7.csv,7.5,-8.7\r\n"
       "WellNo7.csv,10,-10.9\r\n"},
      {"a missing list", "NoSuch", 2,
       "Unhandled Error #53\r\nLine: 23 (in main module)\r\nFile not found\r\nContinue?\r\n",
       "\r\n.CSV file name extension is implied.\r\n? NoSuch\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.situation);
    folder_.write("in", "Z\n" + z_drive_folder(folder_.at("wells")) + "\n" + row.list + "\n");
    start_with_input({"--batch"});
    ASSERT_TRUE(wait_for([&] { return ended(); })) << "the batch run never ended";
    EXPECT_EQ(exit_status(), row.status);
    EXPECT_EQ(probe_.wait_for_window(kTitle, 0ms), 0u) << "a batch run opened a window";
    // Wine may add lines of its own to standard error; the box's lines come whole.
    EXPECT_NE(standard_error().find(row.err), std::string::npos) << standard_error();
    const std::string out = folder_.read("out").value_or("");
    EXPECT_TRUE(out.ends_with(row.out_end)) << out;
  }
  EXPECT_EQ(xytest::worked_example_outputs_differing(folder_), std::vector<std::string>{});

  // Standard input is read as bytes: a byte 26 after the disk letter is typed like any other
  // (no disk is named so: an error box, status 2), not taken for the end of the input, after
  // which the folder's question would go unanswered (status 3).
  folder_.write("in", "Z\x1a\n" + z_drive_folder(folder_.at("wells")) + "\nList\n");
  start_with_input({"--batch"});
  ASSERT_TRUE(wait_for([&] { return ended(); })) << "the batch run never ended";
  EXPECT_EQ(exit_status(), 2) << standard_error();
  EXPECT_NE(standard_error().find("Unhandled Error #"), std::string::npos) << standard_error();
}

// A folder below `parent` (a real path), relative to it and in parts of at most fifty
// characters, whose name as the tool joins it from the answers ("Z:\" + its answer + "\") is
// `length` characters long.
std::string folder_of_windows_length(const std::string& parent, size_t length) {
  constexpr size_t kPart = 50;
  // "Z:", the separators after `parent` and at the end:
  size_t left = length - parent.size() - 4;
  std::string relative;
  for (; left > kPart + 1; left -= kPart + 1) {
    relative.append(kPart, 'd');
    relative += '/';
  }
  return relative.append(left, 'd');
}

// Names in a batch run beyond what the ANSI code page spells or MAX_PATH holds: a list saved
// in UTF-8 naming "Müller.csv", whose output is "MülleB.CSV" (the name's last five bytes
// dropped), in a plain folder and in "Łódź" (letters code page 1252 lacks) typed in UTF-8; and
// a folder so deep that the output file's full name is longer than 260 characters while the
// list's is not. Each run ends with status 0 and makes its one output file, and no other.
// (Wine's wide-character calls take such a name even without the "\\?\" prefix, which Windows
// needs; under Wine this row shows the name reaching those calls whole.)
TEST_F(WindowsProgram, ABatchRunReachesUtf8NamesAndOutputsLongerThanMaxPath) {
  // The list's full name is 253 characters long, the output's 269.
  const std::string deep = folder_of_windows_length(folder_.path(), 245);
  const std::string deep_output = "Pegel Messreihe NorB.CSV";
  const std::string deep_base = "Z:\\" + z_drive_folder(folder_.at(deep)) + "\\";
  ASSERT_LT(deep_base.size() + std::string("List.CSV").size(), 260u) << deep_base;
  ASSERT_GT(deep_base.size() + deep_output.size(), 260u) << deep_base;
  const struct {
    const char* situation;
    std::string folder;  // relative to the test's folder
    std::string data;    // the data file the list names
    std::string output;  // the output the tool makes for it
  } rows[] = {
      {"a list in UTF-8, a plain folder", "Messstellen", "Müller.csv", "MülleB.CSV"},
      {"a folder outside code page 1252, a list in UTF-8", "Łódź", "Müller.csv", "MülleB.CSV"},
      {"an output path over 260 characters", deep, "Pegel Messreihe Nord.csv", deep_output},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.situation);
    const std::string at = row.folder + "/";
    folder_.write(at + "List.CSV", row.data + "\r\n");
    folder_.write(at + "Raster.csv", "5\r\n");
    folder_.write(at + row.data, "0,0\r\n10,10\r\n");
    folder_.write("in", "Z\n" + z_drive_folder(folder_.at(row.folder)) + "\nList\n");
    start_with_input({"--batch"});
    ASSERT_TRUE(wait_for([&] { return ended(); })) << "the batch run never ended";
    EXPECT_EQ(exit_status(), 0) << standard_error();
    EXPECT_EQ(folder_.read(at + row.output), "5,-5\r\n") << standard_error();
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(folder_.at(row.folder))) {
      made.insert(entry.path().filename().string());
    }
    EXPECT_EQ(made, (std::set<std::string>{"List.CSV", "Raster.csv", row.data, row.output}));
  }
}

// The Windows program's help describes Windows: no terminal, no X display, no printf, and
// an example for cmd.exe.
TEST_F(WindowsProgram, ItsHelpDescribesWindows) {
  program_.emplace(std::vector<std::string>{XY_WINE_RUN, exe_, "--help"}, xytest::env_changes{},
                   xytest::child_options{.stderr_file = folder_.at("stderr.txt"),
                                         .stdout_file = folder_.at("out")});
  ASSERT_TRUE(wait_for([&] { return ended(); })) << "--help never ended";
  EXPECT_EQ(exit_status(), 0) << standard_error();
  const std::string help = folder_.read("out").value_or("");
  for (const char* linux_only : {"--terminal", "X display", "printf", ".config/xyraster"}) {
    EXPECT_EQ(help.find(linux_only), std::string::npos) << linux_only << "\n" << help;
  }
  for (const char* windows : {"Usage: xyraster [--batch] [--fast]", "in cmd.exe",
                              "(echo D& echo wells& echo List) | xyraster --batch",
                              "D: is the D drive", "--fast", "--version"}) {
    EXPECT_NE(help.find(windows), std::string::npos) << windows << "\n" << help;
  }
}

// --fast in the Windows program: the worked example's bytes, and a data file with an odd
// count of numbers (input past end at statement 104) giving the same rows, box and status
// both ways.
TEST_F(WindowsProgram, WithFastABatchRunGivesTheSameBytesRowsBoxAndStatus) {
  copy_example();
  folder_.write("odd/List.CSV", "Odd.csv\r\n");
  folder_.write("odd/Raster.csv", "5\r\n8\r\n15\r\n");
  folder_.write("odd/Odd.csv", "0,0\r\n10,10\r\n20\r\n");
  struct outcome {
    int status;
    std::string out;
    std::string err;
    std::string output_file;
  };
  const auto run = [&](const std::string& folder, bool fast) {
    folder_.write("in", "Z\n" + z_drive_folder(folder_.at(folder)) + "\nList\n");
    start_with_input(fast ? std::vector<std::string>{"--batch", "--fast"}
                          : std::vector<std::string>{"--batch"});
    outcome o{-1, {}, {}, {}};
    if (!wait_for([&] { return ended(); })) return o;
    o.status = exit_status();
    o.out = folder_.read("out").value_or("");
    o.err = standard_error();
    o.output_file = folder_.read(folder + "/OdB.CSV").value_or("");
    return o;
  };

  const outcome example = run("wells", true);
  EXPECT_EQ(example.status, 0) << example.err;
  EXPECT_EQ(xytest::worked_example_outputs_differing(folder_), std::vector<std::string>{});
  EXPECT_NE(example.out.find("WellNo7.csv,10,-10.9\r\n"), std::string::npos) << example.out;

  const outcome plain = run("odd", false);
  const outcome fast = run("odd", true);
  EXPECT_EQ(plain.status, 2);
  EXPECT_NE(plain.err.find("Unhandled Error #62\r\nLine: 104"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.output_file, "5,-5\r\n8,-8\r\n");
  EXPECT_EQ(fast.status, plain.status);
  EXPECT_EQ(fast.out, plain.out);
  EXPECT_NE(fast.err.find("Unhandled Error #62\r\nLine: 104"), std::string::npos) << fast.err;
  EXPECT_EQ(fast.output_file, plain.output_file);
}

// --fast in the Windows program where a reading must not outlive what the run does or be
// taken for another file's: the list overwritten by the first data file's output (SiteA.csv
// gives SiteB.CSV, the list itself), and one data file named by two spellings, which Windows
// takes for the same file. Each folder is run both ways, each time made afresh; the two agree
// on the files the folder holds afterwards, the rows, standard error and the status.
TEST_F(WindowsProgram, WithFastARunOverwritingItsListOrNamingAFileTwiceGivesTheDefaultsResults) {
  using files = std::map<std::string, std::string>;
  const std::string rising = "0,0\r\n1,10\r\n2,5\r\n3,-7.5\r\n4,2\r\n5,2\r\n6,100\r\n";
  const struct {
    const char* situation;
    const char* folder;
    const char* list;
    files fixtures;
    int status;            // what the default run gives
    const char* err_line;  // a text its standard error holds, or null for none
  } rows[] = {
      {"the list overwritten by the run's output", "overwritten", "SiteB",
       {{"SiteB.CSV", "SiteA.csv\r\nRise.csv\r\n"},
        {"Raster.csv", "5\r\n15\r\n"},
        {"SiteA.csv", "0,0\r\n10,10\r\n20,40\r\n"},
        {"Rise.csv", rising}},
       2, "Unhandled Error #53\r\nLine: 78"},
      {"one data file by two spellings", "spellings", "List",
       {{"List.CSV", "Rise.csv\r\nRISE.CSV\r\n"}, {"Raster.csv", "1.5\r\n5.5\r\n3\r\n"},
        {"Rise.csv", rising}},
       0, nullptr},
  };
  struct outcome {
    int status = -1;
    std::string out;
    std::string err;
    files folder;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.situation);
    const auto run = [&](bool fast) {
      const std::string folder = row.folder;  // the same name both ways: the rows show it
      fs::remove_all(folder_.at(folder));
      for (const auto& [name, bytes] : row.fixtures) folder_.write(folder + "/" + name, bytes);
      folder_.write("in", "Z\n" + z_drive_folder(folder_.at(folder)) + "\n" + row.list + "\n");
      start_with_input(fast ? std::vector<std::string>{"--batch", "--fast"}
                            : std::vector<std::string>{"--batch"});
      outcome o;
      if (!wait_for([&] { return ended(); })) return o;
      o.status = exit_status();
      o.out = folder_.read("out").value_or("");
      o.err = standard_error();
      for (const auto& entry : fs::directory_iterator(folder_.at(folder))) {
        std::ifstream in(entry.path(), std::ios::binary);
        o.folder[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
      }
      return o;
    };
    const outcome plain = run(false);
    const outcome fast = run(true);
    EXPECT_EQ(plain.status, row.status) << plain.err;
    if (row.err_line) {
      EXPECT_NE(plain.err.find(row.err_line), std::string::npos) << plain.err;
    } else {
      EXPECT_EQ(plain.err, "");
    }
    EXPECT_NE(plain.out.find(std::string("? ") + row.list), std::string::npos) << plain.out;
    EXPECT_EQ(fast.status, plain.status);
    EXPECT_EQ(fast.err, plain.err);
    EXPECT_EQ(fast.out, plain.out);
    EXPECT_EQ(fast.folder, plain.folder);
  }
}

}  // namespace
