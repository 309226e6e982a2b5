// Texture uploads that the driver refuses: the image is retried padded to powers of two
// (last column and row repeated once), then as mipmaps, and when even that fails two
// "Alert" boxes name the failure and the GL error. The driver refuses through its wrapped
// upload calls.
#include <GL/glew.h>

#include "tests/window/refusing_driver.h"
#include "tests/window/window_testing.h"
#include "window/hardware_image.h"

namespace xytest {
namespace {

class HardwareImageTest : public WindowTest {
 protected:
  // Resetting here still lifts the refusal when an assertion ends a test early (for instance a
  // failed wait after the refusal set in the second test), so later tests get the real driver's
  // answers.
  void TearDown() override {
    refuse_uploads(driver_refusal::none);
    WindowTest::TearDown();
  }
};

// A 5x3 image of distinct colours.
std::vector<uint32_t> small_image() {
  std::vector<uint32_t> pixels;
  // The alpha byte is always opaque; the 15 pixels fill 5 columns by 3 rows in row order.
  for (uint32_t i = 0; i < 15; ++i) pixels.push_back(0xFF000000u | (i * 0x110F07u));
  return pixels;
}

TEST_F(HardwareImageTest, RefusedUploadsFallBackToPowersOfTwoThenMipmaps) {
  // The expected mode and texture size of each case, and the texts of the expected Alert boxes in
  // the order they appear.
  struct upload_case {
    const char* name;
    driver_refusal refusal;
    int32_t mode;
    int32_t texture_width, texture_height;
    std::vector<std::string> boxes;
  };
  // The second box names the GL error in decimal: 0x0501 becomes "1281".
  const std::string refused_number = std::to_string(kUploadRefused);
  // A refused 5x3 image is padded to the next powers of two, 8x4; the mipmap cases report the
  // image's own 5x3.
  const upload_case cases[] = {
      {"accepted", driver_refusal::none, window::kUploadOwnSize, 5, 3, {}},
      {"own size refused", driver_refusal::non_power_of_two, window::kUploadPowerOfTwo, 8, 4,
       {}},
      {"only mipmaps accepted", driver_refusal::all_but_mipmaps, window::kUploadMipmaps, 5, 3,
       {}},
      {"everything refused", driver_refusal::everything, window::kUploadMipmaps, 5, 3,
       {"gluBuild2DMipmaps failed", refused_number}},
  };
  const std::vector<uint32_t> pixels = small_image();
  for (const upload_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The backend is cleared for each case, so only this case's boxes are counted.
    window_environment::backend().reset();
    window::hardware_image made{};
    std::vector<uint32_t> texels;
    int64_t index = 0;
    // Creating, reading back and freeing run on the window's thread, where uploads run.
    on_window_thread([&] {
      refuse_uploads(c.refusal);
      index = window::hardware_image_create(5, 3, pixels.data(), 0);
      // The refusal is lifted right after creation, so the readback and the screen's own uploads
      // are answered normally.
      refuse_uploads(driver_refusal::none);
      const window::hardware_image* image = window::hardware_image_get(index);
      if (image == nullptr) return;
      made = *image;
      // Only a padded texture is read back and freed here; the other modes are freed further down.
      if (made.upload_mode != window::kUploadPowerOfTwo) return;
      texels.resize(static_cast<size_t>(made.texture_width) * made.texture_height);
      glBindTexture(GL_TEXTURE_2D, made.texture);
      // Level 0 is read into texture_width by texture_height texels, 32 for 8x4.
      glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
      window::free_hardware_img(index, 0);
    });
    ASSERT_NE(index, 0);
    EXPECT_EQ(made.valid, 1);
    EXPECT_NE(made.texture, 0u);
    EXPECT_EQ(made.upload_mode, c.mode);
    EXPECT_EQ(made.texture_width, c.texture_width);
    EXPECT_EQ(made.texture_height, c.texture_height);
    std::vector<std::string> boxes;
    for (const platform::box_record& b : window_environment::backend().boxes()) {
      EXPECT_EQ(b.caption, "Alert");
      boxes.push_back(b.text);
    }
    EXPECT_EQ(boxes, c.boxes);
    if (c.mode == window::kUploadPowerOfTwo) {
      // Texels use the padded row stride 8 and pixels the source stride 5: texel(5, 1) is
      // texels[13] and must equal source(4, 1), which is pixels[9].
      auto texel = [&](int x, int y) { return texels[static_cast<size_t>(y) * 8 + x]; };
      auto source = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 5 + x]; };
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(texel(x, y), source(x, y)) << x << "," << y;
        EXPECT_EQ(texel(5, y), source(4, y)) << "last column repeated, row " << y;
      }
      // Row 3 lies past the source's three rows, so it must repeat row 2.
      for (int x = 0; x < 5; ++x) EXPECT_EQ(texel(x, 3), source(x, 2)) << "last row, column " << x;
      EXPECT_EQ(texel(5, 3), source(4, 2)) << "the corner";
    } else {
      // The lambda returned before freeing in these modes, so the image is freed here.
      on_window_thread([&] { window::free_hardware_img(index, 0); });
    }
  }
  // Cleared again so this test's boxes do not carry into the next test.
  window_environment::backend().reset();
}

// The frame itself, refused at 640x400, is drawn from a 1024x512 texture with no pixel
// out of place.
TEST_F(HardwareImageTest, AFrameRefusedAtItsSizeIsDrawnFromAPaddedTexture) {
  // Only the frame's 640x400 size is refused, so its upload falls back to 1024x512, the next
  // powers of two.
  refuse_uploads(driver_refusal::non_power_of_two);
  fill_page(' ', 0x07);
  // Every 7th cell of the 80x25 page gets a letter, cycling through A to Z, so the picture varies
  // across the screen.
  for (int i = 0; i < 80 * 25; i += 7) {
    rt::cell_store(page(), static_cast<size_t>(i), static_cast<uint16_t>(('A' + i % 26) | 0x1E00));
  }
  ASSERT_TRUE(wait_new_picture());
  window::hardware_image shown{};
  std::vector<uint32_t> frame;
  // The frame's image record and the pixel frame are read on the window's thread.
  on_window_thread([&] {
    if (const auto* image = window::hardware_image_get(window::software_screen_hardware_frame))
      shown = *image;
    if (const display::pixel_frame* f = display::frame_pick())
      frame.assign(f->pixels, f->pixels + static_cast<size_t>(f->frame_width) * f->frame_height);
  });
  EXPECT_EQ(shown.upload_mode, window::kUploadPowerOfTwo);
  EXPECT_EQ(std::make_pair(shown.texture_width, shown.texture_height), std::make_pair(1024, 512));
  ASSERT_EQ(frame.size(), 640u * 400u);
  const screenshot& shot = shoot();
  ASSERT_EQ(shot.pixels.size(), frame.size());
  size_t wrong = 0;
  // The frame's top byte is masked off before each pixel is compared with the screenshot.
  for (size_t i = 0; i < frame.size(); ++i) wrong += shot.pixels[i] != (frame[i] & 0xFFFFFFu);
  EXPECT_EQ(wrong, 0u);
  // The page is restored and a new picture awaited, so the next test starts from a plain page
  // uploaded normally.
  refuse_uploads(driver_refusal::none);
  fill_page(' ', 0x07);
  ASSERT_TRUE(wait_new_picture());
}

}  // namespace
}  // namespace xytest
