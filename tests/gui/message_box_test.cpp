// The X11 message box seen from another client: answers by key, click and close request,
// its title, text and owner as properties, the focus it gives back, and that it blocks
// only the thread that asked.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/gui/x11_harness.h"
#include "window/window_system.h"
#include "window/x11_dialog.h"

namespace {

using namespace std::chrono_literals;
using platform::kIdNo;
using platform::kIdOk;
using platform::kIdYes;
using platform::kMbOk;
using platform::kMbSystemModal;
using platform::kMbYesNo;

// Passed as the last argument of every box shown here; it returns false on each call.
bool nothing_cancels() { return false; }

// Shows the window's box on a thread of its own; the future carries the answer.
std::future<int> show_box(platform::window_handle owner, std::string text, std::string caption,
                          uint32_t style) {
  // std::launch::async forces a new thread, so the box blocks that thread while the test thread
  // stays free to find and answer the window. The capture is by value, so `text` and `caption`
  // live inside the lambda and their c_str() pointers stay valid until the call returns.
  return std::async(std::launch::async, [=] {
    return window::window_system_message_box(owner, text.c_str(), caption.c_str(), style, nothing_cancels);
  });
}

// probe_ is a client of its own, apart from the box's connection, so everything these tests check
// is what any other X client would see.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe_.ok()) << "these tests need an X display (run them under xvfb-run)";
  }

  // The box's answer. If it is still open after a while (the test's input went astray) it
  // is closed by request, so a failing test ends instead of hanging; the caller's
  // expectation then fails on the close answer or on `timed_out`.
  int answer_of(std::future<int>& answer, Window w, bool* timed_out = nullptr) {
    // Five seconds is far more than a box answered by real input needs. If `w` is None no close
    // request is sent, and get() waits for the box's own answer.
    bool late = answer.wait_for(5s) != std::future_status::ready;
    if (late && w) probe_.request_close(w);
    if (timed_out) *timed_out = late;
    return answer.get();
  }

  xytest::x11_probe probe_;
};

TEST_F(MessageBoxTest, KeysAnswerTheBox) {
  struct key_case {
    const char* what;
    uint32_t style;
    std::vector<KeySym> keys;
    int expected;
  };
  const uint32_t yes_no = kMbSystemModal | kMbYesNo;
  const key_case cases[] = {
      {"Y answers Yes", yes_no, {XK_y}, kIdYes},
      {"N answers No", yes_no, {XK_n}, kIdNo},
      {"Escape answers No", yes_no, {XK_Escape}, kIdNo},
      {"Enter presses the first button, Yes", yes_no, {XK_Return}, kIdYes},
      {"Tab moves the focus to No", yes_no, {XK_Tab, XK_Return}, kIdNo},
      {"Right then Left comes back to Yes", yes_no, {XK_Right, XK_Left, XK_Return}, kIdYes},
      {"Left from the first button wraps to No", yes_no, {XK_Left, XK_space}, kIdNo},
      {"Enter presses OK", kMbOk, {XK_Return}, kIdOk},
      {"Escape answers OK", kMbOk, {XK_Escape}, kIdOk},
      {"Y and N do nothing in an OK box", kMbOk, {XK_n, XK_y, XK_Return}, kIdOk},
  };
  // Each case gets its own caption, so wait_for_window finds this case's box and not one still
  // closing from the case before.
  int serial = 0;
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string caption = "Key case " + std::to_string(++serial);
    auto answer = show_box(0, "Line one\nLine two", caption, c.style);
    Window w = probe_.wait_for_window(caption);
    ASSERT_NE(w, None);
    // The taps go to whichever window has the keyboard, so the box is focused before any key is
    // sent.
    probe_.focus(w);
    for (KeySym k : c.keys) ASSERT_TRUE(probe_.tap(k));
    bool timed_out = false;
    EXPECT_EQ(answer_of(answer, w, &timed_out), c.expected);
    EXPECT_FALSE(timed_out);
    EXPECT_TRUE(probe_.wait_gone(w)) << "the window stays after the answer";
  }
}

TEST_F(MessageBoxTest, ClicksAndCloseRequestsAnswerTheBox) {
  struct click_case {
    const char* what;
    uint32_t style;
    int button;  // index into the layout's buttons; -1 sends the close request instead
    int expected;
  };
  const click_case cases[] = {
      {"click on Yes", kMbYesNo, 0, kIdYes},
      {"click on No", kMbYesNo, 1, kIdNo},
      {"click on OK", kMbOk, 0, kIdOk},
      {"close request on a Yes/No box answers No", kMbYesNo, -1, kIdNo},
      {"close request on an OK box answers OK", kMbOk, -1, kIdOk},
  };
  const char* text = "Something happened.\nContinue?";
  int serial = 0;
  for (const click_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string caption = "Click case " + std::to_string(++serial);
    auto answer = show_box(0, text, caption, c.style);
    Window w = probe_.wait_for_window(caption);
    ASSERT_NE(w, None);
    if (c.button < 0) {
      probe_.request_close(w);
    } else {
      // A click beside the buttons must not answer; the one on the button then does.
      probe_.click(w, 2, 2);
      EXPECT_EQ(answer.wait_for(100ms), std::future_status::timeout);
      // The layout is rebuilt from the same display, text and style the box was given, and the
      // click aims at the centre of the chosen button: a rectangle with x 100 and width 80 is
      // clicked at x 140.
      window::dialog_layout layout = window::x11_dialog_layout(probe_.display(), text, c.style);
      ASSERT_LT(c.button, layout.button_count);
      const window::dialog_rect& r = layout.buttons[c.button];
      probe_.click(w, r.x + r.width / 2, r.y + r.height / 2);
    }
    EXPECT_EQ(answer_of(answer, w), c.expected);
  }
}

TEST_F(MessageBoxTest, OtherClientsReadCaptionTextAndOwner) {
  Display* dpy = probe_.display();
  // The owner is never mapped; it only has to exist as a window id for the box to name as its
  // transient-for target.
  Window owner = XCreateSimpleWindow(dpy, probe_.root(), 0, 0, 64, 48, 0, 0, 0);
  XSync(dpy, False);

  // Captions and texts are Latin-1: WM_NAME keeps the bytes, _NET_WM_NAME is UTF-8.
  const std::string caption = "Unhandled Error #53 \xE9t\xE9";
  const std::string text = "Line: 23 (in main module)\nFile not found\nContinue?";
  auto answer = show_box(owner, text, caption, kMbSystemModal | kMbYesNo);
  Window w = probe_.wait_for_window(caption);
  ASSERT_NE(w, None);

  EXPECT_EQ(probe_.title(w), caption);
  EXPECT_EQ(probe_.property(w, "_NET_WM_NAME"), "Unhandled Error #53 \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(probe_.property_type(w, "_NET_WM_NAME"), "UTF8_STRING");
  EXPECT_EQ(probe_.property(w, "_XY_MESSAGE_TEXT"), text);
  EXPECT_EQ(probe_.property_type(w, "_XY_MESSAGE_TEXT"), "STRING");
  EXPECT_EQ(probe_.transient_for(w), owner);

  probe_.focus(w);
  probe_.tap(XK_n);
  EXPECT_EQ(answer_of(answer, w), kIdNo);
  // The owner is destroyed only after the box has answered and closed, so the box never outlives
  // it.
  XDestroyWindow(dpy, owner);
  XSync(dpy, False);
}

TEST_F(MessageBoxTest, BoxWithoutOwnerIsTransientForNothing) {
  auto answer = show_box(0, "No owner", "Alert", kMbOk);
  Window w = probe_.wait_for_window("Alert");
  ASSERT_NE(w, None);
  // None is cast to Window so both sides of EXPECT_EQ have the same type.
  EXPECT_EQ(probe_.transient_for(w), static_cast<Window>(None));
  probe_.focus(w);
  probe_.tap(XK_Return);
  EXPECT_EQ(answer_of(answer, w), kIdOk);
}

TEST_F(MessageBoxTest, TakesTheKeyboardAndGivesItBack) {
  Display* dpy = probe_.display();
  Window main_window = XCreateSimpleWindow(dpy, probe_.root(), 0, 0, 64, 48, 0, 0, 0);
  XMapWindow(dpy, main_window);
  XSync(dpy, False);
  // Up to 100 polls of 10 ms; X refuses to focus a window that is not yet viewable, so focus()
  // must wait for the map to take effect.
  for (int i = 0; i < 100 && !probe_.viewable(main_window); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(probe_.viewable(main_window));
  probe_.focus(main_window);

  auto answer = show_box(0, "Focus", "Focus case", kMbYesNo);
  Window w = probe_.wait_for_window("Focus case");
  ASSERT_NE(w, None);
  // The box focuses itself: no probe_.focus here.
  Window focused = None;
  int revert;
  // The box takes the focus on its own after it appears, so the focus is polled for up to about a
  // second instead of read once.
  for (int i = 0; i < 100 && focused != w; ++i) {
    XGetInputFocus(dpy, &focused, &revert);
    if (focused != w) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(focused, w);
  probe_.tap(XK_y);
  EXPECT_EQ(answer_of(answer, w), kIdYes);

  // This is read right after the answer, so the box must have handed the focus back before it
  // returned.
  XGetInputFocus(dpy, &focused, &revert);
  EXPECT_EQ(focused, main_window);
  XDestroyWindow(dpy, main_window);
  XSync(dpy, False);
}

TEST_F(MessageBoxTest, BlocksOnlyTheCallingThread) {
  std::atomic<bool> stop{false};
  std::atomic<long> ticks{0};
  std::thread counter([&] {
    while (!stop.load()) {
      ticks.fetch_add(1);
      std::this_thread::sleep_for(1ms);
    }
  });

  auto answer = show_box(0, "Waiting", "Waiting case", kMbOk);
  Window w = probe_.wait_for_window("Waiting case");
  // EXPECT rather than ASSERT: an early return would destroy `counter` while it is still joinable,
  // and that calls std::terminate.
  EXPECT_NE(w, None);
  const long before = ticks.load();
  std::this_thread::sleep_for(200ms);
  // At about one tick per millisecond, 200 ms should give close to 200 ticks; requiring more than
  // 20 leaves room for a loaded machine.
  EXPECT_GT(ticks.load(), before + 20) << "the counter thread stalled while the box waited";
  EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout) << "the box did not wait";

  // With no window there is nothing to focus or type into.
  if (w) {
    probe_.focus(w);
    probe_.tap(XK_Return);
  }
  EXPECT_EQ(answer_of(answer, w), kIdOk);
  stop = true;
  counter.join();
}

// Both boxes are open at once and the second is answered first; the first must still be waiting,
// which shows that each box ends only on its own answer.
TEST_F(MessageBoxTest, SeveralThreadsMayShowBoxesAtOnce) {
  auto first = show_box(0, "First", "Together 1", kMbYesNo);
  auto second = show_box(0, "Second", "Together 2", kMbYesNo);
  Window w1 = probe_.wait_for_window("Together 1");
  Window w2 = probe_.wait_for_window("Together 2");
  ASSERT_NE(w1, None);
  ASSERT_NE(w2, None);
  probe_.focus(w2);
  probe_.tap(XK_n);
  EXPECT_EQ(answer_of(second, w2), kIdNo);
  EXPECT_EQ(first.wait_for(0ms), std::future_status::timeout);
  probe_.focus(w1);
  probe_.tap(XK_y);
  EXPECT_EQ(answer_of(first, w1), kIdYes);
}

}  // namespace
