// The real xyraster under a window manager (openbox on a private X server of the test's own):
// the window is fixed at 640x400 and named for the desktop, a maximise forced on it brings no
// stream of size requests, and Alt+Enter still steps through every mode and back to 640x400.
#include <gtest/gtest.h>
// After the test framework: X11 defines macros (None) that clash with its names.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/display/frame_picture.h"
#include "tests/gui/x11_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;

using xytest::wait_for;
using clock_type = std::chrono::steady_clock;

constexpr auto kGenerousLimit = 60s;  // a loaded two-core machine starting a GL program
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 400;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kTextGrey = 0xAAAAAA;  // palette colour 7: the prompt's text and cursor
// How long the window's configure events are counted after a maximise is forced: long enough
// for a request loop (one request per drawing, several drawings a second) to show.
constexpr auto kConfigureWatch = 5s;
// The configure events a maximise may bring without a loop: openbox sends six for the
// maximise, one refused size request and the way back out (each move with a real and a
// synthetic notice); a request on every drawing brings several a second.
constexpr int kFewConfigures = 8;
// _NET_WM_STATE client message fields.
constexpr long kStateAdd = 1;
constexpr long kSourcePager = 2;

// xyraster started on a private display managed by openbox, with a probe connection to it.
class ManagedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "no private X server (Xvfb) could be started";
    ASSERT_TRUE(display_.start_window_manager()) << "openbox never managed the screen";
    probe_ = std::make_unique<xytest::x11_probe>(display_.name().c_str());
    ASSERT_TRUE(probe_->ok());
    program_.emplace(std::vector<std::string>{XY_PROGRAM},
                     xytest::env_changes{{"DISPLAY", display_.name().c_str()}},
                     xytest::child_options{.stderr_file = errors_.at("stderr.txt")});
    ASSERT_TRUE(program_->started());
    window_ = probe_->wait_for_window("Untitled", kGenerousLimit);
    ASSERT_NE(window_, 0u) << "the window never appeared (program " << program_->describe()
                           << ")";
    // The first picture: the prompt's text somewhere in the window.
    ASSERT_TRUE(wait_for([&] { return first_lit_column() >= 0; })) << "nothing was drawn";
  }

  // On failure the last screenshot is left as a PNG beside the test program.
  void TearDown() override {
    if (!HasFailure()) return;
    program_->ended();
    std::printf("the program: %s; its standard error:\n%s\n", program_->describe().c_str(),
                errors_.read("stderr.txt").value_or("").c_str());
    if (last_.pixels.empty()) return;
    std::vector<uint32_t> argb(last_.pixels);
    for (uint32_t& p : argb) p |= 0xFF000000u;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    const auto file = xytest::save_frame_picture(name, argb.data(), last_.width, last_.height);
    std::printf("what the window showed: %s\n", file.c_str());
  }

  Display* dpy() const { return probe_->display(); }

  std::pair<int, int> size() { return probe_->size(window_); }

  const xytest::screenshot& take_shot() {
    last_ = probe_->screenshot_of(window_);
    return last_;
  }

  // The leftmost window column holding a lit (non-black) pixel in a new screenshot; -1 when
  // the window is all black.
  int first_lit_column() {
    const xytest::screenshot& s = take_shot();
    int first = -1;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width && (first < 0 || x < first); ++x) {
        if (s.pixels[static_cast<size_t>(y) * s.width + x] != kBlack) first = x;
      }
    }
    return first;
  }

  // Pixels of the last screenshot that are neither black nor the text's grey: only a
  // smoothed (linearly filtered) picture has them.
  size_t blended_pixels() const {
    size_t n = 0;
    for (uint32_t p : last_.pixels) n += (p != kBlack && p != kTextGrey) ? 1 : 0;
    return n;
  }

  // The atoms of an ATOM-list property of the window, by name.
  std::vector<std::string> atom_list(const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(dpy(), window_, XInternAtom(dpy(), property, False), 0, 256, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(dpy(), atoms[i]);
        names.emplace_back(name != nullptr ? name : "");
        if (name != nullptr) XFree(name);
      }
    }
    if (data != nullptr) XFree(data);
    return names;
  }

  bool manager_offers(const std::string& action) {
    for (const std::string& a : atom_list("_NET_WM_ALLOWED_ACTIONS")) {
      if (a == action) return true;
    }
    return false;
  }

  // The min and max size of WM_NORMAL_HINTS, zeros where the hints give none.
  struct size_limits {
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
    bool operator==(const size_limits&) const = default;
  };
  size_limits limits() {
    XSizeHints hints{};
    long supplied = 0;
    size_limits out;
    if (XGetWMNormalHints(dpy(), window_, &hints, &supplied) == 0) return out;
    if (hints.flags & PMinSize) {
      out.min_width = hints.min_width;
      out.min_height = hints.min_height;
    }
    if (hints.flags & PMaxSize) {
      out.max_width = hints.max_width;
      out.max_height = hints.max_height;
    }
    return out;
  }

  // Asks the window manager to maximise the window, as a pager or wmctrl does.
  void force_maximise() {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window_;
    message.xclient.message_type = XInternAtom(dpy(), "_NET_WM_STATE", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = kStateAdd;
    message.xclient.data.l[1] =
        static_cast<long>(XInternAtom(dpy(), "_NET_WM_STATE_MAXIMIZED_VERT", False));
    message.xclient.data.l[2] =
        static_cast<long>(XInternAtom(dpy(), "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    message.xclient.data.l[3] = kSourcePager;
    XSendEvent(dpy(), probe_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
    XSync(dpy(), False);
  }

  // The ConfigureNotify events the window gets within `span` (real and the window manager's
  // synthetic ones: a manager answers every size request it refuses with one).
  int count_configures(clock_type::duration span) {
    int count = 0;
    const auto until = clock_type::now() + span;
    while (clock_type::now() < until) {
      while (XPending(dpy()) > 0) {
        XEvent event;
        XNextEvent(dpy(), &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == window_) ++count;
      }
      std::this_thread::sleep_for(10ms);
    }
    return count;
  }

  xytest::temp_dir errors_;  // the program's standard error
  xytest::private_display display_{"1920x1080x24"};
  std::unique_ptr<xytest::x11_probe> probe_;
  std::optional<xytest::child_process> program_;
  Window window_ = 0;
  xytest::screenshot last_;
};

TEST_F(ManagedWindow, IsFixedAt640By400AndNamedForTheDesktop) {
  const size_limits fixed{kFrameWidth, kFrameHeight, kFrameWidth, kFrameHeight};
  EXPECT_TRUE(wait_for([&] { return limits() == fixed; }))
      << "WM_NORMAL_HINTS min " << limits().min_width << "x" << limits().min_height << ", max "
      << limits().max_width << "x" << limits().max_height;
  // The window manager reads the hints: it no longer offers maximising or resizing.
  EXPECT_TRUE(wait_for([&] {
    return !manager_offers("_NET_WM_ACTION_MAXIMIZE_HORZ") &&
           !manager_offers("_NET_WM_ACTION_MAXIMIZE_VERT") &&
           !manager_offers("_NET_WM_ACTION_RESIZE");
  })) << "the window manager still offers maximise or resize";

  XClassHint class_hint{};
  ASSERT_NE(XGetClassHint(dpy(), window_, &class_hint), 0) << "no WM_CLASS";
  EXPECT_STREQ(class_hint.res_name, "xyraster");
  EXPECT_STREQ(class_hint.res_class, "xyraster");
  XFree(class_hint.res_name);
  XFree(class_hint.res_class);

  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(dpy(), window_, XInternAtom(dpy(), "_NET_WM_PID", False), 0, 1,
                               False, XA_CARDINAL, &type, &format, &count, &after, &data),
            Success);
  ASSERT_EQ(count, 1u) << "no _NET_WM_PID";
  EXPECT_EQ(*reinterpret_cast<const long*>(data), static_cast<long>(program_->pid()));
  XFree(data);
}

// A maximise forced on the window: with its size fixed the window manager refuses it; with
// the hints taken away (a window manager that ignores them does the same) the window is
// maximised once and asked back out. Either way only a few configure events follow, the
// window ends at 640x400, and Alt+Enter then reaches every mode: each one is told apart by
// where the text starts (the frame stretched from column 0, or centred with bars from column
// 96) and by whether the picture is smoothed.
TEST_F(ManagedWindow, AForcedMaximiseBringsNoStreamOfSizeRequestsAndAltEnterStillCycles) {
  struct maximise_case {
    const char* name;
    bool drop_hints;  // the test takes the size limits out of WM_NORMAL_HINTS first
  };
  struct mode {
    const char* name;
    int width, height;
    int lit_from, lit_to;  // the range the first lit column falls in
    bool smoothed;
  };
  // 640x400 on 1080 rows keeping its ratio: 1728 columns from column 96, 2.7 pixels a pixel.
  const mode modes[] = {
      {"stretched", kScreenWidth, kScreenHeight, 0, 95, false},
      {"stretched, smoothed", kScreenWidth, kScreenHeight, 0, 95, true},
      {"aspect kept", kScreenWidth, kScreenHeight, 96, 96 + 3 * 8, false},
      {"aspect kept, smoothed", kScreenWidth, kScreenHeight, 96, 96 + 3 * 8, true},
      {"windowed", kFrameWidth, kFrameHeight, 0, 7, false},
  };
  for (const maximise_case& c : {maximise_case{"size fixed", false},
                                 maximise_case{"hints taken away", true}}) {
    SCOPED_TRACE(c.name);
    if (c.drop_hints) {
      ASSERT_TRUE(wait_for([&] { return limits().max_width != 0; }));
      XSizeHints hints{};
      long supplied = 0;
      XGetWMNormalHints(dpy(), window_, &hints, &supplied);
      hints.flags &= ~(PMinSize | PMaxSize);
      XSetWMNormalHints(dpy(), window_, &hints);
      XSync(dpy(), False);
      ASSERT_TRUE(wait_for([&] { return manager_offers("_NET_WM_ACTION_MAXIMIZE_HORZ"); }))
          << "the window manager never offered maximise";
    }
    XSelectInput(dpy(), window_, StructureNotifyMask);
    XSync(dpy(), True);  // events before the maximise do not count
    force_maximise();
    const int configures = count_configures(kConfigureWatch);
    XSelectInput(dpy(), window_, NoEventMask);
    std::printf("%s: %d configure events in the %lld s after the maximise\n", c.name,
                configures,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(kConfigureWatch).count()));
    EXPECT_LE(configures, kFewConfigures) << "the window keeps asking for another size";
    EXPECT_TRUE(wait_for([&] { return size() == std::make_pair(kFrameWidth, kFrameHeight); }))
        << "the window stays " << size().first << "x" << size().second;

    for (const mode& m : modes) {
      SCOPED_TRACE(m.name);
      probe_->focus(window_);
      ASSERT_TRUE(probe_->key_down(XK_Alt_L));
      ASSERT_TRUE(probe_->tap(XK_Return));
      ASSERT_TRUE(probe_->key_up(XK_Alt_L));
      int lit = -1;
      EXPECT_TRUE(wait_for([&] {
        lit = first_lit_column();
        return last_.width == m.width && last_.height == m.height && lit >= m.lit_from &&
               lit <= m.lit_to && (blended_pixels() > 0) == m.smoothed;
      })) << "window " << size().first << "x" << size().second << ", text from column " << lit
          << ", " << blended_pixels() << " blended pixels";
      if (HasFailure()) return;
    }
  }
}

}  // namespace
