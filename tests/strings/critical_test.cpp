// Exhausted low string area: the critical box and the exit with status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/strings/strings.h"
#include "tests/support/scripted.h"

namespace {

using namespace rt;

// Writes every box to stderr, where the death test's pattern sees it, and answers OK.
void show_boxes_on_stderr() {
  xytest::scripted().answer_boxes_with([](const platform::box_record& box) {
    std::fprintf(stderr, "BOX %s :: %s\n", box.caption.c_str(), box.text.c_str());
    return platform::kIdOk;
  });
}

TEST(StringCriticalErrors, ExhaustedLowAreaShowsItsBoxAndExitsZero) {
  struct Case {
    const char* name;
    void (*provoke)();
    const char* box;
  };
  const Case cases[] = {
      {"descriptor slots used up",
       [] {
         for (int i = 0; i < 65536; ++i) str_new_low(0, false);
       },
       "BOX Critical Error #14 :: Out of memory"},
      {"no room after compaction",
       [] {
         str_new_low(40000, false);
         str_new_low(30000, true);
       },
       "BOX Critical Error #13 :: Out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xytest::fresh_runtime();
    EXPECT_EXIT(
        {
          show_boxes_on_stderr();
          c.provoke();
          std::fprintf(stderr, "no critical error\n");
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), c.box);
  }
}

}  // namespace
