// gl_state_cache, the triangle batch, draw_image_quad and flush_batch.
#include "window/gl_draw.h"

#include <GL/glew.h>

#include <utility>

#include "window/hardware_image.h"

namespace window {

// Draws image quads into the window through OpenGL, keeping a cache of the GL state it last set so
// that unchanged settings make no GL calls. draw_image_quad and draw_image_quad_window_pixels put
// the corners in order. draw_on_window then sets the render target, projection, texture, blending,
// depth and culling in turn, and queues the quad's two triangles in `batch`. Every setter that
// really changes state first calls flush_batch, because the queued triangles must be drawn under
// the state they were queued with. flush_batch draws the whole batch in one glDrawArrays call and
// empties it.
gl_state_cache gl_cache;
triangle_batch batch;
bool framebuffer_objects = false;

namespace {

// The source rectangle is inclusive. For s.x0 = s.x1 = 5 in a 64-wide texture, u runs from 5.01/64
// to 5.99/64, which covers texel 5 without touching its neighbours' edges.
constexpr float kTexelInset = 0.01f;  // texture coordinates stay this far inside the source

// Binds the image's texture and sets its filters and wrap when they differ from the
// image's recorded state.
void bind_image(int64_t index, hardware_image* image, int32_t filter) {
  // Flushes before binding, since the queued triangles belong to the texture bound until now.
  if (gl_cache.texture_image != index) {
    flush_batch();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, image->texture);
    gl_cache.texture_image = index;
  }
  const GLint gl_filter = filter == kFilterLinear ? GL_LINEAR : GL_NEAREST;
  if (image->mag_filter != filter || image->min_filter != filter) {
    flush_batch();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter);
    image->mag_filter = filter;
    image->min_filter = filter;
  }
  // Every draw here samples with clamp-to-edge, so any other recorded wrap is replaced.
  if (image->wrap != kWrapClamp) {
    flush_batch();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    image->wrap = kWrapClamp;
  }
}

// Adds two triangles, (x0,y0)(x1,y0)(x1,y1) and (x0,y0)(x1,y1)(x0,y1). The destination is
// inclusive, so d.x0 = 10 and d.x1 = 19 give edges at 10 and 20, ten pixels wide.
void queue_quad(rect d, const hardware_image& image, rect s) {
  batch_make_room();
  const float tw = static_cast<float>(image.texture_width);
  const float th = static_cast<float>(image.texture_height);
  const float u0 = (kTexelInset + static_cast<float>(s.x0)) / tw;
  const float u1 = (1.0f - kTexelInset + static_cast<float>(s.x1)) / tw;
  const float v0 = (kTexelInset + static_cast<float>(s.y0)) / th;
  const float v1 = (1.0f - kTexelInset + static_cast<float>(s.y1)) / th;
  const float x0 = static_cast<float>(d.x0);
  const float x1 = static_cast<float>(d.x1 + 1);
  const float y0 = static_cast<float>(d.y0);
  const float y1 = static_cast<float>(d.y1 + 1);
  batch.positions.insert(batch.positions.end(), {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
  batch.coords.insert(batch.coords.end(), {u0, v0, u1, v0, u1, v1, u0, v0, u1, v1, u0, v1});
}

// The source corners are swapped together with the destination corners, so a destination given
// right-to-left or bottom-to-top draws the image mirrored.
void order_corners(rect& d, rect& s) {
  if (d.x0 > d.x1) {
    std::swap(d.x0, d.x1);
    std::swap(s.x0, s.x1);
  }
  if (d.y0 > d.y1) {
    std::swap(d.y0, d.y1);
    std::swap(s.y0, s.y1);
  }
}

void draw_on_window(rect window_rect, int64_t image_index, rect source, bool blend,
                    bool smooth) {
  hardware_image* image = hardware_image_get(image_index);
  if (image == nullptr) return;
  gl_set_render_target(kRenderTargetWindow);
  gl_set_projection(kProjection2d);
  hardware_image_upload(image);
  // Mipmapped images are always filtered linearly, whether or not smoothing was asked for.
  const int32_t filter =
      smooth || image->upload_mode == kUploadMipmaps ? kFilterLinear : kFilterNearest;
  bind_image(image_index, image, filter);
  gl_set_blending(blend);
  gl_set_depth_mode(0);
  gl_set_cull_mode(0);
  queue_quad(window_rect, *image, source);
}

}  // namespace

void gl_set_render_target(int64_t target) {
  // A negative target means the window. The projection is marked unknown so that the next
  // gl_set_projection sets it up again.
  if (target < 0) target = kRenderTargetWindow;
  if (gl_cache.render_target == target) return;
  flush_batch();
  // Image render targets belong to program features; everything here draws to the window.
  if (framebuffer_objects) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  gl_cache.render_target = target;
  gl_cache.projection = kProjectionNone;
}

void gl_set_projection(int32_t mode) {
  if (gl_cache.projection == mode) return;
  flush_batch();
  if (mode == kProjection2d) {
    glViewport(0, 0, state.width, state.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped, which puts the origin at the top-left with y growing downward,
    // in window pixels.
    glOrtho(0.0, state.width, state.height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glAlphaFunc(GL_ALWAYS, 0.0f);
  }
  gl_cache.projection = mode;
}

void gl_set_blending(bool on) {
  const int32_t value = on ? 1 : 0;
  if (gl_cache.blending == value) return;
  flush_batch();
  if (on) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  gl_cache.blending = value;
}

void gl_set_depth_mode(int32_t mode) {
  if (gl_cache.depth_mode == mode) return;
  flush_batch();
  if (mode == 0) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  }
  gl_cache.depth_mode = mode;
}

void gl_set_cull_mode(int32_t mode) {
  if (gl_cache.cull_mode == mode) return;
  flush_batch();
  if (mode == 0) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(mode == 1 ? GL_BACK : GL_FRONT);
  }
  gl_cache.cull_mode = mode;
}

void gl_forget_texture() { gl_cache.texture_image = -1; }

void batch_make_room() {
  // When the check passes, the new capacity exceeds size + 18, so at least 18 position floats (six
  // vertices of three components) and 12 coordinate floats are reserved ahead of a quad.
  if (batch.positions.size() + 17 >= batch.position_capacity) {
    batch.position_capacity = batch.position_capacity * 2 + 18;
    batch.positions.reserve(batch.position_capacity);
  }
  if (batch.coords.size() + 11 >= batch.coord_capacity) {
    batch.coord_capacity = batch.coord_capacity * 2 + 12;
    batch.coords.reserve(batch.coord_capacity);
  }
}

void draw_image_quad(rect destination, int64_t image, int64_t render_target, rect source,
                     bool blend, bool smooth) {
  order_corners(destination, source);
  if (render_target > 0) return;  // image render targets: program features only
  draw_on_window(map_to_window(destination), image, source, blend, smooth);
}

void draw_image_quad_window_pixels(rect destination, int64_t image, rect source, bool blend,
                                   bool smooth) {
  order_corners(destination, source);
  draw_on_window(destination, image, source, blend, smooth);
}

void flush_batch() {
  if (batch.coords.empty()) return;
  const size_t vertices = batch.coords.size() / 2;
  // When positions hold as many floats as coords, each vertex has 2 components, otherwise 3.
  const GLint per_vertex = batch.positions.size() == batch.coords.size() ? 2 : 3;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(per_vertex, GL_FLOAT, 0, batch.positions.data());
  glTexCoordPointer(2, GL_FLOAT, 0, batch.coords.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices));
  batch.positions.clear();
  batch.coords.clear();
}

}  // namespace window
