// xy_window_shot TITLE OUT.png: waits (up to 30 s) for a viewable window titled TITLE on
// $DISPLAY and for its picture to settle, then writes its client area to OUT.png. Used by
// scripts/readme-screenshot.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/display/frame_picture.h"
#include "tests/gui/x11_harness.h"

namespace {

using namespace std::chrono_literals;

std::vector<uint32_t> grab(Display* dpy, Window w, int* width, int* height) {
  XWindowAttributes attrs{};
  XGetWindowAttributes(dpy, w, &attrs);
  *width = attrs.width;
  *height = attrs.height;
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  for (int y = 0; y < attrs.height; ++y) {
    for (int x = 0; x < attrs.width; ++x) {
      pixels.push_back(0xFF000000u | static_cast<uint32_t>(XGetPixel(image, x, y)));
    }
  }
  XDestroyImage(image);
  return pixels;
}

// The PNG of `pixels` (0xAARRGGBB) as RGB, compressed: the README keeps it in the repository.
std::vector<uint8_t> compressed_png(const std::vector<uint32_t>& pixels, int width, int height) {
  using namespace xytest::picture_detail;
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p)});
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
  packed.resize(size);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TITLE OUT.png\n", argv[0]);
    return 2;
  }
  xytest::x11_probe probe;
  if (!probe.ok()) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const Window w = probe.wait_for_window(argv[1], 30s);
  if (w == None) {
    std::fprintf(stderr, "no window titled \"%s\"\n", argv[1]);
    return 1;
  }
  // The picture has settled when two grabs a quarter second apart agree.
  int width = 0, height = 0;
  std::vector<uint32_t> before = grab(probe.display(), w, &width, &height);
  for (int tries = 0; tries < 40; ++tries) {
    std::this_thread::sleep_for(250ms);
    std::vector<uint32_t> now = grab(probe.display(), w, &width, &height);
    const bool settled = now == before;
    before.swap(now);
    if (settled) break;
  }
  const std::vector<uint8_t> png = compressed_png(before, width, height);
  std::ofstream(argv[2], std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::printf("%s: %dx%d\n", argv[2], width, height);
  return 0;
}
