// A front end that fills in nothing but its loop, which only reads the page and types what a
// person would, runs the worked example to the end: the front-end contract is all a front
// end needs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"

namespace {

TEST(page_reader, runs_the_worked_example_to_its_end) {
  xytest::temp_dir drive;
  xytest::drive_config drives;
  drives.map('d', drive.path());
  xytest::copy_worked_example(drive);
  xytest::child_process reader({XY_PAGE_READER, "D", "wells", "List"}, {{"DISPLAY", nullptr}});
  ASSERT_TRUE(reader.started());
  ASSERT_TRUE(reader.wait_for_end(std::chrono::seconds(60)).has_value())
      << "the run hung: " << reader.describe();
  EXPECT_EQ(reader.exit_status(), 0) << reader.describe();
  EXPECT_EQ(xytest::worked_example_outputs_differing(drive), std::vector<std::string>{});
}

}  // namespace
