// Many folders at once: the README's GNU parallel command runs `xyraster --batch --fast` for
// every folder of a list, eight at a time, and each run leaves its own folder's outputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 120s;  // eight runs on a loaded two-core machine

// The README's command for many folders, word for word: one folder of folders.txt per job,
// its answers typed through printf, the rows of each run tagged with its folder in runs.txt.
constexpr char kCommand[] =
    R"(parallel -j 8 --tag "printf 'D\n%s\nList\n' {} | xyraster --batch --fast" :::: folders.txt > runs.txt)";

struct folder {
  const char* answer;  // as the list names it and the tool is told
  const char* path;    // on the drive
};

// Names the command must hand to the tool unchanged: a space, a quote, a backslash.
constexpr folder kFolders[] = {
    {"wells", "wells"},           {"Two Words", "Two Words"}, {"it's", "it's"},
    {"deep\\north", "deep/north"}, {"deep\\south", "deep/south"}, {"wells-6", "wells-6"},
    {"wells-7", "wells-7"},       {"wells-8", "wells-8"},
};

// The rows a run on `answer` writes, each tagged with the folder as parallel's --tag does.
std::string tagged_rows(const std::string& answer) {
  std::string rows;
  for (int row = 1; row < xytest::kWorkedExampleRows; ++row) {
    std::string text = xytest::kWorkedExamplePage[row - 1];
    if (text == "? wells") text = "? " + answer;
    rows += answer + "\t" + text + "\n";
  }
  return rows;
}

TEST(ParallelRuns, TheReadmeCommandRunsEveryFolderOfTheListAtOnce) {
  ASSERT_TRUE(fs::exists("/usr/bin/parallel")) << "GNU parallel is missing (scripts/install-deps)";
  const xytest::temp_dir drive;
  const xytest::temp_dir work;  // folders.txt, runs.txt and parallel's own files
  const xytest::drive_config drives;
  drives.map('d', drive.path());
  std::string list;
  for (const folder& f : kFolders) {
    xytest::copy_worked_example(drive, f.path);
    list += std::string(f.answer) + "\n";
  }
  work.write("folders.txt", list);
  work.make_folder("parallel-home");

  // `xyraster` on the search path is the program built here.
  const std::string path = fs::path(XY_PROGRAM).parent_path().string() + ":" + std::getenv("PATH");
  const std::string parallel_home = work.at("parallel-home");
  xytest::child_process shell(
      {"/bin/sh", "-c", "cd '" + work.path() + "' && " + kCommand},
      {{"DISPLAY", nullptr}, {"PATH", path.c_str()}, {"PARALLEL_HOME", parallel_home.c_str()}},
      {.stderr_file = work.at("err"), .stdin_file = "/dev/null"});
  ASSERT_TRUE(shell.wait_for_end(kLimit).has_value()) << "still running after " << kLimit.count()
                                                      << " s";
  EXPECT_EQ(shell.exit_status(), 0) << shell.describe() << "\n" << work.read("err").value_or("");
  EXPECT_EQ(work.read("err").value_or("?"), "");

  // Every folder holds its own outputs, and runs.txt each run's rows as one block, tagged.
  const std::string runs = work.read("runs.txt").value_or("");
  size_t blocks = 0;
  for (const folder& f : kFolders) {
    SCOPED_TRACE(f.answer);
    EXPECT_EQ(xytest::worked_example_outputs_differing(drive, f.path), std::vector<std::string>{});
    const std::string rows = tagged_rows(f.answer);
    EXPECT_NE(runs.find(rows), std::string::npos) << runs;
    blocks += rows.size();
  }
  EXPECT_EQ(runs.size(), blocks) << "runs.txt holds more than the runs' rows:\n" << runs;
}

}  // namespace
