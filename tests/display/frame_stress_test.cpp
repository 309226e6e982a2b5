// Threaded: composition slots as display_thread runs them, a program thread printing, and a
// consumer picking frames as the window's drawing will. The shown frame never changes under
// the consumer, every picked frame is whole, numbers only grow, and the last picture arrives.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/display/display_testing.h"

namespace {

using xytest::kBlack;
using xytest::kCellH;
using xytest::kCellW;
using xytest::kCols;
using xytest::kFrameH;
using xytest::kFrameW;

constexpr int kLetters = 26;
constexpr uint8_t kGrey = 0x07;

using FrameStress = xytest::FrameTest;

// Hashes every pixel of the frame_width by frame_height picture in order, xor then multiply as in
// FNV-1a, so a single changed pixel almost surely changes the sum the consumer keeps for the frame
// it holds.
uint64_t checksum(const display::pixel_frame* f) {
  uint64_t sum = 1469598103934665603ull;
  const size_t n = static_cast<size_t>(f->frame_width) * f->frame_height;
  for (size_t i = 0; i < n; ++i) sum = (sum ^ f->pixels[i]) * 1099511628211ull;
  return sum;
}

// What the consumer found wrong; empty when nothing.
struct findings {
  // Only the first ten faults are kept, so a broken run cannot grow this without bound; the final
  // check prints only the first.
  std::vector<std::string> faults;
  void add(const std::string& s) {
    if (faults.size() < 10) faults.push_back(s);
  }
};

// The test thread plays display_thread and calls composition_slot, the writer thread rewrites row
// 1 and the consumer thread picks frames; found is written only by the consumer and read after it
// has joined.
TEST_F(FrameStress, ConsumerPicksWholeFramesWhileCompositionAndPrintingRun) {
  // The 26 letters as grey-on-black cell blocks: a whole frame shows only these in row 1.
  std::vector<std::vector<uint32_t>> letters(kLetters);
  // Each reference block is kCellW by kCellH pixels row by row, the same layout a cell row has
  // inside the frame, so one memcmp per pixel row compares them.
  for (int l = 0; l < kLetters; ++l) {
    for (int y = 0; y < kCellH; ++y) {
      for (int x = 0; x < kCellW; ++x) letters[l].push_back(glyph_pixel('A' + l, x, y, 7, 0));
    }
  }
  // Row 1 is filled before any slot runs, so even the first composed frame shows only whole
  // letters.
  for (int c = 1; c <= kCols; ++c) put(c, 1, 'A', kGrey);

  std::atomic<bool> stop_writer{false};
  std::atomic<bool> stop_consumer{false};
  std::atomic<int> picked_frames{0};
  findings found;

  // A round writes the same letter into every column, but a frame composed mid-round may mix two
  // letters; the consumer accepts that, because it asks only that each cell be some whole letter.
  std::thread writer([&] {
    for (int round = 0; !stop_writer.load(); ++round) {
      const uint8_t letter = static_cast<uint8_t>('A' + round % kLetters);
      for (int c = 1; c <= kCols; ++c) put(c, 1, letter, kGrey);
      std::this_thread::yield();
    }
  });

  std::thread consumer([&] {
    const display::pixel_frame* shown = nullptr;
    uint64_t shown_sum = 0;
    int64_t last_number = 0;
    while (!stop_consumer.load()) {
      // The frame still held from the last pick is hashed again on every pass: if composition drew
      // into it while it was shown, the sum differs.
      if (shown != nullptr && checksum(shown) != shown_sum) {
        found.add("the shown frame changed while it was shown");
      }
      const display::pixel_frame* f = display::frame_pick();
      if (f == nullptr) {
        std::this_thread::yield();
        continue;
      }
      {
        // The states are counted under the table lock, so the count sees one consistent table and
        // not a hand-over halfway done.
        std::lock_guard<std::mutex> hold(display::frame_table_lock);
        int shown_count = 0, composing = 0;
        for (const auto& each : display::frame_table) {
          shown_count += each.state == display::kFrameShown;
          composing += each.state == display::kFrameComposing;
        }
        if (f->state != display::kFrameShown) found.add("picked frame not in the shown state");
        if (shown_count != 1 || composing > 1) found.add("more than one frame shown or composing");
      }
      // The same frame picked again means nothing newer was ready; it was checked when first
      // picked, so only the shown-frame hash above runs for it.
      if (f == shown) continue;
      // Numbers must rise strictly: a repeat of last_number in a new frame is reported as well.
      if (f->number <= last_number) found.add("frame numbers went backwards");
      last_number = f->number;
      shown = f;
      shown_sum = checksum(f);
      picked_frames.fetch_add(1);
      // The offsets below assume rows kFrameW pixels wide, so a frame of another size is counted
      // as picked but not scanned.
      if (f->frame_width != kFrameW || f->frame_height != kFrameH) {
        found.add("picked frame of the wrong size");
        continue;
      }
      for (int c = 0; c < kCols; ++c) {
        bool whole = false;
        for (int l = 0; l < kLetters && !whole; ++l) {
          whole = true;
          for (int y = 0; y < kCellH && whole; ++y) {
            // Row y of column c starts at y times kFrameW plus c times kCellW; the length is
            // kCellW times 4 bytes, because each pixel is a uint32_t.
            whole = std::memcmp(f->pixels + static_cast<size_t>(y) * kFrameW + c * kCellW,
                                letters[l].data() + y * kCellW, kCellW * 4) == 0;
          }
        }
        if (!whole) found.add("a row-1 cell is no whole letter");
      }
      const size_t all = static_cast<size_t>(kFrameW) * kFrameH;
      // Everything from pixel row kCellH down must be black; the scan stops at the first pixel
      // that is not, so one frame adds at most one such fault.
      for (size_t i = static_cast<size_t>(kCellH) * kFrameW; i < all; ++i) {
        if (f->pixels[i] != kBlack) {
          found.add("a pixel below row 1 is not black");
          break;
        }
      }
    }
  });

  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int slots = 0;
  // At least 300 slots and 20 distinct picked frames are asked for, but 30 seconds end the loop
  // either way; the EXPECT_GE below then reports too few frames.
  while ((slots < 300 || picked_frames.load() < 20) && std::chrono::steady_clock::now() < limit) {
    rt::composition_slot();
    ++slots;
    std::this_thread::yield();
  }
  // The writer is joined before the last slot, so row 1 no longer changes and that slot's picture
  // is final.
  stop_writer.store(true);
  writer.join();
  // The last picture: once nothing changes any more, the consumer must get it. (This slot
  // may find nothing new and give its frame back; the picture is the newest drawn frame.)
  rt::composition_slot();
  const int64_t final_number = newest().number;
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int64_t seen = 0;
  // Polls the table for the shown frame's number until the consumer has picked the final one, for
  // at most 30 seconds.
  while (std::chrono::steady_clock::now() < settle) {
    {
      std::lock_guard<std::mutex> hold(display::frame_table_lock);
      for (const auto& each : display::frame_table) {
        if (each.state == display::kFrameShown) seen = each.number;
      }
    }
    if (seen >= final_number) break;
    std::this_thread::yield();
  }
  stop_consumer.store(true);
  consumer.join();

  // The streamed message is evaluated only when the expectation fails, so front() is called only
  // on a non-empty list.
  EXPECT_TRUE(found.faults.empty()) << found.faults.front();
  EXPECT_GE(picked_frames.load(), 20);
  EXPECT_EQ(seen, final_number);
  const xytest::frame_copy last = newest();
  ASSERT_EQ(last.number, final_number);
  // The letter the writer left last is read back as the low byte of the page's first cell, and
  // every column must show it.
  const uint16_t final_cell = rt::cell_load(page(), 0);
  for (int c = 1; c <= kCols; ++c) {
    EXPECT_EQ(block_mismatches(last, c, 1,
                               [&](int x, int y) {
                                 return glyph_pixel(static_cast<uint8_t>(final_cell), x, y, 7, 0);
                               }),
              "")
        << "column " << c;
  }
  int below = 0;
  for (size_t i = static_cast<size_t>(kCellH) * kFrameW; i < last.pixels.size(); ++i) {
    below += last.pixels[i] != kBlack;
  }
  EXPECT_EQ(below, 0);
}

}  // namespace
