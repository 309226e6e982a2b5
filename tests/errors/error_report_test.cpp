// raise_error, the error dialog and the critical boxes, answered by the scripted backend.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/frame/statements.h"
#include "tests/support/scripted.h"

namespace {

using platform::kIdNo;
using platform::kIdOk;
using platform::kIdYes;

// Drives the runtime's error reporting through the scripted backend, which records every box it is
// asked to show and answers it from a queued script or from a callback. A non-critical raise_error
// only records the number and sets event_flag. The Yes/No dialog comes later, from
// statement_event, which supplies the line and an optional include file. The answer decides what
// happens next: Yes, or a box that could not be shown, clears the error; No or Ok ends the program
// and parks the calling thread, which run_as_program observes. Critical numbers show an Ok box and
// end the process at once, so they are checked in death tests whose box text is echoed to stderr.
class ErrorReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Threadsafe death tests run each EXPECT_EXIT child from a fresh start of the test binary.
    // Earlier tests leave parked program threads detached, and a forked child would otherwise
    // inherit that state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    backend_ = &xytest::scripted();
    xytest::fresh_runtime();
  }
  platform::scripted_backend* backend_ = nullptr;
};

// Runs `body` on its own thread, as program_thread would, and waits until it either returns
// or parks in stop_program_thread. True when it returned.
template <typename Body>
bool run_as_program(Body body) {
  std::atomic<bool> returned{false};
  std::thread t([&] {
    body();
    // Set only after body comes back, so a body that parks never sets it.
    returned = true;
  });
  while (!returned && (rt::exit_acknowledged.load() & 1) == 0) std::this_thread::yield();
  // Join only when the body returned; a parked thread never finishes, so joining it would hang the
  // test.
  if (returned) {
    t.join();
    return true;
  }
  t.detach();  // parked for good, as the real program thread would be
  return false;
}

// Holds one raise_error number, the statement line passed to statement_event, and the expected
// caption and text. In the table, 0 and -3 are reported as #5 with Illegal function call, while
// 15, 299 and 400 keep their own number but get the Unprintable error text.
struct dialog_case {
  int32_t raised;
  uint32_t line;
  const char* caption;
  const char* text;
};

// Non-critical numbers: the Yes/No dialog with the statement's line.
const dialog_case kDialogCases[] = {
    {53, 23, "Unhandled Error #53", "Line: 23 (in main module)\nFile not found\nContinue?"},
    {3, 132, "Unhandled Error #3", "Line: 132 (in main module)\nRETURN without GOSUB\nContinue?"},
    {62, 79, "Unhandled Error #62", "Line: 79 (in main module)\nInput past end of file\nContinue?"},
    {75, 50, "Unhandled Error #75", "Line: 50 (in main module)\nPath/File access error\nContinue?"},
    {258, 1, "Unhandled Error #258", "Line: 1 (in main module)\nInvalid handle\nContinue?"},
    {15, 7, "Unhandled Error #15", "Line: 7 (in main module)\nUnprintable error\nContinue?"},
    {400, 7, "Unhandled Error #400", "Line: 7 (in main module)\nUnprintable error\nContinue?"},
    {299, 7, "Unhandled Error #299", "Line: 7 (in main module)\nUnprintable error\nContinue?"},
    {0, 8, "Unhandled Error #5", "Line: 8 (in main module)\nIllegal function call\nContinue?"},
    {-3, 8, "Unhandled Error #5", "Line: 8 (in main module)\nIllegal function call\nContinue?"},
};

TEST_F(ErrorReport, DialogShowsCaptionTextAndYesNoThenContinuesOnYes) {
  for (const auto& c : kDialogCases) {
    SCOPED_TRACE(c.raised);
    // Each iteration clears the recorded boxes and the previous error, so one row's box or line
    // cannot leak into the next row.
    backend_->reset();
    rt::error_state_reset();
    backend_->answer_boxes({kIdYes});

    rt::raise_error(c.raised);
    // raise_error shows nothing itself; it only sets event_flag to 1 so that the next statement
    // boundary handles the error.
    EXPECT_EQ(rt::event_flag.load(), 1);
    rt::statement_event(c.line, 0, nullptr);

    auto boxes = backend_->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].style, platform::kMbSystemModal | platform::kMbYesNo);
    EXPECT_EQ(rt::error_state.error_number, 0u) << "Yes clears the error";
    // Yes clears the number but leaves error_line at the reported statement.
    EXPECT_EQ(rt::error_state.error_line, c.line);
    EXPECT_EQ(rt::event_flag.load(), 0);
    EXPECT_EQ(rt::program_ended.load(), 0);
  }
}

TEST_F(ErrorReport, BoxThatCannotBeShownCountsAsContinue) {
  // An answer of 0 stands for a box that failed to appear; the runtime treats it like Yes.
  backend_->answer_boxes({0});
  rt::raise_error(53);
  rt::statement_event(23, 0, nullptr);
  EXPECT_EQ(rt::error_state.error_number, 0u);
  EXPECT_EQ(rt::program_ended.load(), 0);
}

TEST_F(ErrorReport, NoOrOkEndsTheProgramAndParksTheThreadWithBitOne) {
  for (int answer : {kIdNo, kIdOk}) {
    SCOPED_TRACE(answer);
    // The previous iteration left program_ended and exit_acknowledged set, so the flags must be
    // cleared before the next answer is tried.
    rt::flags_reset();
    rt::error_state_reset();
    backend_->reset();
    backend_->answer_boxes({answer});
    std::atomic<bool> after_dialog{false};
    bool returned = run_as_program([&] {
      rt::raise_error(53);
      rt::statement_event(23, 0, nullptr);
      after_dialog = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_FALSE(after_dialog.load());
    EXPECT_EQ(rt::program_ended.load(), 1);
    // Exactly 1: the parked thread set bit 0 and nothing else.
    EXPECT_EQ(rt::exit_acknowledged.load(), 1);
  }
}

TEST_F(ErrorReport, OnlyTheFirstErrorOfAStatementIsReported) {
  // Only one Yes is queued, yet only one box is expected.
  backend_->answer_boxes({kIdYes});
  rt::raise_error(53);
  rt::raise_error(62);
  // The first pending error is kept; neither 62 nor 0 (which would map to 5) replaces 53 before
  // the boundary.
  rt::raise_error(0);
  rt::statement_event(40, 0, nullptr);
  auto boxes = backend_->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Unhandled Error #53");
}

TEST_F(ErrorReport, IncludeLineNamesTheIncludedFile) {
  backend_->answer_boxes({kIdYes});
  rt::raise_error(52);
  rt::statement_event(12, 7, "lib.bi");
  ASSERT_EQ(backend_->boxes().size(), 1u);
  EXPECT_EQ(backend_->boxes()[0].text, "Line: 7 (in lib.bi)\nBad file name or number\nContinue?");
  EXPECT_TRUE(backend_->boxes()[0].owned) << "an error report belongs to the program's window";
}

TEST_F(ErrorReport, AlertsAreOwnerlessOkBoxesCaptionedAlert) {
  // Alerts are shown at once, with no statement boundary needed.
  rt::alert_text("list_add: failed to allocate new buffer, structure size:");
  rt::alert_number(88);
  rt::raise_error(5);  // not critical: only recorded
  auto boxes = backend_->boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& b : boxes) {
    EXPECT_EQ(b.caption, "Alert");
    EXPECT_EQ(b.style, platform::kMbOk);
    EXPECT_FALSE(b.owned);
  }
  EXPECT_EQ(boxes[0].text, "list_add: failed to allocate new buffer, structure size:");
  EXPECT_EQ(boxes[1].text, "88");
}

// Critical numbers: the box is shown (its caption and text go to stderr, where the death
// test's pattern finds them) and the process ends with status 0.
struct critical_case {
  // Holds the number passed to raise_error and the caption and text expected in its box.
  int32_t number;
  const char* caption;
  const char* text;
};

// Only 257 and 502 to 518 put a number in the caption. It is the raised number minus 256 for 257
// (#1) and minus 500 for the others: 502 gives #2, 512 gives #12, 518 gives #18.
const critical_case kRaiseCritical[] = {
    {11, "Critical Error", "Division by zero"},
    {256, "Critical Error", "Out of stack space"},
    {257, "Critical Error #1", "Out of memory"},
    {259, "Critical Error", "Cannot find dynamic library file"},
    {260, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {261, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {270, "Critical Error", "_GL command called outside of SUB _GL's scope"},
    {271, "Critical Error", "END/SYSTEM called within SUB _GL's scope"},
    {502, "Critical Error #2", "Out of memory"},
    {504, "Critical Error #4", "Out of memory"},
    {512, "Critical Error #12", "Out of memory"},
    {518, "Critical Error #18", "Out of memory"},
};

void show_boxes_on_stderr(platform::scripted_backend& backend) {
  // Every box is answered Ok and printed as caption, text and numeric style. Inside a death test
  // that stderr output is what the expected pattern is matched against.
  backend.answer_boxes_with([](const platform::box_record& box) {
    std::fprintf(stderr, "BOX %s :: %s :: %u\n", box.caption.c_str(), box.text.c_str(), box.style);
    return kIdOk;
  });
}

// Escapes regular-expression metacharacters so the expected text matches literally. For example,
// "(in main module)" becomes "\(in main module\)".
std::string quoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("()[]{}|*+?.^$\\").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

TEST_F(ErrorReport, CriticalNumbersShowTheirBoxAndExitZeroFromRaiseError) {
  for (const auto& c : kRaiseCritical) {
    SCOPED_TRACE(c.number);
    const std::string expected =
        quoted(std::string("BOX ") + c.caption + " :: " + c.text + " :: 4096");
    // Success requires exit status 0 coming from inside raise_error. If raise_error returns, the
    // child prints a note and exits with 3, which fails the expectation.
    EXPECT_EXIT(
        {
          show_boxes_on_stderr(*backend_);
          rt::raise_error(c.number);
          std::fprintf(stderr, "raise_error returned\n");
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), expected);
  }
}

TEST_F(ErrorReport, CriticalErrorsSkipTheDialogEvenWithAnErrorPending) {
  EXPECT_EXIT(
      {
        show_boxes_on_stderr(*backend_);
        rt::raise_error(53);
        rt::raise_error(512);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "BOX Critical Error #12 :: Out of memory :: 4096");
}

TEST_F(ErrorReport, DialogNumbers300To315AreCriticalWithOkAndExitZero) {
  for (int32_t number : {300, 305, 315}) {
    SCOPED_TRACE(number);
    // Numbers 300 to 315 wait for the statement boundary like the dialog, but their caption
    // carries the raised number and their text has no Continue line. For 305 the pattern is "BOX
    // Critical Error #305 :: Line: 9 (in main module)\n" plus error_message(305) plus " :: 0".
    const std::string expected = quoted("BOX Critical Error #" + std::to_string(number) +
                                        " :: Line: 9 (in main module)\n" +
                                        rt::error_message(static_cast<uint32_t>(number)) +
                                        " :: 0");
    EXPECT_EXIT(
        {
          show_boxes_on_stderr(*backend_);
          rt::raise_error(number);
          rt::statement_event(9, 0, nullptr);
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), expected);
  }
}

TEST(ErrorMessages, TableHoldsTheListedTextsAndUnprintableForTheRest) {
  // Number 11 yields Unprintable error here, yet its critical box above reads Division by zero, so
  // critical box texts do not come from error_message. Both 316, just past the listed 314 and 315,
  // and 0 also fall back to Unprintable error.
  const std::pair<uint32_t, const char*> rows[] = {
      {1, "NEXT without FOR"},       {14, "Out of string space"},
      {52, "Bad file name or number"}, {76, "Path not found"},
      {258, "Invalid handle"},       {314, "_ASSERT failed"},
      {315, "_ASSERT failed (check console for description)"},
      {11, "Unprintable error"},     {316, "Unprintable error"},
      {0, "Unprintable error"},      {60, "Unprintable error"},
  };
  for (const auto& [number, text] : rows) EXPECT_STREQ(rt::error_message(number), text) << number;
}

}  // namespace
