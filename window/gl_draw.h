// Drawing with OpenGL: gl_state_cache, which filters state changes, and the triangle batch
// that gathers textured quads into one draw call per state. window_thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "window/window_state.h"

namespace window {

// Projection modes of gl_state_cache.
enum projection_mode : int32_t {
  kProjectionNone = 0,   // set again at the next drawing
  kProjection2d = 1,     // orthographic over the window, y down
  kProjection3d = 2,     // program drawing (not used here)
  kProjectionReset = 3,  // everything set again
};

constexpr int32_t kRenderTargetWindow = 0;

// The last values set. Each setter returns at once when the value is unchanged; otherwise
// it first draws the queued quads (flush_batch), then changes GL and the cache.
struct gl_state_cache {
  int64_t texture_image = -1;  // hardware image bound (-1: unknown, bind again)
  int64_t render_target = -1;  // kRenderTargetWindow or an image index (-1: unknown)
  int32_t projection = kProjectionNone;
  int32_t blending = -1;       // 0 off, 1 on, -1 unknown
  int32_t depth_mode = -1;     // 0: depth test off
  int32_t cull_mode = -1;      // 0: culling off
};
extern gl_state_cache gl_cache;

// Whether framebuffer objects are supported (set at start-up): binding framebuffer 0
// selects the window as render target.
extern bool framebuffer_objects;

void gl_set_render_target(int64_t target);
void gl_set_projection(int32_t mode);
void gl_set_blending(bool on);
void gl_set_depth_mode(int32_t mode);
void gl_set_cull_mode(int32_t mode);
// The next texture bind is made whatever the cache says (a texture was made or deleted).
void gl_forget_texture();

// Queues two triangles drawing source pixels `source` of hardware image `image` over
// `destination`. On the window (render target <= 0) the destination is in frame pixels and
// goes through map_to_window. Filters are linear when `smooth`, else nearest (linear for a
// mipmapped image); blending per `blend`; no depth test or culling; clamped at the edges.
// Corners may come in either order.
void draw_image_quad(rect destination, int64_t image, int64_t render_target, rect source,
                     bool blend, bool smooth);
// As draw_image_quad on the window, with `destination` already in window pixels.
void draw_image_quad_window_pixels(rect destination, int64_t image, rect source, bool blend,
                                   bool smooth);
// Draws every queued quad with one glDrawArrays and empties the batch.
void flush_batch();

// The batch, visible for tests of its growth rule: positions (2 floats a vertex for 2-D
// drawing, 3 for 3-D) and texture coordinates (2 floats a vertex), each with the capacity
// that the growth rule keeps.
struct triangle_batch {
  std::vector<float> positions;
  std::vector<float> coords;
  size_t position_capacity = 0;
  size_t coord_capacity = 0;
};
extern triangle_batch batch;
// Makes room for one more quad: positions grow to twice their capacity plus 18 when the
// used count plus 17 reaches the capacity, coordinates to twice plus 12 when used plus 11
// does.
void batch_make_room();

}  // namespace window
