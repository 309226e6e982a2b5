// Hardware images: the records, the texture upload with its fallbacks, and their release.
#include "window/hardware_image.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstring>

#include "runtime/base/errors.h"
#include "runtime/containers/runtime_lists.h"
#include "window/gl_draw.h"

namespace window {

int64_t software_screen_hardware_frame = 0;
bool force_power_of_two = false;

namespace {

std::vector<uint32_t> g_padded;  // pad_to_power_of_two's reusable buffer

// Doubles from 1 until it reaches n, so 5 gives 8, 8 stays 8, and 0 or less gives 1.
int32_t next_power_of_two(int32_t n) {
  int32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

void tex_image(int32_t width, int32_t height, const uint32_t* pixels) {
  // The 0xAARRGGBB values lie in memory as blue, green, red, alpha.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
}

// Each attempt first writes its mode and texture size into the record, so after a refusal the
// record describes the last attempt made. For example, with 100x60 pixels refused at their own
// size, the record holds kUploadPowerOfTwo and 128x64 once padding succeeds.
void upload(hardware_image* image, const uint32_t* pixels) {
  const int32_t w = image->width;
  const int32_t h = image->height;
  // An error left over from earlier GL work must not count against this upload.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  image->texture = name;
  glBindTexture(GL_TEXTURE_2D, name);
  image->upload_mode = kUploadOwnSize;
  image->texture_width = w;
  image->texture_height = h;
  // Starting at true makes force_power_of_two skip the own-size attempt and go straight to
  // padding.
  bool refused = true;
  if (!force_power_of_two) {
    tex_image(w, h, pixels);
    refused = glGetError() != GL_NO_ERROR;
  }
  if (refused) {
    int32_t pw = 0, ph = 0;
    const uint32_t* padded = pad_to_power_of_two(w, h, pixels, &pw, &ph);
    tex_image(pw, ph, padded);
    image->upload_mode = kUploadPowerOfTwo;
    image->texture_width = pw;
    image->texture_height = ph;
    refused = glGetError() != GL_NO_ERROR;
  }
  if (refused) {
    // The mipmap fallback takes the unpadded pixels, because gluBuild2DMipmaps scales the image
    // itself; texture_width and texture_height go back to the image's own size.
    image->upload_mode = kUploadMipmaps;
    image->texture_width = w;
    image->texture_height = h;
    const GLint built =
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    GLenum error = glGetError();
    // A nonzero return is a GLU error code. It is reported only when glGetError found nothing, so
    // a GL error takes precedence.
    if (built != 0 && error == GL_NO_ERROR) error = static_cast<GLenum>(built);
    if (error != GL_NO_ERROR) {
      rt::alert_text("gluBuild2DMipmaps failed");
      rt::alert_number(error);
    }
  }
  // glBindTexture above bypassed gl_cache, so the cache must not trust its bound texture.
  gl_forget_texture();
}

}  // namespace

const uint32_t* pad_to_power_of_two(int32_t width, int32_t height, const uint32_t* pixels,
                                    int32_t* padded_width, int32_t* padded_height) {
  const int32_t pw = next_power_of_two(width);
  const int32_t ph = next_power_of_two(height);
  *padded_width = pw;
  *padded_height = ph;
  // No copy is made: the caller's pixels come back as they are.
  if (pw == width && ph == height) return pixels;
  g_padded.resize(static_cast<size_t>(pw) * static_cast<size_t>(ph));
  uint32_t* out = g_padded.data();
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = out + static_cast<size_t>(y) * pw;
    std::memcpy(row, pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
    // For example, 3x3 pixels pad to 4x4, and column 2 of each row is repeated into column 3.
    if (pw > width) row[width] = row[width - 1];
  }
  if (ph > height) {
    // The repeated bottom row includes the extra column written above: 4 pixels in the 3x3
    // example, else just width.
    const int32_t copied = pw > width ? width + 1 : width;
    std::memcpy(out + static_cast<size_t>(height) * pw, out + static_cast<size_t>(height - 1) * pw,
                static_cast<size_t>(copied) * 4);
  }
  return out;
}

hardware_image* hardware_image_get(int64_t index) {
  // Index 0 and below name no image; 0 is also what hardware_image_create returns on failure.
  if (rt::hardware_image_list == nullptr || index <= 0) return nullptr;
  return static_cast<hardware_image*>(rt::list_get(rt::hardware_image_list, index));
}

int64_t hardware_image_create(int32_t width, int32_t height, const uint32_t* pixels,
                              int32_t flags) {
  if (rt::hardware_image_list == nullptr) return 0;
  const int64_t index = rt::list_add(rt::hardware_image_list);
  hardware_image* image = hardware_image_get(index);
  if (image == nullptr) return 0;
  *image = hardware_image{};
  image->width = width;
  image->height = height;
  image->valid = 1;
  image->mag_filter = kStateUnknown;
  image->min_filter = kStateUnknown;
  image->wrap = kStateUnknown;
  image->upload_mode = kUploadOwnSize;
  image->program_a = 0;
  image->program_b = 1;
  // kImagePrivateCopy counts only together with kImageKeep; alone it uploads at once like flags 0.
  if ((flags & kImageKeep) != 0) {
    if ((flags & kImagePrivateCopy) != 0) {
      const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
      image->pixels = new uint32_t[count];
      std::memcpy(image->pixels, pixels, count * 4);
      image->owns_pixels = 1;
    } else {
      // The pointer is borrowed: owns_pixels stays 0, so neither upload nor release frees it.
      image->pixels = const_cast<uint32_t*>(pixels);
    }
    return index;
  }
  upload(image, pixels);
  return index;
}

void hardware_image_upload(hardware_image* image) {
  // A nonzero texture means the image was uploaded already; with no kept pixels there is nothing
  // to send.
  if (image->texture != 0 || image->pixels == nullptr) return;
  upload(image, image->pixels);
  if (image->owns_pixels) delete[] image->pixels;
  image->pixels = nullptr;
  image->owns_pixels = 0;
}

void free_hardware_img(int64_t index, int32_t /*caller*/) {
  hardware_image* image = hardware_image_get(index);
  if (image == nullptr) {
    rt::alert_text("free_hardware_img: image does not exist");
    return;
  }
  // A texture deleted while still bound would leave the cache naming a dead texture.
  flush_batch();
  gl_forget_texture();
  if (image->texture != 0) glDeleteTextures(1, &image->texture);
  if (image->depth_texture != 0) glDeleteTextures(1, &image->depth_texture);
  // The framebuffer is deleted only through the extension's entry point, so only when it is
  // present.
  if (image->framebuffer != 0 && GLEW_EXT_framebuffer_object) {
    glDeleteFramebuffersEXT(1, &image->framebuffer);
  }
  if (image->owns_pixels) delete[] image->pixels;
  *image = hardware_image{};
  rt::list_remove(rt::hardware_image_list, index);
}

}  // namespace window
