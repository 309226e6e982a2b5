// The runtime's boxes go to the installed front end and are answered as it answers them: an
// error report as the window's own box, an alert as a box of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/frame/statements.h"
#include "runtime/front_end.h"
#include "tests/support/scripted.h"

namespace {

// What the front end showed, as "caption|text", with "(owned)" for a box of the window.
// Never destroyed: a program thread parked by an earlier No keeps its front end after its
// test has ended.
std::mutex& g_lock = *new std::mutex;
std::vector<std::string>& g_shown = *new std::vector<std::string>;

// Answers every box No and writes down what it showed.
int answer_no(const char* text, const char* caption, uint32_t, bool owned) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_shown.push_back(std::string(caption) + "|" + text + (owned ? " (owned)" : ""));
  return platform::kIdNo;
}

std::vector<std::string> shown() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_shown;
}

class FrontEndBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    xytest::scripted();
    xytest::fresh_runtime();
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_shown.clear();
    }
    rt::front_end f;
    f.message_box = answer_no;
    xytest::install_test_front_end(f);
  }
};

TEST_F(FrontEndBoxes, TheErrorDialogIsTheFrontEndsAndNoEndsTheProgram) {
  std::atomic<bool> continued{false};
  std::thread program([&] {
    rt::raise_error(53);
    rt::routine::end_plain(23);
    continued = true;
  });
  while ((rt::exit_acknowledged.load() & 1) == 0 && !continued.load()) {
    std::this_thread::yield();
  }
  if (continued.load()) {
    program.join();
  } else {
    program.detach();  // parked for good, as the real program thread is
  }
  EXPECT_FALSE(continued.load()) << "No must not let the program go on";
  EXPECT_EQ(rt::program_ended.load(), 1);
  EXPECT_EQ(shown(), std::vector<std::string>{"Unhandled Error #53|Line: 23 (in main module)\n"
                                              "File not found\nContinue? (owned)"});
}

TEST_F(FrontEndBoxes, AnAlertIsABoxOfItsOwn) {
  rt::alert_text("shown by the front end");
  EXPECT_EQ(shown(), std::vector<std::string>{"Alert|shown by the front end"});
}

}  // namespace
