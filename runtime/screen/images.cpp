// Creating, copying and freeing images, copying between pages, and font changes.
#include "runtime/screen/images.h"

#include <cstdlib>
#include <cstring>

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/palettes.h"

namespace rt {

namespace {

// Returned when memory cannot be had or a handle does not resolve; image_new returns 0 instead
// after its own error 5, so callers can tell the two cases apart.
constexpr int32_t kCreateFailed = -1;

// Checked here, before image_create, so a bad mode raises error 5 and takes no index.
bool image_mode_allowed(int32_t mode) {
  return (mode >= 0 && mode <= 2) || (mode >= 7 && mode <= 13) || mode == 32 || mode == 256;
}

// The product is formed in size_t: 65535 x 65535 is 4,294,836,225, which would overflow a 32-bit
// int.
size_t data_bytes(const screen_image& image) {
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  return image.text ? text_data_bytes(pixels) : pixels * image.bytes_per_pixel;
}

// Copies the source's data onto the destination. Text cells go through cell_store, since
// the destination may be the page display_thread shows.
void copy_data(const screen_image& from, screen_image& to) {
  // Sizes come from the destination alone, so the caller must first check that both shapes match,
  // as page_copy does.
  if (to.text) {
    const size_t cells = static_cast<size_t>(to.width) * to.height;
    for (size_t i = 0; i < cells; ++i) cell_store(to, i, cell_load(from, i));
  } else {
    std::memcpy(to.data, from.data, data_bytes(to));
  }
}

}  // namespace

int32_t image_new(int32_t width, int32_t height, int32_t mode, bool mode_given) {
  if (error_pending()) return 0;
  // Without a mode the new image copies the output page, so there must be one; before text mode is
  // set there is none.
  if ((mode_given && !image_mode_allowed(mode)) || (!mode_given && output_page_ref == nullptr)) {
    raise_error(kErrIllegalCall);
    return 0;
  }
  const int32_t chosen = mode_given ? mode : output_page_ref->mode;
  // The size is checked against the chosen mode, so copying a text output page limits each side to
  // kLargestTextSide.
  if (!image_size_fits(width, height, chosen)) {
    raise_error(kErrIllegalCall);
    return 0;
  }
  const uint32_t index = image_create(width, height, chosen);
  // The mode and size have passed, so a 0 here can only mean image_create could not get memory.
  if (index == 0) return kCreateFailed;
  if (!mode_given) {
    const screen_image& from = *output_page_ref;
    screen_image& image = image_at(index);
    // The palette is copied only when both the output page and the new record have one.
    if (from.palette != nullptr && image.palette != nullptr) {
      std::memcpy(image.palette, from.palette, kPaletteEntries * sizeof(uint32_t));
    }
    // font_reset also homes the cursor and sets the print region for the new image's height, so it
    // runs before the colours are copied.
    font_reset(from.font, image);
    image.fg_colour = from.fg_colour;
    image.bg_colour = from.bg_colour;
    image.transparent_colour = from.transparent_colour;
    image.no_blend = from.no_blend;
    image.print_mode = from.print_mode;
  }
  // A handle is the negated index; image_of_handle turns it back.
  return -static_cast<int32_t>(index);
}

int32_t image_copy(int32_t page_or_handle, int32_t mode, bool mode_given) {
  if (error_pending()) return 0;
  // A page number may create that page through page_ensure.
  const uint32_t source = image_resolve(page_or_handle, kErrInvalidHandle);
  if (source == 0) return kCreateFailed;
  // Giving the mode the source already has is accepted.
  if (mode_given && mode != image_at(source).mode) {
    // Hardware images (the window's textures) cannot be made from here.
    raise_error(kErrIllegalCall);
    return kCreateFailed;
  }
  const uint32_t index = image_alloc();
  if (index == 0) return kCreateFailed;
  const screen_image& from = image_at(source);
  screen_image& copy = image_at(index);
  // The whole record is copied, then the lock, ownership and page fields are cleared. Otherwise a
  // failure below would free the source's data or palette, and the copy would count as a page that
  // image_free refuses.
  copy = from;
  copy.lock = nullptr;
  copy.lock_set = 0;
  copy.flags &= ~(kImageOwnData | kImageOwnPalette | kImagePage);
  copy.palette = nullptr;
  copy.data = static_cast<uint8_t*>(std::malloc(data_bytes(from)));
  if (copy.data == nullptr) {
    // image_release frees nothing, which is right here: the copy owns no data and has no palette
    // yet.
    image_release(index);
    return kCreateFailed;
  }
  copy.flags |= kImageOwnData;
  std::memcpy(copy.data, from.data, data_bytes(from));
  if (from.palette != nullptr) {
    copy.palette = static_cast<uint32_t*>(std::malloc(kPaletteEntries * sizeof(uint32_t)));
    if (copy.palette == nullptr) {
      // The data is owned by now, so image_discard frees it before releasing the index.
      image_discard(index);
      return kCreateFailed;
    }
    copy.flags |= kImageOwnPalette;
    palette_read(from, copy.palette);
  }
  return -static_cast<int32_t>(index);
}

void image_free(int32_t handle, bool handle_given) {
  if (error_pending()) return;
  uint32_t index = output_page;
  if (handle_given) {
    // A page number (>= 0) is error 5 rather than 258, because pages cannot be freed.
    if (handle >= 0) {
      raise_error(kErrIllegalCall);
      return;
    }
    index = image_of_handle(handle);
    if (index == 0) {
      raise_error(kErrInvalidHandle);
      return;
    }
  }
  // Index 0 means no output page is selected yet. Pages of the page set, including those made
  // later by page_ensure, are never freed here.
  if (index == 0 || (image_at(index).flags & kImagePage)) {
    raise_error(kErrIllegalCall);
    return;
  }
  // Selections move off the image before it is discarded, so no reference is left pointing at a
  // zeroed record.
  if (index == output_page) {
    output_page = visible_page;
    output_page_ref = visible_page_ref.load();
  }
  if (index == source_page) {
    source_page = visible_page;
    source_page_ref = visible_page_ref.load();
  }
  image_discard(index);
}

void page_copy(int32_t source, int32_t destination) {
  if (error_pending()) return;
  const uint32_t from_index = image_resolve(source, kErrIllegalCall);
  if (from_index == 0) return;
  const uint32_t to_index = image_resolve(destination, kErrIllegalCall);
  // Copying an image onto itself does nothing and raises no error.
  if (to_index == 0 || to_index == from_index) return;
  const screen_image& from = image_at(from_index);
  screen_image& to = image_at(to_index);
  // With 1-byte pixels, the destination's colour mask must be at least the source's. Otherwise
  // some source values could not be held.
  if (from.bytes_per_pixel != to.bytes_per_pixel || from.width != to.width ||
      from.height != to.height ||
      (from.bytes_per_pixel == 1 && to.colour_mask < from.colour_mask)) {
    raise_error(kErrIllegalCall);
    return;
  }
  copy_data(from, to);
}

void image_set_font(uint32_t font, int32_t handle, bool handle_given) {
  if (error_pending()) return;
  // Loaded fonts (32 and up) never exist on this system.
  if (!font_builtin(font)) {
    raise_error(kErrInvalidHandle);
    return;
  }
  uint32_t index = output_page;
  if (handle_given) {
    index = image_resolve(handle, kErrInvalidHandle);
    if (index == 0) return;
  }
  // With no handle, index 0 means no output page has been selected yet.
  if (index == 0) {
    raise_error(kErrIllegalCall);
    return;
  }
  screen_image& image = image_at(index);
  if (image.text && !(font_flags[font] & kFontTextPage)) {
    raise_error(kErrIllegalCall);
    return;
  }
  // A page of the page set changes only its font: the cursor and print region stay as they are.
  // Pages not yet made (entry 0) are skipped; page_ensure gives them page 0's font later.
  if (image.text && (image.flags & kImagePage)) {
    display_pause_bracket pause(auto_display.load() != 0 && display_started.load() != 0);
    for (uint32_t page : page_table) {
      if (page != 0) image_at(page).font = font;
    }
    return;
  }
  // Any other image, text or graphics, gets font_reset, which also homes the cursor and recomputes
  // the print region.
  font_reset(font, image);
}

}  // namespace rt
