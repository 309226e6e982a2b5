// The README's worked example, exactly as shipped under examples/: the folder copied to a
// temporary folder (drive D: on Linux), the three answers of the README, the outputs
// compared with the files the README shows, and the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/worked_example.h"
#include "tests/tool/tool_run.h"

namespace {

using xytest::tool_run;

TEST(WorkedExample, TheReadmeAnswersGiveTheReadmeOutputs) {
  tool_run run;
  xytest::copy_worked_example(run.folder());

  run.start();
  ASSERT_TRUE(run.answer({run.disk(), run.folder_answer("wells"), "List"}));
  ASSERT_TRUE(run.close_at_prompt());

  EXPECT_EQ(xytest::worked_example_outputs_differing(run.folder()), std::vector<std::string>{});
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
