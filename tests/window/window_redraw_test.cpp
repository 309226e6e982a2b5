// When the window draws: a picture that does not change is drawn again only when the window
// was exposed (a covering window taken away), not because composition ran; a changed page
// is on screen at the next redraw; while paused, the picture shown before the pause stays.
#include "tests/window/window_testing.h"

namespace xytest {
namespace {

using WindowRedrawTest = WindowTest;

constexpr uint32_t kCoverColour = 0xFF00FFu;  // appears nowhere in the 16 standard colours
constexpr uint32_t kSlotsWatched = 20;

// A window of another client over ours: where it stands, and a window pixel under it.
struct cover_case {
  const char* name;
  int x, y;
  unsigned width, height;
  int probe_x, probe_y;
};
const cover_case kCovers[] = {
    {"whole window", 0, 0, 640, 400, 320, 200},
    {"lower right corner", 500, 300, 300, 200, 600, 390},
};

// A page that stays as it is: every cell the same glyph and colours, nothing blinking, the
// cursor hidden. Composition then gives every frame back.
class StaticPage : public WindowRedrawTest {
 protected:
  void SetUp() override {
    WindowRedrawTest::SetUp();
    fill_page('#', 0x1E);
    rt::cursor_state c = rt::cursor_read(page());
    c.visible = 0;
    rt::cursor_write(page(), c);
    ASSERT_TRUE(wait_new_picture());
  }

  // Maps an override-redirect window of kCoverColour as `c` says and waits until the screen
  // shows it over ours; None when it never did (the window is destroyed then).
  Window show_cover(const cover_case& c) {
    Display* dpy = probe_.display();
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = kCoverColour;
    const Window cover = XCreateWindow(dpy, probe_.root(), c.x, c.y, c.width, c.height, 0,
                                       CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(dpy, cover);
    XSync(dpy, False);
    if (wait_until([&] { return shoot(probe_.root()).at(c.probe_x, c.probe_y) == kCoverColour; })) {
      return cover;
    }
    take_cover_away(cover);
    return None;
  }

  void take_cover_away(Window cover) {
    XDestroyWindow(probe_.display(), cover);
    XSync(probe_.display(), False);
  }
};

TEST_F(StaticPage, ComposingAnUnchangedPageDrawsNothingAndAChangedCellIsDrawn) {
  const uint64_t swaps = window::counters.frames_swapped.load();
  const uint64_t calls = window::counters.draw_calls.load();
  const uint32_t slot = rt::composition_count.load();
  ASSERT_TRUE(wait_until([&] { return rt::composition_count.load() >= slot + kSlotsWatched; }));
  EXPECT_GT(window::counters.draw_calls.load(), calls) << "the redraw timer stopped";
  EXPECT_EQ(window::counters.frames_swapped.load(), swaps)
      << "an unchanged page was drawn again";

  const uint32_t red = rt::default_palette[4] & 0xFFFFFFu;
  rt::cell_store(page(), 0, static_cast<uint16_t>(' ' | 0x44 << 8));  // cell 1,1 all red
  ASSERT_TRUE(wait_until([&] { return shoot().at(3, 7) == red; }))
      << "the changed cell never reached the screen";
  EXPECT_GT(window::counters.frames_swapped.load(), swaps);
}

// A window of another client covers ours and goes away: the picture on the screen comes
// back pixel for pixel though no new frame was composed, for a full cover and for a partial
// one. The screen is read where the window stands (at the origin), as a person sees it.
TEST_F(StaticPage, AnUncoveredWindowIsRepaintedWithoutANewFrame) {
  const screenshot before = shoot(probe_.root());
  ASSERT_EQ(before.width, 640);
  for (const cover_case& c : kCovers) {
    SCOPED_TRACE(c.name);
    const Window cover = show_cover(c);
    ASSERT_NE(cover, None) << "the cover never showed over the window";
    const uint64_t picked = window::counters.frames_picked.load();
    const uint64_t swaps = window::counters.frames_swapped.load();
    take_cover_away(cover);
    EXPECT_TRUE(wait_until([&] { return shoot(probe_.root()).pixels == before.pixels; }))
        << "the uncovered window was not repainted";
    EXPECT_EQ(window::counters.frames_picked.load(), picked) << "a new frame was composed";
    EXPECT_GT(window::counters.frames_swapped.load(), swaps);
  }
}

// While paused (Pause sets bit 0 of suspend_flag) the window keeps the picture it showed: a
// page changed meanwhile is composed but not shown, and a window that covered ours and goes
// away leaves that picture behind, neither its own pixels nor the newer page. The end of the
// pause shows the newer page.
TEST_F(StaticPage, WhilePausedAnUncoveredWindowShowsThePictureFromBeforeThePause) {
  const screenshot before = shoot(probe_.root());
  ASSERT_EQ(before.width, 640);
  rt::suspend_flag.fetch_or(1);
  struct resume_at_end {
    ~resume_at_end() { rt::suspend_flag.fetch_and(static_cast<uint8_t>(~1u)); }
  } resume;  // a failed assertion leaves no pause to the next test
  ASSERT_TRUE(wait_redraw_ticks(2));
  const uint32_t red = rt::default_palette[4] & 0xFFFFFFu;
  rt::cell_store(page(), 0, static_cast<uint16_t>(' ' | 0x44 << 8));  // cell 1,1 all red
  const uint64_t swaps = window::counters.frames_swapped.load();
  ASSERT_TRUE(wait_new_picture());
  EXPECT_EQ(shoot(probe_.root()).pixels, before.pixels) << "a page changed in the pause was shown";
  for (const cover_case& c : kCovers) {
    SCOPED_TRACE(c.name);
    const Window cover = show_cover(c);
    ASSERT_NE(cover, None) << "the cover never showed over the window";
    take_cover_away(cover);
    // Stops at the first failure, so that the picture left behind is the one it saw.
    ASSERT_TRUE(wait_until([&] { return shoot(probe_.root()).pixels == before.pixels; }))
        << "the uncovered window did not get its picture back";
  }
  EXPECT_GT(window::counters.frames_swapped.load(), swaps) << "nothing was put back";
  rt::suspend_flag.fetch_and(static_cast<uint8_t>(~1u));
  EXPECT_TRUE(wait_until([&] { return shoot().at(3, 7) == red; }))
      << "the changed page never came after the pause";
}

}  // namespace
}  // namespace xytest
