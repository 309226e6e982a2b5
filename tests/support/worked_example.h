// The README's worked example for the tests of every front end: its folder (examples/wells)
// copied into a test's drive, the check of its outputs against examples/expected, and the
// page it leaves. Its users define XY_EXAMPLES, the examples folder of the source tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace xytest {

// The whole file; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the worked example's input files to `folder` of `drive`: never its outputs, which
// a run of the example in the source tree may have left beside them.
inline void copy_worked_example(const temp_dir& drive, const std::string& folder = "wells") {
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(XY_EXAMPLES) / "wells")) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with("B.CSV")) drive.write(folder + "/" + name, file_bytes(entry.path()));
  }
}

// The outputs of examples/expected that `folder` of `drive` lacks or holds with other bytes;
// empty when every one is there byte for byte. An examples/expected without its two files
// counts as a difference, so that the comparison cannot pass on nothing.
inline std::vector<std::string> worked_example_outputs_differing(
    const temp_dir& drive, const std::string& folder = "wells") {
  constexpr size_t kOutputs = 2;  // SiteB.CSV and WellNoB.CSV
  std::vector<std::string> differing;
  size_t compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(XY_EXAMPLES) / "expected")) {
    const std::string name = entry.path().filename().string();
    if (drive.read(folder + "/" + name) != file_bytes(entry.path())) differing.push_back(name);
    ++compared;
  }
  if (compared != kOutputs) differing.push_back("examples/expected holds " +
                                                std::to_string(compared) + " files");
  return differing;
}

// The page the example leaves: rows 1 to 24 as the tool prints them, each as long as its
// text (row 25 holds the closing prompt where one is shown). Every front end shows these
// rows: the window draws them, the terminal shows them, a batch run writes them out.

constexpr int kWorkedExampleRows = 24;

inline const std::string kWorkedExamplePage[kWorkedExampleRows] = {
    "",
    "Enter disk letter for the system data (e.g., C)? D",
    "",
    "INPUT THE FOLDER NAME (e.g.,Working\\LA)",
    "C:\\ in front of folder name is implied.",
    "Output files will appear in this folder.",
    "? wells",
    "",
    "",
    "INPUT PATHS FILE NAME (e.g., FileList)",
    ".CSV file name extension is implied.",
    "? List",
    "",
    "SiteA.csv,1,-1.9",
    "SiteA.csv,2.5,-2.9",
    "SiteA.csv,5,-3.5",
    "SiteA.csv,7.5,-2.5",
    "SiteA.csv,10,-4.1",
    "WellNo7.csv,1,-.5",
    "WellNo7.csv,2.5,-3.4",
    "WellNo7.csv,5,-6.5",
    "WellNo7.csv,7.5,-8.7",
    "WellNo7.csv,10,-10.9",
    ""};

}  // namespace xytest
