// The composition slot keeps the program thread's promises whatever the front end's composer
// does: a display_pause request is acknowledged and a one-off request is ended, with a
// composer that only composes, with one that does nothing, and with none at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/base/flags.h"
#include "runtime/frame/display_slot.h"
#include "runtime/screen/screen_image.h"
#include "tests/support/scripted.h"

namespace {

std::atomic<int> g_compositions{0};
std::atomic<int32_t> g_pause_seen{-1};  // display_pause as the composer last found it

void counting_composer() {
  g_pause_seen.store(rt::display_pause.load());
  g_compositions.fetch_add(1);
}
void idle_composer() {}

class DisplaySlot : public ::testing::TestWithParam<void (*)()> {
 protected:
  void SetUp() override {
    rt::flags_reset();
    rt::display_pause.store(rt::kPauseIdle);
    rt::front_end f = xytest::test_front_end();
    f.compose = GetParam();
    xytest::install_test_front_end(f);
    g_compositions.store(0);
    g_pause_seen.store(-1);
  }
  void TearDown() override {
    xytest::install_test_front_end(xytest::test_front_end());
    rt::display_pause.store(rt::kPauseIdle);
    rt::flags_reset();
  }
};

TEST_P(DisplaySlot, APageChangeRequestIsAcknowledgedAndNothingIsComposedMeanwhile) {
  rt::display_pause.store(rt::kPauseRequested);
  rt::composition_slot();
  EXPECT_EQ(rt::display_pause.load(), rt::kPauseAcknowledged);
  EXPECT_EQ(g_compositions.load(), 0) << "composed while a page change held the display";

  // The program thread's side of the bracket: wait for the acknowledgement, change, release.
  rt::display_pause.store(rt::kPauseRequested);
  std::atomic<bool> released{false};
  std::thread program([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rt::display_pause.load() != rt::kPauseAcknowledged &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::yield();
    }
    released.store(rt::display_pause.load() == rt::kPauseAcknowledged);
    rt::display_pause.store(rt::kPauseIdle);
  });
  while (rt::display_pause.load() != rt::kPauseIdle) rt::composition_slot();
  program.join();
  EXPECT_TRUE(released.load()) << "the request was never acknowledged";
}

TEST_P(DisplaySlot, AOneOffRequestEndsAfterTheSlotThatBeganWithIt) {
  rt::auto_display.store(rt::kAutoDisplayOnce);
  const uint32_t count = rt::composition_count.load();
  rt::composition_slot();
  EXPECT_EQ(rt::auto_display.load(), 0);
  EXPECT_EQ(rt::composition_count.load(), count + 1);
  if (GetParam() == counting_composer) {
    EXPECT_EQ(g_compositions.load(), 1);
    EXPECT_EQ(g_pause_seen.load(), rt::kPauseIdle);
  }
  rt::composition_slot();  // auto display off: nothing more
  if (GetParam() == counting_composer) {
    EXPECT_EQ(g_compositions.load(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Composers, DisplaySlot,
                         ::testing::Values(counting_composer, idle_composer, nullptr),
                         [](const ::testing::TestParamInfo<void (*)()>& info) {
                           if (info.param == counting_composer) return "Composing";
                           if (info.param == idle_composer) return "Idle";
                           return "None";
                         });

}  // namespace
