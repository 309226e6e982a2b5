// The frame table and the locked state changes of its hand-over protocol.
#include "display/frame_table.h"

#include <cstddef>

namespace display {

std::mutex frame_table_lock;
pixel_frame frame_table[kFrameCount] = {
    {kFrameFree, 0, nullptr, 0, 0, 0},
    {kFrameFree, 0, nullptr, 0, 0, 0},
    {kFrameFree, 0, nullptr, 0, 0, 0},
};
int64_t frame_counter = 1;
std::atomic<int64_t> latest_frame_number{0};

pixel_frame* frame_take() {
  std::lock_guard<std::mutex> hold(frame_table_lock);
  pixel_frame* taken = nullptr;
  // Searched from the highest index down: with every frame free, the first take returns frame 2.
  for (int i = kFrameCount - 1; i >= 0 && taken == nullptr; --i) {
    if (frame_table[i].state == kFrameFree) taken = &frame_table[i];
  }
  if (taken == nullptr) {
    for (pixel_frame& f : frame_table) {
      // No free frame: the oldest ready frame is reused, and its picture is never shown.
      if (f.state == kFrameReady && f.number < frame_counter &&
          (taken == nullptr || f.number < taken->number)) {
        taken = &f;
      }
    }
  }
  if (taken == nullptr) return nullptr;
  taken->state = kFrameComposing;
  // Numbers start at frame_counter's 1, so number 0 marks a frame never taken since reset.
  taken->number = frame_counter++;
  return taken;
}

void frame_finish(pixel_frame* frame, bool drawn) {
  std::lock_guard<std::mutex> hold(frame_table_lock);
  frame->state = drawn ? kFrameReady : kFrameFree;
  // Set even for a frame given back, so the number counts compositions, drawn or not.
  latest_frame_number.store(frame->number);
}

const pixel_frame* frame_newest_drawn() {
  std::lock_guard<std::mutex> hold(frame_table_lock);
  const pixel_frame* newest = nullptr;
  for (const pixel_frame& f : frame_table) {
    if ((f.state == kFrameReady || f.state == kFrameShown) &&
        (newest == nullptr || f.number > newest->number)) {
      newest = &f;
    }
  }
  return newest;
}

void frame_reserve(pixel_frame* frame, int32_t width, int32_t height) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // Capacity counts bytes: 640 x 400 pixels need 1,024,000, and a smaller later frame keeps the
  // larger buffer.
  if (static_cast<size_t>(frame->capacity) < bytes) {
    delete[] frame->pixels;
    // Old pixels are not carried over; the composer draws every cell or copies the previous frame.
    frame->pixels = new uint32_t[bytes / 4];
    frame->capacity = static_cast<int32_t>(bytes);
  }
  frame->frame_width = width;
  frame->frame_height = height;
}

const pixel_frame* frame_pick() {
  std::lock_guard<std::mutex> hold(frame_table_lock);
  pixel_frame* shown = nullptr;
  for (pixel_frame& f : frame_table) {
    // Picking frees every older shown frame, so at most one frame is shown.
    if (f.state == kFrameShown) shown = &f;
  }
  pixel_frame* newest = nullptr;
  for (pixel_frame& f : frame_table) {
    // Example: shown 4, ready 5 and 6: 6 becomes shown, and 4 and 5 are freed.
    if (f.state == kFrameReady && (shown == nullptr || f.number > shown->number) &&
        (newest == nullptr || f.number > newest->number)) {
      newest = &f;
    }
  }
  if (newest == nullptr) return shown;
  newest->state = kFrameShown;
  for (pixel_frame& f : frame_table) {
    if ((f.state == kFrameReady || f.state == kFrameShown) && f.number < newest->number) {
      f.state = kFrameFree;
    }
  }
  return newest;
}

void frame_table_reset() {
  std::lock_guard<std::mutex> hold(frame_table_lock);
  for (pixel_frame& f : frame_table) {
    // delete[] of a null pointer does nothing, so frames without pixels need no check.
    delete[] f.pixels;
    f = pixel_frame{kFrameFree, 0, nullptr, 0, 0, 0};
  }
  frame_counter = 1;
  latest_frame_number.store(0);
}

}  // namespace display
