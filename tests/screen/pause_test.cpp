// Page-set and font changes wait for the display side to acknowledge display_pause: the
// program thread makes the change while this thread runs composition slots as display_thread
// does, with the real composer.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "display/compose.h"
#include "display/frame_table.h"
#include "runtime/base/flags.h"
#include "runtime/frame/display_slot.h"
#include "runtime/screen/images.h"
#include "tests/screen/screen_testing.h"
#include "tests/support/scripted.h"

namespace {

using std::chrono::steady_clock;

constexpr auto kLimit = std::chrono::seconds(20);
// How long the program thread is watched for not going ahead before the acknowledgement.
constexpr auto kHoldWindow = std::chrono::milliseconds(50);

class Pause : public xytest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    display::frame_table_reset();
    display::composition_reset();
    rt::composition_count.store(0);
    rt::compare_valid.store(0);
    rt::display_pause.store(rt::kPauseIdle);
    rt::front_end composing = xytest::test_front_end();
    composing.compose = display::compose_frame;
    xytest::install_test_front_end(composing);
    rt::display_started.store(1);
    rt::auto_display.store(1);
  }
  void TearDown() override {
    rt::display_started.store(0);
    xytest::install_test_front_end(xytest::test_front_end());
  }

  // Waits (generously) for `condition`; false when it never came.
  static bool wait_for(const std::function<bool()>& condition) {
    const auto end = steady_clock::now() + kLimit;
    while (!condition()) {
      if (steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
};

int64_t newest_number() {
  const display::pixel_frame* f = display::frame_newest_drawn();
  return f == nullptr ? 0 : f->number;
}

TEST_F(Pause, ChangesWaitForTheAcknowledgementAndTheNextSlotComposesTheNewState) {
  struct row {
    const char* name;
    std::function<void()> prepare;  // before the display side runs
    std::function<void()> change;   // on the program thread
    std::function<bool()> old_state;
    std::function<bool()> new_state;
  } rows[] = {
      {"text mode 0 made anew",
       [] { rt::screen_tables_init(); },
       [] { rt::screen_mode_set(rt::kTextMode, 0, 0, rt::kModeGiven); },
       [] { return rt::visible_page_record() == nullptr && rt::page_table.size() == 1; },
       [] {
         return rt::visible_page_record() != nullptr && rt::page_table.size() == 8 &&
                rt::visible_page_record()->font == 16;
       }},
      {"font of the page set",
       [] {},
       [] { rt::image_set_font(8, 0, false); },
       [] { return rt::visible_page_record()->font == 16; },
       [] {
         for (uint32_t index : rt::page_table) {
           if (rt::image_at(index).font != 8) return false;
         }
         return true;
       }},
  };
  for (const auto& r : rows) {
    SetUp();
    SCOPED_TRACE(r.name);
    rt::composition_slot();  // a first frame, so compare_valid is 1
    r.prepare();
    const int64_t before = newest_number();

    std::atomic<bool> done{false};
    std::thread program([&] {
      r.change();
      done.store(true);
    });
    const bool requested =
        wait_for([] { return rt::display_pause.load() == rt::kPauseRequested; });
    EXPECT_TRUE(requested) << "no display_pause request";
    if (!requested) {
      rt::composition_slot();
      program.join();
      continue;
    }
    const auto hold_end = steady_clock::now() + kHoldWindow;
    bool held = true;
    while (steady_clock::now() < hold_end) {
      held = held && !done.load() && r.old_state();
      std::this_thread::yield();
    }
    EXPECT_TRUE(held) << "the change went ahead before the acknowledgement";

    // Acknowledges; should the change be finished before the slot looks again, the slot
    // goes on to compose from the new state.
    rt::composition_slot();
    EXPECT_TRUE(wait_for([&] { return done.load(); }));
    program.join();
    EXPECT_EQ(rt::display_pause.load(), rt::kPauseIdle);
    EXPECT_TRUE(r.new_state());

    rt::composition_slot();
    EXPECT_GT(newest_number(), before);
    EXPECT_EQ(rt::compare_valid.load(), 1);
    EXPECT_FALSE(rt::error_pending());
  }
}

// With no composer running, each of these must go ahead at once (a wait would never end).
TEST_F(Pause, NoWaitBeforeTheDisplayThreadRunsWithoutAutomaticDisplayOrWhenEnding) {
  struct row {
    int32_t display_started, auto_display;
    uint8_t stop_request;  // the display thread has begun the orderly exit
  } rows[] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
  for (const auto& r : rows) {
    SetUp();
    rt::display_started.store(r.display_started);
    rt::auto_display.store(r.auto_display);
    rt::stop_request.store(r.stop_request);
    rt::screen_tables_init();
    rt::screen_mode_set(rt::kTextMode, 0, 0, rt::kModeGiven);  // would hang on a handshake
    rt::image_set_font(14, 0, false);
    EXPECT_EQ(rt::visible_page_record()->font, 14u);
    EXPECT_EQ(rt::display_pause.load(), rt::kPauseIdle);
    EXPECT_EQ(rt::compare_valid.load(), 0);
    rt::stop_request.store(0);
  }
}

}  // namespace
