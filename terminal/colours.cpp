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

// The first sixteen colours as terminals set them by default: the eight basic colours in
// their usual order (black, red, green, yellow, blue, magenta, cyan, white), then bright.
constexpr uint32_t kDefaultColours[kSixteenColours] = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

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
