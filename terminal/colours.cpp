// nearest_colour: the default values of the terminal colours and the search among them.
#include "terminal/colours.h"

#include <limits>

namespace terminal {

namespace {

constexpr int kBasicColours = 8;
constexpr int kSixteenColours = 16;
constexpr int kCubeColours = 256;
constexpr int kCubeFirst = 16;   // 16-231: a 6x6x6 cube
constexpr int kCubeSide = 6;
constexpr int kGreyFirst = 232;  // 232-255: greys 8, 18, ... 238
constexpr int kGreyBase = 8;
constexpr int kGreyStep = 10;
constexpr int kCubeLevels[kCubeSide] = {0, 95, 135, 175, 215, 255};

// The first sixteen colours at the values a 16-colour terminal such as the Linux console
// gives them: the eight basic colours in a terminal's order (black, red, green, yellow,
// blue, magenta, cyan, white), then their bright kin. They are the page's own sixteen in
// another order, so a 16-colour terminal shows every page colour exactly.
constexpr uint32_t kDefaultColours[kSixteenColours] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

uint32_t rgb_of(int number) {
  if (number < kCubeFirst) return kDefaultColours[number];
  if (number >= kGreyFirst) {
    const uint32_t v = static_cast<uint32_t>(kGreyBase + (number - kGreyFirst) * kGreyStep);
    return v << 16 | v << 8 | v;
  }
  const int i = number - kCubeFirst;
  const uint32_t r = kCubeLevels[i / (kCubeSide * kCubeSide)];
  const uint32_t g = kCubeLevels[(i / kCubeSide) % kCubeSide];
  const uint32_t b = kCubeLevels[i % kCubeSide];
  return r << 16 | g << 8 | b;
}

int64_t distance(uint32_t a, uint32_t b) {
  int64_t sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int64_t d = static_cast<int64_t>((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

}  // namespace

int nearest_colour(uint32_t argb, int colours) {
  int first = 0;
  int end = 0;
  if (colours >= kCubeColours) {
    first = kCubeFirst;
    end = kCubeColours;
  } else if (colours >= kSixteenColours) {
    end = kSixteenColours;
  } else if (colours >= kBasicColours) {
    end = kBasicColours;
  } else {
    return -1;
  }
  int best = first;
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (int n = first; n < end; ++n) {
    const int64_t d = distance(argb, rgb_of(n));
    if (d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace terminal
