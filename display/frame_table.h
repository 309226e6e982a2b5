// frame_table: the three pixel frames that display_thread composes and the window's drawing
// shows, their numbers, and the hand-over protocol between the two sides.
//
// Protocol. A frame's `state` and `number`, and frame_counter, change only under
// frame_table_lock, and each side picks a frame and changes its state in one locked step:
//   display_thread: frame_take (free or oldest ready -> composing), frame_finish (composing
//                   -> ready when drawn, -> free when given back), frame_newest_drawn;
//   window side:    frame_pick (newest ready -> shown; older ready and shown -> free).
// Pixels belong to the side the state names: display_thread alone writes them, and only
// while the frame is composing; the window reads the shown frame; display_thread may read a
// ready or shown frame (to copy it) because only display_thread ever takes a frame back for
// writing. The lock's release and acquire order the pixel writes before every later reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace display {

enum frame_state : int32_t {
  kFrameFree = 1,       // nobody uses it
  kFrameComposing = 2,  // display_thread is drawing it
  kFrameReady = 3,      // finished, not yet shown
  kFrameShown = 4,      // the window draws it
};

constexpr int kFrameCount = 3;

struct pixel_frame {
  int32_t state;         // frame_state; under frame_table_lock
  int64_t number;        // from frame_counter when composition starts; larger is newer
  uint32_t* pixels;      // frame_width * frame_height values 0xAARRGGBB, row by row
  int32_t frame_width;   // pixels
  int32_t frame_height;  // pixels
  int32_t capacity;      // bytes allocated for pixels
};

// Guards every frame's state and number, and frame_counter.
extern std::mutex frame_table_lock;
extern pixel_frame frame_table[kFrameCount];
// The next frame number; starts at 1. Under frame_table_lock (display_thread changes it).
extern int64_t frame_counter;
// The number of the frame composition last finished or gave back.
// Writer: display_thread (frame_finish). Readers: tests and benchmarks counting
// compositions; the window draws only for a new ready frame, so a given-back frame alone
// does not make it draw.
extern std::atomic<int64_t> latest_frame_number;

// ---- display_thread.

// Takes a frame for composition: the free frame with the highest index, else the ready frame
// with the lowest number (an unshown frame is overwritten). Sets it composing with the next
// number. Null when every frame is composing or shown, which the protocol does not produce.
pixel_frame* frame_take();
// Ends a composition: a drawn frame becomes ready, any other is given back (free). Either
// way latest_frame_number becomes its number.
void frame_finish(pixel_frame* frame, bool drawn);
// The newest frame that holds a finished picture (ready or shown), or null. Its pixels stay
// as they are until display_thread takes the frame back.
const pixel_frame* frame_newest_drawn();
// Makes `frame` hold `width` x `height` pixels: a buffer too small is replaced by one of
// exactly that size (pixel buffers only grow). The frame must be composing.
void frame_reserve(pixel_frame* frame, int32_t width, int32_t height);

// ---- The window's drawing (window_thread).

// Picks the frame to show: the ready frame with the highest number above the shown one
// becomes shown, and every ready or shown frame with a lower number is freed. Returns the
// shown frame (newly picked or the one shown before), or null before the first frame is
// ready. Its pixels do not change until the caller's next frame_pick.
const pixel_frame* frame_pick();

// ---- Start-up and tests: every frame free with number 0 and no pixels, frame_counter 1,
// latest_frame_number 0. No other thread may use the table meanwhile.
void frame_table_reset();

}  // namespace display
