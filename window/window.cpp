// The window's start-up, redraw timer, drawing callback and reshape callback.
#include "window/window.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <mutex>
#include <utility>
#include <vector>

#include "display/compose.h"
#include "display/frame_table.h"
#include "platform/platform.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/process_exit.h"
#include "runtime/front_end.h"
#include "runtime/keyboard/full_screen.h"
#include "window/gl_draw.h"
#include "window/hardware_image.h"
#include "window/key_callbacks.h"
#include "window/window_state.h"
#include "window/window_system.h"

namespace window {

window_counters counters;
std::atomic<std::uintptr_t> window_id{0};

namespace {

constexpr int kLayerPositions = 6;   // 0 the clear, 1-4 the layers, 5 the bars
constexpr int kBarPosition = 5;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int kNoDisplayStatus = 1;
// How long a size asked for may take to arrive. A window manager that holds the window at
// its size (maximised) answers with no reshape at all; after this the request counts as
// refused, so that nothing waits for it any longer.
constexpr int64_t kReshapeWaitMs = 1000;

bool g_drawing = false;           // draw_window's re-entry guard
bool g_paused = false;            // the last drawing found the picture suspended (Pause)
// The frame on screen: the last one frame_pick gave, drawn and swapped at once. While the
// picture is suspended nothing is picked, so its pixels stay as they were swapped.
const display::pixel_frame* g_shown_frame = nullptr;
int64_t g_bar_image = 0;          // the 1x1 opaque black image the bars are drawn with
uint32_t g_bar_pixel = kOpaqueBlack;

std::mutex g_posted_lock;         // guards g_posted
std::vector<std::function<void()>> g_posted;
std::atomic<bool> g_leave{false};

// The process ends on another thread (display_thread's orderly exit, a critical error on
// program_thread). The window library and the GL driver tear themselves down in exit
// handlers on that thread, so window_stop first parks window_thread where it touches
// neither: at a stop point between two set-up steps or at a redraw tick between two
// callbacks, where it also lets go of the GL context for the tear-down to take; or, when
// its connection broke, inside it (there nothing can be torn down any more).
constexpr int kRunning = 0;
constexpr int kStopAsked = 1;
constexpr int kParked = 2;             // at a stop point, the GL context let go
constexpr int kParkedInConnection = 3;  // inside the window library's broken connection
// Before the window exists the thread may be loading the GL driver, which can take many
// seconds on a loaded machine: a stop then is not waited for, and the process ends without
// the exit handlers (the thread parks at its next stop point, should it get there first).
// Later set-up always comes to its next stop point; in the main loop the thread may be held
// in a modal box, which is not waited for long.
constexpr uint32_t kSetUpStopWaitMs = 60000;
constexpr uint32_t kMainLoopStopWaitMs = 2000;
constexpr uint32_t kParkSleepMs = 1000;
std::atomic<int> g_stop{kRunning};
std::atomic<bool> g_main_loop{false};  // set-up is over
std::atomic<std::thread::id> g_window_thread{};

[[noreturn]] void park_forever() {
  for (;;) platform::os().sleep_ms(kParkSleepMs);
}

// Where window_thread goes when its connection breaks or the window library cannot go on.
[[noreturn]] void park_in_connection() {
  if (std::this_thread::get_id() == g_window_thread.load()) g_stop.store(kParkedInConnection);
  park_forever();
}

void stop_point() {
  if (g_stop.load() != kStopAsked) return;
  window_system_release_context();
  g_stop.store(kParked);
  park_forever();
}

// The window library's fatal errors (it cannot go on): the run ends as for a lost display.
// The library must not continue after one, so the thread parks.
void window_library_failed(const char* format, va_list arguments) {
  std::fputs("xyraster: window library: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  rt::display_lost.fetch_or(1);
  park_in_connection();
}

bool stopping() { return rt::stop_request.load() != 0; }

// The window's boxes: an error report's belongs to the window once it exists. They end with
// No (or OK) once the run is stopping (the close button, a stop signal, a lost display), so
// the orderly end never waits for an answer nobody gives.
int window_message_box(const char* text, const char* caption, uint32_t style, bool owned) {
  const platform::window_handle owner = owned ? window_id.load() : 0;
  return window_system_message_box(owner, text, caption, style, stopping);
}

void run_posted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> hold(g_posted_lock);
    work.swap(g_posted);
  }
  for (std::function<void()>& w : work) w();
}

// Asks the window library for a window of width x height and marks the reshape pending.
// A size already asked for, with no reshape callback since, is not asked again: a window
// manager that keeps the window at another size would refuse every repetition, and asking
// on every drawing made a loop of requests. A reshape callback makes the next ask count.
void ask_window_size(int32_t width, int32_t height) {
  window_state& w = state;
  if (width == w.asked_width && height == w.asked_height) return;
  glutReshapeWindow(width, height);
  glutPostRedisplay();
  w.reshape_pending = 1;
  w.asked_width = width;
  w.asked_height = height;
  w.asked_at_ms = platform::os().clock_ms();
  counters.reshape_requests.fetch_add(1, std::memory_order_relaxed);
}

// Ends the wait for a reshape that has not come within kReshapeWaitMs. A window the window
// manager holds maximised at another size is then asked, once, out of that state.
void give_up_late_reshape() {
  window_state& w = state;
  if (w.reshape_pending == 0 || platform::os().clock_ms() - w.asked_at_ms < kReshapeWaitMs) {
    return;
  }
  w.reshape_pending = 0;
  if (w.asked_width != 0 && (w.width != w.asked_width || w.height != w.asked_height)) {
    window_drop_maximised();
  }
}

// Puts the window back to the frame's size (or, for a resizable window, to the frame's
// aspect ratio) when the frame or the window changed size. A window of the frame's size is
// fixed at it for the window manager; a resizable one is not.
void keep_window_size(int32_t fw, int32_t fh) {
  window_state& w = state;
  const bool frame_changed = fw != w.frame_width || fh != w.frame_height;
  if (w.resize_mode != 0) {
    window_size_free();
  } else if (frame_changed || (w.width == fw && w.height == fh)) {
    window_size_fixed(fw, fh);
  }
  w.frame_width = fw;
  w.frame_height = fh;
  w.frame_aspect = static_cast<float>(fw) / static_cast<float>(fh);
  const float aspect = static_cast<float>(w.width) / static_cast<float>(w.height);
  if (w.resize_mode != 0 && aspect != w.adjusted_aspect && aspect != w.frame_aspect) {
    int32_t nw = w.width;
    int32_t nh = w.height;
    const bool width_changed = w.width != w.previous_width;
    const bool height_changed = w.height != w.previous_height;
    const bool keep_height =
        !width_changed ||
        (height_changed &&
         std::abs(w.height - w.previous_height) * w.previous_width <
             std::abs(w.width - w.previous_width) * w.previous_height);
    if (keep_height) {
      nw = static_cast<int32_t>(std::lround(static_cast<float>(nh) * w.frame_aspect));
    } else {
      nh = static_cast<int32_t>(std::lround(static_cast<float>(nw) / w.frame_aspect));
    }
    w.adjusted_aspect = w.frame_aspect;
    ask_window_size(nw, nh);
  } else if ((w.width != fw || w.height != fh) && (w.window_follows_frame != 0 || frame_changed)) {
    ask_window_size(fw, fh);
  }
}

void carry_out_full_screen(int32_t fw, int32_t fh) {
  const int32_t request = rt::full_screen_request.load();
  if (state.reshape_pending != 0 || request == rt::kFullScreenNone) return;
  if (request != rt::kFullScreenWindowed) {
    if (rt::full_screen_state.load() == rt::kFullScreenWindowed) {
      window_size_free();
      glutFullScreen();
    }
    rt::full_screen_state.store(request);
  } else {
    if (rt::full_screen_state.load() != rt::kFullScreenWindowed) {
      // Leaving full screen is a new request even for a size asked for (and refused) before.
      state.asked_width = 0;
      state.asked_height = 0;
      ask_window_size(fw, fh);
    }
    rt::full_screen_state.store(rt::kFullScreenWindowed);
  }
  rt::full_screen_request.store(rt::kFullScreenNone);
}

void draw_software_layer(const display::pixel_frame& frame, bool new_frame, int position) {
  if (new_frame && software_screen_hardware_frame != 0) {
    free_hardware_img(software_screen_hardware_frame, 0);
    software_screen_hardware_frame = 0;
  }
  if (new_frame || software_screen_hardware_frame == 0) {
    software_screen_hardware_frame =
        hardware_image_create(frame.frame_width, frame.frame_height, frame.pixels, 0);
    if (software_screen_hardware_frame == 0) {
      rt::alert_text("Invalid software_screen_hardware_frame!!");
      return;
    }
  }
  const hardware_image* image = hardware_image_get(software_screen_hardware_frame);
  if (image == nullptr) {
    rt::alert_text("Invalid software_screen_hardware_frame!");
    return;
  }
  draw_image_quad({0, 0, frame.frame_width - 1, frame.frame_height - 1},
                  software_screen_hardware_frame, kRenderTargetWindow,
                  {0, 0, image->width - 1, image->height - 1}, position > 1,
                  state.smooth_scaling != 0);
  flush_batch();
}

// The black strips beside (bar_mode 1) or above and below (bar_mode 2) the drawn frame.
void draw_bars() {
  const window_state& w = state;
  if (w.bar_mode == kBarsNone) return;
  if (hardware_image_get(g_bar_image) == nullptr) {
    g_bar_image = hardware_image_create(1, 1, &g_bar_pixel, 0);
  }
  const rect d = w.destination;
  rect strips[2];
  if (w.bar_mode == kBarsLeftRight) {
    strips[0] = {0, 0, d.x0 - 1, w.height - 1};
    strips[1] = {d.x1 + 1, 0, w.width - 1, w.height - 1};
  } else {
    strips[0] = {0, 0, w.width - 1, d.y0 - 1};
    strips[1] = {0, d.y1 + 1, w.width - 1, w.height - 1};
  }
  for (const rect& s : strips) {
    if (s.x1 < s.x0 || s.y1 < s.y0) continue;
    draw_image_quad_window_pixels(s, g_bar_image, {0, 0, 0, 0}, false, false);
  }
  flush_batch();
}

void draw_layers(const display::pixel_frame& frame, bool new_frame) {
  const int32_t software_position = display::software_layer.load();
  for (int position = 0; position < kLayerPositions; ++position) {
    if (position == 0) {
      gl_set_render_target(kRenderTargetWindow);
      gl_set_projection(kProjectionNone);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (position == software_position) {
      draw_software_layer(frame, new_frame, position);
    } else if (position == kBarPosition) {
      draw_bars();
    }
    // The hardware-image and program-drawing layers belong to program features.
  }
}

// While the picture is suspended the window keeps the picture it swapped last: newer frames
// wait in frame_table, and an exposure or a reshape draws the shown frame again and swaps.
// Without a compositing window manager a window moved away from ours leaves its own pixels
// behind until we draw.
void redraw_shown_picture() {
  if (state.force_redraw == 0 || g_shown_frame == nullptr) return;
  state.force_redraw = 0;
  state.frame_width = g_shown_frame->frame_width;
  state.frame_height = g_shown_frame->frame_height;
  compute_destination();
  draw_layers(*g_shown_frame, false);
  glutSwapBuffers();
  counters.frames_swapped.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void draw_window() {
  // A window destroyed from outside is a close request; nothing is drawn into it again.
  if (g_drawing || window_destroyed()) return;
  g_drawing = true;
  counters.draw_calls.fetch_add(1, std::memory_order_relaxed);
  if (exposure_take()) state.force_redraw = 1;
  if ((rt::suspend_flag.load() & 1) != 0) {
    g_paused = true;
    redraw_shown_picture();
    g_drawing = false;
    return;
  }
  // What waited for the pause (a reshape from outside, say) is looked at now.
  if (g_paused) state.force_redraw = 1;
  g_paused = false;
  const display::pixel_frame* frame = display::frame_pick();
  if (frame == nullptr) {
    g_drawing = false;
    return;
  }
  g_shown_frame = frame;
  give_up_late_reshape();
  const bool new_frame = frame->number != state.shown_number;
  if (new_frame) {
    state.shown_number = frame->number;
    counters.frames_picked.fetch_add(1, std::memory_order_relaxed);
  }
  // An unchanged picture is drawn again only when something asks for it: an exposure or a
  // reshape (force_redraw), a full-screen request, or the end of a pause. A frame that
  // composition gave back holds no new picture, so a changed latest_frame_number alone no
  // longer draws; drawing the same frame thirty times a second cost a software GL driver a
  // fifth of a core while nothing changed.
  if (!new_frame && rt::full_screen_request.load() == rt::kFullScreenNone &&
      state.force_redraw == 0) {
    g_drawing = false;
    return;
  }
  const int32_t fw = frame->frame_width;
  const int32_t fh = frame->frame_height;
  state.force_redraw = 0;
  if (rt::full_screen_state.load() == rt::kFullScreenWindowed &&
      rt::full_screen_request.load() == rt::kFullScreenNone) {
    keep_window_size(fw, fh);
  }
  carry_out_full_screen(fw, fh);
  // In full screen the window keeps its size, but the picture follows the frame.
  state.frame_width = fw;
  state.frame_height = fh;
  compute_destination();
  draw_layers(*frame, new_frame);
  glutSwapBuffers();
  counters.frames_swapped.fetch_add(1, std::memory_order_relaxed);
  g_drawing = false;
}

void redisplay_timer(int value) {
  stop_point();
  glutPostRedisplay();
  window_system_tick();
  run_posted();
  if (g_leave.load()) {
    glutLeaveMainLoop();
    return;
  }
  platform::os().sleep_ms(kRedrawSleepMs);
  int next = 1000 / kRedrawRate - static_cast<int>(kRedrawSleepMs);
  if (next < 1) next = 1;
  glutTimerFunc(static_cast<unsigned>(next), redisplay_timer, value);
}

void window_reshaped(int width, int height) {
  state.previous_width = state.width;
  state.previous_height = state.height;
  state.width = width;
  state.height = height;
  state.reshape_pending = 0;
  state.asked_width = 0;
  state.asked_height = 0;
  state.force_redraw = 1;
  gl_cache.projection = kProjectionNone;
}

void window_post(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(g_posted_lock);
  g_posted.push_back(std::move(work));
}

void window_leave() { g_leave.store(true); }

void window_front_end_install() {
  g_window_thread.store(std::this_thread::get_id());
  window_system_check();
  static constexpr rt::front_end kWindow{
      .loop = window_run,
      .compose = display::compose_frame,
      .stop = window_stop,
      .message_box = window_message_box,
      .key_state = window_system_key_state,
  };
  rt::install_front_end(kWindow);
}

bool window_stop() {
  if (std::this_thread::get_id() == g_window_thread.load()) return true;
  int running = kRunning;
  g_stop.compare_exchange_strong(running, kStopAsked);
  if (window_id.load() == 0 && g_stop.load() == kStopAsked) return false;
  for (uint32_t waited = 0; g_stop.load() == kStopAsked; ++waited) {
    if (waited >= (g_main_loop.load() ? kMainLoopStopWaitMs : kSetUpStopWaitMs)) return false;
    platform::os().sleep_ms(1);
  }
  // A window destroyed from outside leaves the library nothing it could tear down safely.
  return g_stop.load() == kParked && !window_destroyed();
}

int window_run(int argc, char** argv) {
  g_window_thread.store(std::this_thread::get_id());
  window_system_thread_start(park_in_connection);
  stop_point();
  int glut_argc = argc;
  glutInitErrorFunc(window_library_failed);
  glutInit(&glut_argc, argv);
  stop_point();
  // The close request never reaches the library (close_hook_install); should the main loop
  // end anyway, it returns here instead of ending the process.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(kDisplayMode);
  glutInitWindowSize(kFrameStartWidth, kFrameStartHeight);
  glutInitWindowPosition(0, 0);
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) rt::end_process(kNoDisplayStatus);
  stop_point();
  glutCreateWindow(kWindowTitle);
  stop_point();
  const std::uintptr_t id = window_system_window();
  window_id.store(id);
  rt::window_ready.store(1);

  const GLenum glew = glewInit();
  if (glew != GLEW_OK) rt::alert_text(reinterpret_cast<const char*>(glewGetErrorString(glew)));
  framebuffer_objects = glewIsSupported("GL_EXT_framebuffer_object");
  stop_point();
  window_system_install();

  glutDisplayFunc(draw_window);
  glutTimerFunc(kFirstRedrawMs, redisplay_timer, 0);
  glutKeyboardFunc(character_down);
  glutKeyboardUpFunc(character_up);
  glutSpecialFunc(special_down);
  glutSpecialUpFunc(special_up);
  // Mouse, motion and wheel input serve program features this tool does not use.
  glutReshapeFunc(window_reshaped);
  g_main_loop.store(true);
  stop_point();
  glutMainLoop();
  // Out of the library for good: a stop need not wait for this thread.
  window_system_release_context();
  g_stop.store(kParked);
  return 0;
}

}  // namespace window
