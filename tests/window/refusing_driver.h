// A GL driver that refuses texture uploads, for the window tests. The window test program is
// linked with glTexImage2D, gluBuild2DMipmaps and glGetError wrapped (see tests/CMakeLists.txt),
// so a refusal reaches the window's code the way a real driver's does, through glGetError,
// and the window's code has no test hook of its own.
#pragma once

#include <cstdint>

namespace xytest {

// The error number a refused upload reports (GL_INVALID_VALUE).
constexpr uint32_t kUploadRefused = 0x0501;

enum class driver_refusal {
  none,              // the real driver's answers only
  non_power_of_two,  // textures whose sides are not both powers of two
  all_but_mipmaps,   // every glTexImage2D; mipmaps are built
  everything,        // glTexImage2D and gluBuild2DMipmaps
};

// What the driver refuses from now on (any thread; uploads run on the window's thread).
void refuse_uploads(driver_refusal refusal);

}  // namespace xytest
