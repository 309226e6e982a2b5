// The page that the README's worked example leaves: rows 1 to 24 as the tool prints them,
// each as long as its text (row 25 holds the closing prompt where one is shown). Every front
// end shows these rows: the window draws them, the terminal shows them, a batch run writes
// them out.
#pragma once

#include <string>

namespace xytest {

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
