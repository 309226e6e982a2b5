// The picture a failing frame test leaves behind: a PNG whose stored deflate blocks hold the
// frame's rows as RGB.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/display/frame_picture.h"

namespace {

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

struct png_chunk {
  std::string type;
  std::vector<uint8_t> body;
  uint32_t crc;
};

std::vector<png_chunk> chunks_of(const std::vector<uint8_t>& png) {
  std::vector<png_chunk> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = be32(png, at);
    out.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                   std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + n),
                   be32(png, at + 8 + n)});
    at += 12 + n;
  }
  return out;
}

// The bytes inside a zlib stream made of stored blocks; empty when a block is malformed.
std::vector<uint8_t> unstore(const std::vector<uint8_t>& z, size_t* blocks) {
  std::vector<uint8_t> out;
  size_t at = 2;
  *blocks = 0;
  for (bool last = false; !last; ++*blocks) {
    last = z[at] & 1;
    if ((z[at] >> 1) != 0) return {};  // not a stored block
    const uint16_t len = z[at + 1] | z[at + 2] << 8;
    const uint16_t nlen = z[at + 3] | z[at + 4] << 8;
    if (static_cast<uint16_t>(~nlen) != len) return {};
    out.insert(out.end(), z.begin() + at + 5, z.begin() + at + 5 + len);
    at += 5 + len;
  }
  return at + 4 == z.size() ? out : std::vector<uint8_t>{};
}

TEST(FramePicture, PngHoldsTheRowsAsRgbInStoredBlocks) {
  const struct {
    int width, height;
    size_t blocks;  // stored blocks of 65535 bytes at most
  } rows[] = {{3, 2, 1}, {200, 120, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.width);
    std::vector<uint32_t> pixels;
    for (int i = 0; i < r.width * r.height; ++i) pixels.push_back(0xFF000000u | i * 2654435761u);
    const std::vector<uint8_t> png = xytest::png_of(pixels.data(), r.width, r.height);
    ASSERT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
    const std::vector<png_chunk> chunks = chunks_of(png);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(be32(chunks[0].body, 0), static_cast<uint32_t>(r.width));
    EXPECT_EQ(be32(chunks[0].body, 4), static_cast<uint32_t>(r.height));
    EXPECT_EQ(chunks[0].body[8], 8);  // bits per sample
    EXPECT_EQ(chunks[0].body[9], 2);  // RGB
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_EQ(chunks[2].crc, 0xAE426082u);  // the CRC every PNG's end chunk carries
    std::vector<uint8_t> expected;
    for (int y = 0; y < r.height; ++y) {
      expected.push_back(0);
      for (int x = 0; x < r.width; ++x) {
        const uint32_t p = pixels[y * r.width + x];
        expected.insert(expected.end(), {static_cast<uint8_t>(p >> 16),
                                         static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
      }
    }
    size_t blocks = 0;
    EXPECT_EQ(unstore(chunks[1].body, &blocks), expected);
    EXPECT_EQ(blocks, r.blocks);
  }
}

}  // namespace
