// The statement protocol: skipped work under a pending error, conditions, labels, pause and
// stop at statement boundaries, and the return stack.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/frame/statements.h"
#include "tests/support/scripted.h"

namespace {

using namespace std::chrono_literals;

// Exercises rt::routine, the per-statement calls of a running program: end closes a statement,
// test and test_strings evaluate a condition, label records a line label, and call and ret use the
// shared return_stack. A pending error is shown at these points through the scripted backend,
// which SetUp makes answer Yes to every box, so the error is cleared and the program goes on.
// Pause and stop are driven from the test thread through suspend_flag, event_flag and stop_request
// while a program thread sits at a statement boundary. reported_lines turns the recorded boxes
// back into the line numbers they reported.
class Statements : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &xytest::scripted();
    xytest::fresh_runtime();
    backend_->answer_boxes({}, platform::kIdYes);
  }
  std::vector<uint32_t> reported_lines() const {
    std::vector<uint32_t> lines;
    for (const auto& b : backend_->boxes()) {
      // Skips the six characters of "Line: "; stoul stops at the following space, so "Line: 141
      // (in main module)..." gives 141.
      lines.push_back(static_cast<uint32_t>(std::stoul(b.text.substr(6))));
    }
    return lines;
  }
  platform::scripted_backend* backend_ = nullptr;
};

// Stands for a runtime operation: does its work only while no error is pending.
struct operation_log {
  // Ids of the operations that actually ran, in order.
  std::vector<int> done;
  void op(int id) {
    if (!rt::error_pending()) done.push_back(id);
  }
};

TEST_F(Statements, PendingErrorSkipsTheRestOfTheStatementAndIsReportedWithItsNumber) {
  operation_log log;
  rt::routine r;
  log.op(1);
  r.end(10);
  log.op(2);
  rt::raise_error(53);
  log.op(3);  // same statement, after the error: skipped
  r.end(11);
  log.op(4);  // the user continued: the next statement runs normally
  r.end(12);

  EXPECT_EQ(log.done, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(reported_lines(), (std::vector<uint32_t>{11}));
}

TEST_F(Statements, ConditionsCountTrueUnderAPendingErrorAndOnlyThenCheckEvents) {
  rt::routine r;
  // With no error pending, a false condition stays false and shows no box.
  EXPECT_FALSE(r.test(25, false));
  EXPECT_TRUE(backend_->boxes().empty());

  rt::raise_error(62);
  EXPECT_TRUE(r.test(25, false)) << "a pending error makes the condition count as true";
  EXPECT_EQ(reported_lines(), (std::vector<uint32_t>{25}));
  EXPECT_FALSE(r.test(26, false)) << "the error was cleared by the dialog";

  // Events are checked only when the condition is true: event_flag survives the false test at 27
  // and is cleared by the true test at 28.
  rt::event_flag = 1;  // something pending, but the condition is false: no event check
  EXPECT_FALSE(r.test(27, false));
  EXPECT_EQ(rt::event_flag.load(), 1);
  EXPECT_TRUE(r.test(28, true));
  EXPECT_EQ(rt::event_flag.load(), 0);
}

TEST_F(Statements, StringConditionsReleaseTheirTemporariesBeforeTheBranch) {
  rt::routine r;
  // temp_mark counts live temporary strings; test_strings must bring it back to this mark once it
  // has the condition's value.
  const uint32_t mark = rt::temp_mark();
  rt::rt_string* a = rt::str_from_cstr("key");
  rt::rt_string* empty = rt::str_from_cstr("");
  EXPECT_GT(rt::temp_mark(), mark);
  EXPECT_TRUE(r.test_strings(26, rt::str_not_equal(a, empty)));
  EXPECT_EQ(rt::temp_mark(), mark);
  EXPECT_FALSE(r.test_strings(26, rt::str_not_equal(rt::str_from_cstr(""), rt::str_from_cstr(""))));
  EXPECT_EQ(rt::temp_mark(), mark);
}

TEST_F(Statements, LabelsRecordTheirNumberAndCheckEventsWithTheirStatementNumber) {
  rt::routine r;
  rt::raise_error(5);
  // The first argument is the line used in the report; the second, 2000, is stored as the label
  // and read back as a double.
  r.label(76, 2000);
  EXPECT_EQ(rt::error_state.line_label, 2000.0);
  EXPECT_EQ(reported_lines(), (std::vector<uint32_t>{76}));
}

TEST_F(Statements, PauseHoldsTheProgramAtTheNextBoundaryUntilCleared) {
  std::atomic<int> reached{0};
  // Both flags are set, because the boundary looks at pause only when event_flag is set.
  rt::suspend_flag = 1;
  rt::event_flag = 1;
  std::thread program([&] {
    rt::routine r;
    reached = 1;
    r.end_plain(41);  // waits here while paused
    reached = 2;
  });
  while (reached.load() == 0) std::this_thread::yield();
  // 60 ms gives the program thread time to pass the boundary if pausing were broken.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(reached.load(), 1) << "the program must wait at the statement boundary";
  rt::suspend_flag = 0;
  program.join();
  EXPECT_EQ(reached.load(), 2);
  // Pausing and resuming never ends the program.
  EXPECT_EQ(rt::exit_acknowledged.load(), 0);
}

TEST_F(Statements, StopRequestWinsOverPause) {
  std::atomic<bool> passed{false};
  rt::suspend_flag = 1;
  rt::event_flag = 1;
  std::thread program([&] {
    rt::routine::end_plain(41);
    passed = true;
  });
  std::this_thread::sleep_for(30ms);
  // Set while the thread is still held by the pause; it must park, not pass the boundary.
  rt::stop_request = 1;
  while ((rt::exit_acknowledged.load() & 1) == 0) std::this_thread::yield();
  program.detach();  // parked for good
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(passed.load());
  EXPECT_EQ(rt::exit_acknowledged.load(), 1);
}

TEST_F(Statements, NestedPushesGrowTheStackKeepingEveryEntry) {
  EXPECT_EQ(rt::return_stack.capacity, 16384);
  // Codes cycle 1 to 7. After 16384 pushes, which fill the starting capacity, the capacity reads
  // 32768, twice the start.
  for (uint32_t i = 0; i < 16384; ++i) rt::routine::call(i % 7 + 1);
  EXPECT_EQ(rt::return_stack.count, 16384u);
  EXPECT_EQ(rt::return_stack.capacity, 32768);
  for (uint32_t i = 16384; i-- > 0;) {
    // Entries come back last in, first out; ret returns the popped code when it is among the codes
    // it is given.
    ASSERT_EQ(rt::routine::ret(132, {1, 2, 3, 4, 5, 6, 7}), i % 7 + 1) << i;
  }
  EXPECT_TRUE(backend_->boxes().empty());
}

TEST_F(Statements, ReturnWithEmptyStackOrUnknownCodeRaisesThree) {
  // Empty stack.
  EXPECT_EQ(rt::routine::ret(141, {2}), 0u);
  // A code the returning routine does not know.
  rt::routine::call(9);
  // ret returns 0 and raises 3 both for an empty stack and for a popped code missing from its
  // list. The popped 9 is still removed, so the count is 0.
  EXPECT_EQ(rt::routine::ret(73, {3, 4, 5, 6, 7}), 0u);
  EXPECT_EQ(rt::return_stack.count, 0u);

  auto boxes = backend_->boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Line: 141 (in main module)\nRETURN without GOSUB\nContinue?");
  EXPECT_EQ(boxes[1].text, "Line: 73 (in main module)\nRETURN without GOSUB\nContinue?");
}

}  // namespace
