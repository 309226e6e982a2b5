// The program's image operations: creating, copying and freeing images, copying between
// pages, and changing the font. All run on program_thread and do nothing (returning 0 where
// they return a value) while an error is pending.
#pragma once

#include <cstdint>

namespace rt {

// A new width x height image of `mode` (when `mode_given`; else the output page's mode, and
// the image takes over the output page's palette, font, colours, transparent colour, blend
// and print settings). Returns its negative handle; -1 when memory cannot be had; 0 after
// error 5 (a size that does not fit the record, see image_size_fits; a mode other than 0-2,
// 7-13, 32, 256), with nothing created.
int32_t image_new(int32_t width, int32_t height, int32_t mode, bool mode_given);

// A copy of the image or page with data and palette of its own, never a page. Returns its
// negative handle, or -1 (error 258 for a bad handle; error 5 for another mode; memory).
int32_t image_copy(int32_t page_or_handle, int32_t mode, bool mode_given);

// Frees the image `handle` (the output page when not given). Error 5 for a non-negative
// handle or a page of the page set; 258 for a handle that names no image. Freeing the output
// or source page moves that selection to the visible page.
void image_free(int32_t handle, bool handle_given);

// Copies all cells or pixels of `source` onto `destination` (page numbers or negative
// handles). Error 5 for a bad handle or for two images of different shapes.
void page_copy(int32_t source, int32_t destination);

// Sets font `font` (8, 9, 14, 15, 16, 17; else error 258) on the image named by `handle`,
// or the output page. A page of the page set changes with every page at once, inside a
// display_pause bracket; other images get font_reset.
void image_set_font(uint32_t font, int32_t handle, bool handle_given);

}  // namespace rt
