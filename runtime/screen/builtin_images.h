// The two built-in 32-bit images start-up makes: a 16x16 pointer and a 32x32 emblem.
#pragma once

#include <cstdint>

namespace rt {

// Their negative handles once made (0 before, or -1 when memory could not be had).
extern int32_t builtin_pointer_image;  // 16x16
extern int32_t builtin_emblem_image;   // 32x32

// Creates both images with image_new (mode 32) and fills them from the built-in pixel art.
void builtin_images_create();

}  // namespace rt
