// hardware_image_list's records: textures made from pixel images, their upload with the
// power-of-two and mipmap fallbacks, and their release. window_thread only (the GL context).
#pragma once

#include <cstdint>
#include <vector>

namespace window {

// Upload modes.
enum upload_mode_value : int32_t {
  kUploadOwnSize = 0,     // uploaded at its own size
  kUploadPowerOfTwo = 1,  // padded to powers of two
  kUploadMipmaps = 2,     // built as mipmaps
};

// Filter and wrap states as last set on the texture (-1: not yet set).
constexpr int32_t kStateUnknown = -1;
constexpr int32_t kFilterNearest = 0;
constexpr int32_t kFilterLinear = 1;
constexpr int32_t kWrapClamp = 0;
constexpr int32_t kWrapRepeat = 1;

// hardware_image_create flags.
constexpr int32_t kImageKeep = 1;         // keep the pixels; upload at the first drawing
constexpr int32_t kImagePrivateCopy = 2;  // with kImageKeep: keep a copy of our own

// One record of hardware_image_list (80 bytes a record).
struct hardware_image {
  int32_t width;           // pixels
  int32_t height;
  uint32_t texture;        // GL texture name; 0 while the upload is owed
  uint32_t framebuffer;    // render-target images only; 0 here
  uint32_t depth_texture;  // render-target images only; 0 here
  uint32_t* pixels;        // pixels kept for a later upload; null once uploaded
  int32_t owns_pixels;     // 1: pixels is our copy, freed with the record
  int32_t valid;           // 1 while the image may be used
  int32_t mag_filter;      // kStateUnknown, kFilterNearest or kFilterLinear
  int32_t min_filter;
  int32_t wrap;            // kStateUnknown, kWrapClamp or kWrapRepeat
  int32_t upload_mode;     // upload_mode_value
  int32_t texture_width;   // size of the uploaded texture (the padded size in mode 1)
  int32_t texture_height;
  int32_t program_a;       // 0 at creation; program-made images only
  int32_t program_b;       // 1 at creation; program-made images only
};
static_assert(sizeof(hardware_image) <= 80, "a hardware image record holds 80 bytes");

// The image made from the frame shown now; 0 when there is none. window_thread.
extern int64_t software_screen_hardware_frame;

// Forces every upload through the power-of-two padding (a setting, off by default).
extern bool force_power_of_two;

// Makes a hardware image of `width` x `height` pixels 0xAARRGGBB and returns its index in
// hardware_image_list, 0 when no record could be had. With flags 0 the texture is uploaded
// now: at its own size; when the driver refuses that, padded to powers of two; when that is
// refused too, as mipmaps; when even that fails, "Alert" boxes say "gluBuild2DMipmaps
// failed" and give the GL error number, and the image is still entered. With kImageKeep the
// upload waits for the first drawing (the pixels must stay alive, or be copied with
// kImagePrivateCopy). window_thread, with the window's GL context current.
int64_t hardware_image_create(int32_t width, int32_t height, const uint32_t* pixels,
                              int32_t flags);
// Uploads a kept image's pixels now (nothing when already uploaded).
void hardware_image_upload(hardware_image* image);
// Deletes the image's texture (and any framebuffer and depth texture), frees a kept pixel
// copy and removes the record. A missing record shows "free_hardware_img: image does not
// exist". `caller` is not used.
void free_hardware_img(int64_t index, int32_t caller);
// The record of `index`, or null.
hardware_image* hardware_image_get(int64_t index);

// The pixels padded to the next powers of two (a side already one stays): rows copied, then
// column width - 1 repeated once into column width and row height - 1 into row height where
// a side grew, so linear filtering at the edge sees the edge pixel; the rest of the padding
// is unspecified. Returns `pixels` itself when neither side grows, else a buffer reused by
// the next call. `padded_width`, `padded_height` receive the padded size.
const uint32_t* pad_to_power_of_two(int32_t width, int32_t height, const uint32_t* pixels,
                                    int32_t* padded_width, int32_t* padded_height);

}  // namespace window
