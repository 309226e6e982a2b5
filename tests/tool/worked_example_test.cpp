// The README's worked example, exactly as shipped under examples/: the folder copied to a
// temporary folder (drive D: on Linux), the three answers of the README, the outputs compared with the files
// the README shows, and the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/tool/tool_run.h"

namespace {

namespace fs = std::filesystem;
using xytest::tool_run;

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WorkedExample, TheReadmeAnswersGiveTheReadmeOutputs) {
  const fs::path examples = XY_EXAMPLES;
  tool_run run;
  for (const auto& entry : fs::directory_iterator(examples / "wells")) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("B.CSV")) continue;  // left by someone's own run of the example
    run.folder().write("wells/" + name, bytes_of(entry.path()));
  }

  run.start();
  ASSERT_TRUE(run.answer({run.disk(), run.folder_answer("wells"), "List"}));
  ASSERT_TRUE(run.close_at_prompt());

  int compared = 0;
  for (const auto& entry : fs::directory_iterator(examples / "expected")) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(run.folder().read("wells/" + name).value_or("<missing>"), bytes_of(entry.path()))
        << name;
    ++compared;
  }
  EXPECT_EQ(compared, 2);
  EXPECT_TRUE(run.error_boxes().empty());
  // The echo: one line per output line, data-file name first.
  const std::string echoes[] = {"SiteA.csv,1,-1.9",    "SiteA.csv,2.5,-2.9",  "SiteA.csv,5,-3.5",
                                "SiteA.csv,7.5,-2.5",  "SiteA.csv,10,-4.1",   "WellNo7.csv,1,-.5",
                                "WellNo7.csv,2.5,-3.4", "WellNo7.csv,5,-6.5", "WellNo7.csv,7.5,-8.7",
                                "WellNo7.csv,10,-10.9"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(xytest::shown_row(14 + i), echoes[i]);
  EXPECT_EQ(xytest::shown_row(12), "? List");
  EXPECT_TRUE(xytest::closing_prompt_shown());
}

}  // namespace
