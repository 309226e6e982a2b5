// Alt+Enter on the real window steps through the full-screen cycle: stretched, stretched and
// smoothed, aspect kept with black bars, aspect kept and smoothed, and back to the window
// at 640x400, also when a window manager refuses the window's size. Needs a 1920x1080
// screen.
#include <X11/keysym.h>

#include "runtime/keyboard/full_screen.h"
#include "tests/window/window_testing.h"

namespace xytest {
namespace {

using WindowFullScreenTest = WindowTest;

constexpr uint32_t kGrey = 0xAAAAAA;  // palette colour 7, the page's background below
constexpr uint32_t kBarBlack = 0x000000;

TEST_F(WindowFullScreenTest, AltEnterStepsThroughTheCycleAndBackToTheWindow) {
  const int screen_w = DisplayWidth(probe_.display(), DefaultScreen(probe_.display()));
  const int screen_h = DisplayHeight(probe_.display(), DefaultScreen(probe_.display()));
  ASSERT_EQ(std::make_pair(screen_w, screen_h), std::make_pair(1920, 1080))
      << "this test needs a 1920x1080 screen";
  ASSERT_EQ(rt::full_screen_state.load(), rt::kFullScreenWindowed);
  // A page of grey spaces: the frame is grey wherever it is drawn, bars are black.
  fill_page(' ', 0x70);
  ASSERT_TRUE(wait_new_picture());

  struct step {
    const char* name;
    int32_t state;
    int32_t smoothing;
    int width, height;
    int frame_x0, frame_x1;  // first and last window column the frame covers
  };
  const step steps[] = {
      {"stretched", rt::kFullScreenStretched, 0, 1920, 1080, 0, 1919},
      {"stretched, smoothed", rt::kFullScreenStretched, 1, 1920, 1080, 0, 1919},
      // 640x400 keeps its ratio 1.6 on 1080 rows: 1728 columns, centred from column 96.
      {"aspect kept", rt::kFullScreenAspect, 0, 1920, 1080, 96, 1823},
      {"aspect kept, smoothed", rt::kFullScreenAspect, 1, 1920, 1080, 96, 1823},
      {"windowed", rt::kFullScreenWindowed, 0, 640, 400, 0, 639},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    type(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(wait_until([&] {
      return rt::full_screen_request.load() == rt::kFullScreenNone &&
             rt::full_screen_state.load() == s.state &&
             rt::full_screen_smoothing.load() == s.smoothing &&
             size() == std::make_pair(s.width, s.height);
    })) << "state " << rt::full_screen_state.load() << ", smoothing "
        << rt::full_screen_smoothing.load() << ", window " << size().first << "x"
        << size().second;
    ASSERT_TRUE(wait_new_picture());
    const screenshot& shot = shoot();
    ASSERT_EQ(shot.width, s.width);
    for (int y : {0, s.height / 2, s.height - 1}) {
      SCOPED_TRACE("row " + std::to_string(y));
      EXPECT_EQ(shot.at(s.frame_x0, y), kGrey);
      EXPECT_EQ(shot.at(s.frame_x1, y), kGrey);
      if (s.frame_x0 > 0) {
        EXPECT_EQ(shot.at(0, y), kBarBlack);
        EXPECT_EQ(shot.at(s.frame_x0 - 1, y), kBarBlack);
        EXPECT_EQ(shot.at(s.frame_x1 + 1, y), kBarBlack);
        EXPECT_EQ(shot.at(s.width - 1, y), kBarBlack);
      }
    }
  }
  fill_page(' ', 0x07);
  ASSERT_TRUE(wait_new_picture());
}

// A window manager that holds the window at another size and answers none of its requests
// (the test takes that part: it redirects the window's configure requests to itself and
// drops them). New pictures keep coming, yet the window asks for its size once, not at every
// drawing; and Alt+Enter is still carried out once the unanswered reshape is given up.
TEST_F(WindowFullScreenTest, ARefusedReshapeIsAskedOnceAndAltEnterStillWorks) {
  constexpr int kPictures = 8;
  constexpr int kFewRequests = 2;  // the ask, and one again should a reshape slip through
  Display* dpy = probe_.display();
  ASSERT_EQ(rt::full_screen_state.load(), rt::kFullScreenWindowed);
  XSelectInput(dpy, probe_.root(), SubstructureRedirectMask);
  XSync(dpy, False);
  XWindowAttributes root_attrs{};
  XGetWindowAttributes(dpy, probe_.root(), &root_attrs);
  ASSERT_NE(root_attrs.your_event_mask & SubstructureRedirectMask, 0)
      << "another client manages the windows of this display";
  struct release_at_end {
    Display* dpy;
    Window root;
    ~release_at_end() {
      XSelectInput(dpy, root, NoEventMask);
      XSync(dpy, False);
    }
  } release{dpy, probe_.root()};
  // The manager's own resize is carried out; the window's requests now come here.
  XResizeWindow(dpy, window_, 1000, 700);
  XSync(dpy, False);
  ASSERT_TRUE(wait_until([&] { return size() == std::make_pair(1000, 700); }));

  const uint64_t asked_before = window::counters.reshape_requests.load();
  for (int i = 0; i < kPictures; ++i) {
    fill_page(' ', static_cast<uint8_t>((i % 7 + 1) << 4));
    ASSERT_TRUE(wait_new_picture());
  }
  int requests = 0;
  while (XPending(dpy) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type == ConfigureRequest && event.xconfigurerequest.window == window_) ++requests;
  }
  EXPECT_GE(requests, 1) << "the window never asked for its size back";
  EXPECT_LE(requests, kFewRequests) << "the window asked again at every drawing";
  EXPECT_EQ(window::counters.reshape_requests.load() - asked_before,
            static_cast<uint64_t>(requests));

  type(XK_Return, {XK_Alt_L});
  EXPECT_TRUE(wait_until([] {
    return rt::full_screen_request.load() == rt::kFullScreenNone &&
           rt::full_screen_state.load() == rt::kFullScreenStretched;
  })) << "Alt+Enter waited for a reshape that never comes";

  // Back to the window at 640x400 with no manager in the way: the rest of the cycle.
  XSelectInput(dpy, probe_.root(), NoEventMask);
  XSync(dpy, False);
  for (int step = 0; step < 4 && rt::full_screen_state.load() != rt::kFullScreenWindowed; ++step) {
    const int32_t smoothing = rt::full_screen_smoothing.load();
    const int32_t state = rt::full_screen_state.load();
    type(XK_Return, {XK_Alt_L});
    ASSERT_TRUE(wait_until([&] {
      return rt::full_screen_request.load() == rt::kFullScreenNone &&
             (rt::full_screen_state.load() != state ||
              rt::full_screen_smoothing.load() != smoothing);
    }));
  }
  EXPECT_EQ(rt::full_screen_state.load(), rt::kFullScreenWindowed);
  EXPECT_TRUE(wait_until([&] { return size() == std::make_pair(640, 400); }))
      << "the window stays " << size().first << "x" << size().second;
  fill_page(' ', 0x07);
  ASSERT_TRUE(wait_new_picture());
  shoot();
}

}  // namespace
}  // namespace xytest
