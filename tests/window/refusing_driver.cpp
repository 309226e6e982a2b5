// The wrapped upload calls: each passes the call on to the real driver, then notes a refusal
// that the next glGetError reports when the driver itself reported nothing.
#include "tests/window/refusing_driver.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <atomic>

namespace xytest {
namespace {

// Set from any thread and read by the wrappers; g_pending holds at most one refusal waiting to be
// reported.
std::atomic<driver_refusal> g_refusal{driver_refusal::none};
std::atomic<GLenum> g_pending{GL_NO_ERROR};

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, a power of two, while 5 & 4 is 4; n > 0 rules
// out 0 and negatives.
bool power_of_two(GLsizei n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

void refuse_uploads(driver_refusal refusal) { g_refusal.store(refusal); }

}  // namespace xytest

using xytest::driver_refusal;

extern "C" {

void __real_glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* pixels);
GLint __real_gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width,
                               GLsizei height, GLenum format, GLenum type, const void* data);
GLenum __real_glGetError();

void __wrap_glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* pixels) {
  // The real upload still happens first; only the reported error changes.
  __real_glTexImage2D(target, level, internal_format, width, height, border, format, type,
                      pixels);
  const driver_refusal refusal = xytest::g_refusal.load();
  // With non_power_of_two, a 5x3 upload is refused and an 8x4 one passes.
  if (refusal == driver_refusal::all_but_mipmaps || refusal == driver_refusal::everything ||
      (refusal == driver_refusal::non_power_of_two &&
       !(xytest::power_of_two(width) && xytest::power_of_two(height)))) {
    xytest::g_pending.store(xytest::kUploadRefused);
  }
}

GLint __wrap_gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width,
                               GLsizei height, GLenum format, GLenum type, const void* data) {
  const GLint built =
      __real_gluBuild2DMipmaps(target, internal_format, width, height, format, type, data);
  // Only everything refuses mipmaps; the real build's return value is passed on unchanged.
  if (xytest::g_refusal.load() == driver_refusal::everything) {
    xytest::g_pending.store(xytest::kUploadRefused);
  }
  return built;
}

GLenum __wrap_glGetError() {
  const GLenum error = __real_glGetError();
  // A real driver error takes precedence; a noted refusal is reported once, since exchange clears
  // it for the next call.
  if (error != GL_NO_ERROR) return error;
  return xytest::g_pending.exchange(GL_NO_ERROR);
}

}  // extern "C"
