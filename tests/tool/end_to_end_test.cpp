// The whole tool headless: the three answers typed, fixture folders on drive D:, every output
// file compared byte for byte, the error boxes and their answers, and the page's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/wine.h"
#include "tests/tool/tool_run.h"

namespace {

using xytest::answers;
using xytest::tool_run;
using files = std::map<std::string, std::string>;

constexpr int kIdYes = platform::kIdYes;
constexpr int kIdNo = platform::kIdNo;
constexpr char kFolder[] = "Data/Wells/";  // below the run's folder

// The answers that name kFolder and its list "List.CSV".
answers wells(const tool_run& run) {
  return {run.disk(), run.folder_answer("Data\\Wells"), "List"};
}

// The error of opening a folder's name with a trailing separator: 76 (path not found) on
// Windows and Linux; Wine answers such a name with access denied, 70.
const char* const kFolderNameError = xytest::under_wine() ? "70" : "76";

// The rows the dialogue leaves on the page (rows 1-13) for `a`; the first result line goes
// on row 14.
std::vector<std::string> dialogue_rows(const answers& a) {
  return {"",
          "Enter disk letter for the system data (e.g., C)? " + a.disk,
          "",
          "INPUT THE FOLDER NAME (e.g.,Working\\LA)",
          "C:\\ in front of folder name is implied.",
          "Output files will appear in this folder.",
          "? " + a.folder,
          "",
          "",
          "INPUT PATHS FILE NAME (e.g., FileList)",
          ".CSV file name extension is implied.",
          "? " + a.list,
          ""};
}

// The page after the run: the dialogue, `lines`, and with `prompt` the closing prompt alone
// on row 25.
std::vector<std::string> page_after(const answers& a, const std::vector<std::string>& lines,
                                    bool prompt) {
  std::vector<std::string> rows = dialogue_rows(a);
  rows.insert(rows.end(), lines.begin(), lines.end());
  if (prompt) {
    rows.resize(24);
    rows.push_back("Press any key to continue");
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Every file below `root`, by its path relative to it, with its bytes.
files files_below(const xytest::temp_dir& root) {
  files out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string relative =
        std::filesystem::relative(entry.path(), root.path()).generic_string();
    out[relative] = root.read(relative).value_or("<unreadable>");
  }
  return out;
}

// One run: fixtures in, answers typed, boxes answered; afterwards every file of the folder,
// the boxes and the page.
struct run_case {
  const char* name;
  files fixtures;                     // below Data/Wells/
  std::vector<int> box_answers;       // in order; a box beyond them is answered Yes
  files outputs;                      // the files the run adds, below Data/Wells/
  std::vector<std::string> boxes;     // "caption | first line" of each box
  std::vector<std::string> lines;     // the page from row 14 on
  bool closing_prompt;                // the run ends at the prompt (else by a No)
};

void PrintTo(const run_case& c, std::ostream* os) { *os << c.name; }

const std::string kTwoSlopes = "0,0\r\n10,100\r\n20,0\r\n";

const run_case kCases[] = {
    {"answers D, Data\\Wells and List: list, raster, data and output in that folder",
     {{"List.CSV", "SiteA.csv\r\nWellNo7.csv\r\n"},
      {"Raster.csv", "0\r\n5\r\n10\r\n15\r\n30\r\n"},
      {"SiteA.csv", kTwoSlopes},
      {"WellNo7.csv", "0,10\r\n40,-30\r\n"}},
     {},
     // x=30 lies beyond the last data X: extrapolated along (10,100)-(20,0).
     {{"SiteB.CSV", "0,0\r\n5,-50\r\n10,-100\r\n15,-50\r\n30,-100\r\n"},
      {"WellNoB.CSV", "0,-10\r\n5,-5\r\n10,0\r\n15,-5\r\n30,-20\r\n"}},
     {},
     {"SiteA.csv,0,0", "SiteA.csv,5,-50", "SiteA.csv,10,-100", "SiteA.csv,15,-50",
      "SiteA.csv,30,-100", "WellNo7.csv,0,-10", "WellNo7.csv,5,-5", "WellNo7.csv,10,0",
      "WellNo7.csv,15,-5", "WellNo7.csv,30,-20"},
     true},
    {"spaces around a list line's name are dropped for data path, output name and echo",
     // Quoted, the spaces inside reach the routine, which trims them itself.
     {{"List.CSV", "   \"  SiteA.csv  \"   \r\n"},
      {"Raster.csv", "15\r\n"},
      {"SiteA.csv", kTwoSlopes}},
     {},
     {{"SiteB.CSV", "15,-50\r\n"}},
     {},
     {"SiteA.csv,15,-50"},
     true},
    {"a name of five characters gives B.CSV",
     {{"List.CSV", "a.csv\r\n"}, {"Raster.csv", "10\r\n"}, {"a.csv", kTwoSlopes}},
     {},
     {{"B.CSV", "10,-100\r\n"}},
     {},
     {"a.csv,10,-100"},
     true},
    {"an empty list line opens the folder itself: 76 at 78, then the reads of a closed file",
     {{"List.CSV", "\r\nSiteA.csv\r\n"}, {"Raster.csv", "5\r\n"}, {"SiteA.csv", kTwoSlopes}},
     {},
     // The empty name's output is B.CSV; its value comes from a zero-width interval (0).
     {{"B.CSV", "5,0\r\n"}, {"SiteB.CSV", "5,-50\r\n"}},
     {std::string("Unhandled Error #") + kFolderNameError + " | Line: 78 (in main module)",
      "Unhandled Error #52 | Line: 79 (in main module)",
      "Unhandled Error #52 | Line: 80 (in main module)",
      "Unhandled Error #52 | Line: 89 (in main module)"},
     {",5,0", "SiteA.csv,5,-50"},
     true},
    {"an empty list goes straight to the end",
     {{"List.CSV", ""}, {"Raster.csv", "5\r\n"}, {"SiteA.csv", kTwoSlopes}},
     {},
     {},
     {},
     {},
     true},
    {"two names on one line are two data files; a quoted name keeps its comma",
     {{"List.CSV", "SiteA.csv,WellNo7.csv\r\n\"Site,Q.csv\"\r\n"},
      {"Raster.csv", "10\r\n"},
      {"SiteA.csv", kTwoSlopes},
      {"WellNo7.csv", "0,10\r\n40,-30\r\n"},
      {"Site,Q.csv", "0,1\r\n20,3\r\n"}},
     {},
     {{"SiteB.CSV", "10,-100\r\n"}, {"WellNoB.CSV", "10,0\r\n"}, {"Site,B.CSV", "10,-2\r\n"}},
     {},
     {"SiteA.csv,10,-100", "WellNo7.csv,10,0", "Site,Q.csv,10,-2"},
     true},
    {"interpolation: upper end, second interval, the first X, a zero-width interval",
     {{"List.CSV", "One.csv\r\nTwo.csv\r\nFirst.csv\r\nSame.csv\r\n"},
      {"Raster.csv", "10\r\n15\r\n"},
      {"One.csv", "0,0\r\n10,100\r\n"},
      {"Two.csv", kTwoSlopes},
      // y1 exactly at the first X; at 15 the magnitude 1.125 rounds to 1.1.
      {"First.csv", "10,2.25\r\n20,0\r\n"},
      // X=10 is the X of both first points: a zero-width interval, written as 0.
      {"Same.csv", "10,1\r\n10,5\r\n20,25\r\n"}},
     {},
     {{"OnB.CSV", "10,-100\r\n15,-150\r\n"},
      {"TwB.CSV", "10,-100\r\n15,-50\r\n"},
      {"FirsB.CSV", "10,-2.3\r\n15,-1.1\r\n"},
      {"SamB.CSV", "10,0\r\n15,-15\r\n"}},
     {},
     {"One.csv,10,-100", "One.csv,15,-150", "Two.csv,10,-100", "Two.csv,15,-50",
      "First.csv,10,-2.3", "First.csv,15,-1.1", "Same.csv,10,0", "Same.csv,15,-15"},
     true},
    {"X below the first data X: the two messages, no line for it, the closing prompt",
     {{"List.CSV", "Lower.csv\r\n"}, {"Raster.csv", "7\r\n3\r\n9\r\n"},
      {"Lower.csv", "5,1\r\n10,2\r\n"}},
     {},
     {{"LoweB.CSV", "7,-1.4\r\n"}},
     {},
     {"Lower.csv,7,-1.4", "Value of X = <3> is below the range of input data",
      "program terminated"},
     true},
    {"a data file with one pair: input past end at 80, answered Yes",
     {{"List.CSV", "Short.csv\r\n"}, {"Raster.csv", "5\r\n"}, {"Short.csv", "1,2\r\n"}},
     {kIdYes},
     // x2 = 0 after the failed read, y2 still 0: the line through (1,2) and (0,0) at 5.
     {{"ShorB.CSV", "5,-10\r\n"}},
     {"Unhandled Error #62 | Line: 80 (in main module)"},
     {"Short.csv,5,-10"},
     true},
    {".25 and -.5 are written without a leading zero",
     {{"List.CSV", "Half1.csv\r\n"}, {"Raster.csv", "0.25\r\n"}, {"Half1.csv", "0,0\r\n1,2\r\n"}},
     {},
     {{"HalfB.CSV", ".25,-.5\r\n"}},
     {},
     {"Half1.csv,.25,-.5"},
     true},
    {"two list lines with the same output name: the second rewrites the first",
     {{"List.CSV", "SiteA.csv\r\nSiteZ.csv\r\n"},
      {"Raster.csv", "10\r\n"},
      {"SiteA.csv", kTwoSlopes},
      {"SiteZ.csv", "0,0\r\n10,7\r\n"}},
     {},
     {{"SiteB.CSV", "10,-7\r\n"}},
     {},
     {"SiteA.csv,10,-100", "SiteZ.csv,10,-7"},
     true},
    {"a missing list: 53 at 23; Yes goes on to the closed file's 52 at 25; No ends the run",
     {{"Raster.csv", "5\r\n"}},
     {kIdYes, kIdNo},
     {},
     {"Unhandled Error #53 | Line: 23 (in main module)",
      "Unhandled Error #52 | Line: 25 (in main module)"},
     {},
     false},
};

class EndToEnd : public ::testing::TestWithParam<run_case> {};

TEST_P(EndToEnd, OutputFilesBoxesAndPage) {
  const run_case& c = GetParam();
  tool_run run;
  files expected_files;
  for (const auto& [name, bytes] : c.fixtures) {
    run.folder().write(kFolder + name, bytes);
    expected_files[kFolder + name] = bytes;
  }
  for (const auto& [name, bytes] : c.outputs) expected_files[kFolder + name] = bytes;
  run.backend().answer_boxes(c.box_answers, kIdYes);

  run.start();
  ASSERT_TRUE(run.answer(wells(run))) << "the dialogue did not take the answers";
  if (c.closing_prompt) {
    ASSERT_TRUE(run.close_at_prompt()) << "no closing prompt, or it did not end the run";
  } else {
    ASSERT_TRUE(tool_run::wait_for(xytest::main_routine_ended)) << "the run did not end";
  }
  EXPECT_EQ(rt::program_ended.load(), 1);

  EXPECT_EQ(files_below(run.folder()), expected_files);
  EXPECT_EQ(run.error_boxes(), c.boxes);
  EXPECT_EQ(tool_run::rows(), page_after(wells(run), c.lines, c.closing_prompt));
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<run_case>& info) {
                           return "case_" + std::to_string(info.index);
                         });

}  // namespace

namespace {

// A key pressed while the tool works ends the run at the next key check: every line written
// so far stays in the output file, no further line follows, and the closing prompt still
// waits for a key of its own.
TEST(EndToEndKeys, AKeyMidRunEndsTheRunAtTheNextKeyCheck) {
  constexpr int kRasterValues = 20000;  // far more than can pass while the key is typed
  tool_run run;
  std::string raster;
  for (int i = 0; i < kRasterValues; ++i) raster += "1\r\n";
  const std::string line = "1,-10\r\n";  // on (0,0)-(10,100) at X=1
  run.folder().write(std::string(kFolder) + "List.CSV", "Long1.csv\r\n");
  run.folder().write(std::string(kFolder) + "Raster.csv", raster);
  run.folder().write(std::string(kFolder) + "Long1.csv", "0,0\r\n10,100\r\n");

  run.start();
  ASSERT_TRUE(run.answer(wells(run)));
  ASSERT_TRUE(tool_run::wait_for([] { return xytest::shown_row(14) == "Long1.csv,1,-10"; }));
  xytest::type_keys("x");
  ASSERT_TRUE(run.close_at_prompt());

  const std::string written = run.folder().read(std::string(kFolder) + "LongB.CSV").value_or("");
  const size_t lines = written.size() / line.size();
  EXPECT_GE(lines, 1u);
  EXPECT_LT(lines, static_cast<size_t>(kRasterValues)) << "the key did not end the run";
  std::string whole_lines;
  for (size_t i = 0; i < lines; ++i) whole_lines += line;
  EXPECT_EQ(written, whole_lines);
  // One echo per line written (rows 14-24 hold eleven before the page scrolls), the last
  // one right above the prompt's blank rows; no error was reported.
  std::vector<std::string> rows = tool_run::rows();
  ASSERT_EQ(rows.back(), "Press any key to continue");
  rows.pop_back();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "Long1.csv,1,-10");
  if (lines <= 11) {
    EXPECT_EQ(static_cast<size_t>(std::count(rows.begin(), rows.end(), rows.back())), lines);
  }
  EXPECT_TRUE(run.error_boxes().empty());
}

}  // namespace

namespace {

#ifndef _WIN32  // Its answers name drive D:, which only the Linux runs map to the test's
                // folder; the Windows build reads such names by the same rule, shown by
                // tests/win32/names_test.cpp and tests/wine/.
// Names beyond ASCII through the whole tool: the folder and list are typed in code page 1252
// (0xFC is "ü") and found under their UTF-8 names on disk; the list names its data files in
// UTF-8 and in 1252, and both reach the one UTF-8 file. The output name is cut from the data
// name's bytes before it is read: "SüdA.csv" gives "SüdB.CSV" in UTF-8, while "Brü.csv",
// whose cut keeps only the first byte of "ü", gives a name read as 1252 ("BrÃB.CSV").
TEST(EndToEndNames, TypedCodePage1252AndListedUtf8MeetInUtf8Names) {
  tool_run run;
  const std::string folder = "Data/Brücke/";
  const answers typed{"D", "Data\\Br\xFC" "cke", "Pr\xFC" "fliste"};
  const files fixtures = {
      {"Prüfliste.CSV", "Messstelle SüdA.csv\r\nBrü.csv\r\nMessstelle S\xFC" "dA.csv\r\n"},
      {"Raster.csv", "10\r\n"},
      {"Messstelle SüdA.csv", kTwoSlopes},
      {"Brü.csv", "0,0\r\n10,7\r\n"},
  };
  files expected;
  for (const auto& [name, bytes] : fixtures) {
    run.folder().write(folder + name, bytes);
    expected[folder + name] = bytes;
  }
  expected[folder + "Messstelle SüdB.CSV"] = "10,-100\r\n";
  expected[folder + "BrÃB.CSV"] = "10,-7\r\n";
  run.backend().answer_boxes({}, kIdNo);  // an error ends the run

  run.start();
  ASSERT_TRUE(run.answer(typed)) << "the dialogue did not take the answers";
  const bool closed = run.close_at_prompt();
  EXPECT_EQ(run.error_boxes(), std::vector<std::string>{});
  ASSERT_TRUE(closed) << "no closing prompt, or it did not end the run";

  EXPECT_EQ(files_below(run.folder()), expected);
  // The page shows each name's bytes as they were typed or read.
  EXPECT_EQ(tool_run::rows(),
            page_after(typed,
                       {"Messstelle SüdA.csv,10,-100", "Brü.csv,10,-7",
                        "Messstelle S\xFC" "dA.csv,10,-100"},
                       true));
}
#endif

}  // namespace
