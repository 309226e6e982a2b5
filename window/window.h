// The window: its creation and start-up on window_thread, the redraw timer, the drawing
// callback draw_window that presents the frames display_thread composes, and the reshape
// callback. Everything here runs on window_thread inside the window library's main loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace window {

// The window library's display mode: double-buffered RGBA with depth buffer and
// multisampling.
constexpr unsigned kDisplayMode = 146;
constexpr char kWindowTitle[] = "Untitled";
constexpr int kRedrawRate = 60;          // redraws a second asked for
constexpr unsigned kFirstRedrawMs = 8;   // the redraw timer's first wait
constexpr unsigned kRedrawSleepMs = 4;   // slept inside each redraw tick

// Makes the calling thread window_thread and installs the window as the front end: its loop
// window_run, its composer compose_frame, its stop window_stop, its boxes (owned by the
// window) and the desktop's key state. Call on the process's first thread before the
// runtime starts, so that an end that comes before the window exists still waits for its
// set-up. When no
// window can be shown (no X display) the process ends here with status 1 and a message
// saying what to do (window_system_check).
void window_front_end_install();
// The front end's stop (front_end::stop): parks window_thread at its next stop point,
// where it lets go of the GL context, and returns once it is parked; between set-up steps
// that is always waited for, in the main loop for at most 2 s (a modal box may hold the
// thread). True when the window library's exit handlers may then tear it down on the
// calling thread; false when the thread could not be parked in time, is parked inside a
// broken connection, or the window was destroyed from outside. On window_thread: true at
// once.
bool window_stop();

// Creates the window and runs it: the window library with the process arguments, the
// display mode (impossible: the process ends with status 1), a 640x400 window at 0,0
// titled "Untitled" (window_ready and window_id set), GLEW (an error is shown in an
// "Alert" box and start-up goes on; framebuffer-object support recorded), the close
// request, destruction and focus hooks, the key listener (Pause, Break, Scroll Lock), the
// window's size hints and names for the window manager, the callbacks, then the main loop.
// Returns only when the main loop is left (window_leave), with 0. A window library that
// cannot go on (no display after all) and a server that goes away park window_thread for
// good; the run then ends through display_thread with status 1. window_thread.
int window_run(int argc, char** argv);

// The display callback: picks the newest composed frame, keeps the window at the frame's
// size, carries out a full-screen request, draws the layers and swaps. Draws nothing before
// the first frame is ready, and only when a new frame, a full-screen request, a reshape or
// an exposure of the window asks for it, or when a pause has just ended. A frame that
// composition gave back (latest_frame_number changed, no new frame) draws nothing. While the
// picture is suspended (Pause) no frame is picked: an exposure or a reshape draws the frame
// shown before the pause again and swaps, so the window keeps the picture it had.
// A size asked of the window manager is asked once: a reshape that has not come after a
// second is no longer waited for (a window held maximised is then asked out of that state).
void draw_window();
// The redraw timer: asks for a redisplay, marks a change of the window's focus as handed
// over (focus_settle), takes Pause, Break and Scroll Lock from the key listener and runs
// the posted work, sleeps 4 ms and re-arms itself for 1000/60 - 4 = 12 ms.
void redisplay_timer(int value);
// The reshape callback: records the new size and forces the next drawing.
void window_reshaped(int width, int height);

// Work for window_thread (for example GL work of tests); runs at the next redraw tick, in
// posting order. Any thread.
void window_post(std::function<void()> work);
// Asks the main loop to return from window_run at the next redraw tick. Any thread.
void window_leave();

// Counters of the drawing, for benchmarks and tests. Writer: window_thread. Readers: any.
struct window_counters {
  std::atomic<uint64_t> draw_calls{0};     // draw_window entered (not re-entered)
  std::atomic<uint64_t> frames_swapped{0};  // drawings that reached the screen
  std::atomic<uint64_t> frames_picked{0};   // new frames taken from display::frame_table
  std::atomic<uint64_t> reshape_requests{0};  // window sizes asked of the window library
};
extern window_counters counters;

// The window's id, an X window id or an HWND (0 until it exists). Writer: window_run.
// Readers: any.
extern std::atomic<std::uintptr_t> window_id;

}  // namespace window
