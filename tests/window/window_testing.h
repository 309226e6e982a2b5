// Shared by the window tests: the program's one real window, started once for the whole
// test program on a thread standing for window_thread, with a thread standing for
// display_thread's composition slots; a look at the window's pixels through a probe
// connection; and a picture of what the test saw, left behind when it fails.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/compose.h"
#include "display/frame_table.h"
#include "runtime/base/flags.h"
#include "runtime/containers/runtime_lists.h"
#include "runtime/frame/display_slot.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/palettes.h"
#include "tests/display/frame_picture.h"
#include "tests/gui/x11_harness.h"
#include "tests/support/scripted.h"
#include "window/window.h"
#include "window/window_system.h"

namespace xytest {

using namespace std::chrono_literals;

// Generous: CI is a loaded two-core machine and the GL driver draws in software.
constexpr auto kWindowWait = 20s;

// The window of this test program. SetUp prepares the runtime as start-up does (text mode
// 0, the key ring), installs the scripted backend (boxes are recorded and answered OK; the
// key state is the X server's, as for the keys typed into the window), starts the composer
// and the window and waits for the window to be viewable; TearDown
// leaves the main loop and joins both threads, so nothing draws while the process exits.
class window_environment : public ::testing::Environment {
 public:
  void SetUp() override {
    backend_ = &scripted();
    fresh_runtime();
    ASSERT_TRUE(rt::runtime_lists_create());
    fresh_text_screen();
    fresh_keyboard();
    backend_->use_real_key_state(window::window_system_key_state);
    display::frame_table_reset();
    display::composition_reset();
    rt::front_end composing = test_front_end();
    composing.compose = display::compose_frame;
    install_test_front_end(composing);
    rt::display_started.store(1);
    composer_ = std::thread([this] { compose_loop(); });
    window_thread_ = std::thread([] {
      static char name[] = "test_window";
      static char* argv[] = {name, nullptr};
      window::window_run(1, argv);
    });
    x11_probe probe;
    ASSERT_TRUE(probe.ok()) << "the window tests need an X display (run them under xvfb-run)";
    ASSERT_NE(probe.wait_for_window("Untitled", kWindowWait), 0u) << "the window never appeared";
  }

  void TearDown() override {
    window::window_leave();
    if (window_thread_.joinable()) window_thread_.join();
    stop_.store(true);
    if (composer_.joinable()) composer_.join();
  }

  static platform::scripted_backend& backend() { return *backend_; }

 private:
  // display_thread's rhythm: 15 ms and 1 ms asleep, a composition slot every second pass.
  void compose_loop() {
    unsigned pass = 0;
    while (!stop_.load()) {
      std::this_thread::sleep_for(15ms);
      std::this_thread::sleep_for(1ms);
      if ((++pass & 1) == 1) rt::composition_slot();
    }
  }

  static inline platform::scripted_backend* backend_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread composer_;
  std::thread window_thread_;
};

inline ::testing::Environment* const kWindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new window_environment);

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe_.ok());
    window_ = static_cast<Window>(window::window_id.load());
    ASSERT_NE(window_, 0u);
  }

  // On failure the last screenshot taken is left as <test>.png beside the test program.
  void TearDown() override {
    if (!HasFailure() || last_.pixels.empty()) return;
    std::vector<uint32_t> argb(last_.pixels);
    for (uint32_t& p : argb) p |= 0xFF000000u;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto file = save_frame_picture(
        std::string(info->test_suite_name()) + "." + info->name(), argb.data(), last_.width,
        last_.height);
    std::printf("what the window showed: %s\n", file.c_str());
  }

  rt::screen_image& page() { return *rt::visible_page_record(); }

  // Fills the whole visible page with `code` in attribute `attr`.
  void fill_page(uint8_t code, uint8_t attr) {
    const size_t cells = static_cast<size_t>(page().width) * page().height;
    for (size_t i = 0; i < cells; ++i) {
      rt::cell_store(page(), i, static_cast<uint16_t>(code | attr << 8));
    }
  }

  // The window's size as the X server has it.
  std::pair<int, int> size() { return probe_.size(window_); }

  // Waits until `condition` holds, checking every 10 ms; false after kWindowWait.
  static bool wait_until(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + kWindowWait;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // Waits until `n` more redraw ticks have run: each waits for work posted to the window's
  // thread, which runs in the redraw timer just before that tick's drawing.
  static bool wait_redraw_ticks(int n) {
    for (int i = 0; i < n; ++i) {
      auto ran = std::make_shared<std::promise<void>>();
      std::future<void> done = ran->get_future();
      window::window_post([ran] { ran->set_value(); });
      if (done.wait_for(kWindowWait) != std::future_status::ready) return false;
    }
    return true;
  }

  // Waits until the page as it stands now is on screen: two composition slots (the second
  // one starts after this call and reads the page as it is), then three redraw ticks: the
  // first may run in a pass of the main loop that began before, the second's pass takes the
  // window events that came before it (a reshape), and the drawing of that pass is done when
  // the third runs. Whether anything was drawn is the drawing's own decision.
  bool wait_new_picture() {
    const uint32_t slot = rt::composition_count.load();
    if (!wait_until([&] { return rt::composition_count.load() >= slot + 2; })) return false;
    return wait_redraw_ticks(3);
  }

  // The client area now; with `from` another window (the root), that window's pixels at
  // the client area's size from its origin.
  const screenshot& shoot(Window from = 0) {
    auto [w, h] = size();
    last_ = probe_.pixels_of(from != 0 ? from : window_, w, h);
    return last_;
  }

  // Runs `work` on the window's thread (with its GL context) and waits for it.
  static void on_window_thread(std::function<void()> work) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    window::window_post([&] {
      work();
      done.set_value();
    });
    ASSERT_EQ(finished.wait_for(kWindowWait), std::future_status::ready);
  }

  // Focuses the window and types: each key in `held` goes down, `key` is tapped, then the
  // held keys come up in reverse order.
  void type(KeySym key, std::initializer_list<KeySym> held = {}) {
    probe_.focus(window_);
    for (KeySym h : held) ASSERT_TRUE(probe_.key_down(h));
    ASSERT_TRUE(probe_.tap(key));
    for (auto it = std::rbegin(held); it != std::rend(held); ++it) ASSERT_TRUE(probe_.key_up(*it));
  }

  x11_probe probe_;
  Window window_ = 0;
  screenshot last_;
};

}  // namespace xytest
