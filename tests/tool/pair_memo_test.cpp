// The search's memo against a data file whose times stand still: a file system keeps times no
// finer than its granularity, so a file rewritten soon after it was read may keep its stamp.
// Within that granularity the memo compares the bytes; past it the stamp alone decides.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/forwarding_backend.h"
#include "runtime/base/errors.h"
#include "runtime/files/file_ops.h"
#include "runtime/numbers/conversion.h"
#include "tests/support/runtime_reset.h"
#include "tests/support/temp_dir.h"
#include "tool/pair_memo.h"

namespace {

// The machine's files, with each file's times held at the first ones seen and the file
// system's granularity set by the test; the reads are counted.
class still_times final : public platform::forwarding_backend {
 public:
  int64_t granularity_ns = 0;
  int reads = 0;

  void reset() {
    granularity_ns = 0;
    reads = 0;
    first_.clear();
  }

  bool get_file_stamp(platform::file_handle h, platform::file_stamp* stamp) override {
    if (!real_.get_file_stamp(h, stamp)) return false;
    const platform::file_stamp& first = first_.emplace(stamp->index, *stamp).first->second;
    stamp->modified_ns = first.modified_ns;
    stamp->changed_ns = first.changed_ns;
    stamp->granularity_ns = granularity_ns;
    return true;
  }
  bool read_file(platform::file_handle h, void* buffer, uint32_t count, uint32_t* done) override {
    ++reads;
    return real_.read_file(h, buffer, count, done);
  }

 private:
  std::map<uint64_t, platform::file_stamp> first_;
};

constexpr int32_t kFile = 2;
constexpr int64_t kOneHour = 3600LL * 1000 * 1000 * 1000;

class PairMemo : public ::testing::Test {
 protected:
  PairMemo() {
    // Never destroyed with the test: the backend outlives whatever the runtime holds of it.
    static still_times* backend = new still_times;
    times_ = backend;
    times_->reset();
    previous_ = platform::set_os(times_);
    xytest::fresh_runtime();
    rt::files_reset();
    rt::file_read_ahead.store(true);
    dir_.write("data.csv", data("10,10"));
  }

  // Two pairs, then more than the open's first block holds, so comparing the bytes takes
  // reads of its own.
  static std::string data(const std::string& second_pair) {
    std::string bytes = "0,0\r\n" + second_pair + "\r\n";
    while (bytes.size() < 2048 + static_cast<size_t>(rt::kFirstReadAhead)) bytes += "20,20\r\n";
    return bytes;
  }
  ~PairMemo() override {
    rt::file_close(0, false);
    rt::files_reset();
    rt::file_read_ahead.store(false);
    platform::set_os(previous_);
  }

  void open_data() {
    rt::rt_string name{};
    const std::string path = dir_.at("data.csv");
    name.data = reinterpret_cast<uint8_t*>(const_cast<char*>(path.data()));
    name.len = static_cast<int32_t>(path.size());
    name.read_only = 1;
    rt::file_open(&name, rt::kOpenModeInput, 0, 0, kFile, 0, false);
    ASSERT_FALSE(rt::error_pending());
  }

  // A search that reads the first two pairs of the file into the memo, as the tool's first
  // one does for an X inside them.
  void first_search() {
    open_data();
    memo_.open_check(kFile);
    ASSERT_FALSE(memo_.usable());
    memo_.record_from_start();
    for (int pair = 0; pair < 2; ++pair) {
      const auto x = static_cast<float>(rt::file_input_number(kFile, rt::kTypeSingle));
      const auto y = static_cast<float>(rt::file_input_number(kFile, rt::kTypeSingle));
      memo_.note_pair(kFile, x, y, !rt::error_pending());
    }
    memo_.note_end(rt::file_eof(kFile) == -1);
    rt::file_close(kFile, true);
  }

  // The next raster value's open, and whether the memo still answers; the reads it made.
  bool memo_kept_at_next_open(int* reads) {
    open_data();
    const int before = times_->reads;
    memo_.open_check(kFile);
    *reads = times_->reads - before;
    const bool kept = memo_.usable();
    rt::file_close(kFile, true);
    return kept;
  }

  still_times* times_ = nullptr;
  platform::services* previous_ = nullptr;
  xytest::temp_dir dir_;
  rt::pair_memo memo_;
};

TEST_F(PairMemo, WithinTheGranularityARewriteOfTheSameSizeIsSeenByItsBytes) {
  times_->granularity_ns = kOneHour;
  first_search();
  int reads = 0;
  EXPECT_TRUE(memo_kept_at_next_open(&reads)) << "the same bytes were taken for a change";
  EXPECT_GE(reads, 1) << "the bytes were not compared";
  const rt::pair_memo::answer a = memo_.find(5);
  EXPECT_EQ(a.kind, rt::pair_memo::outcome::interval);
  EXPECT_EQ(a.upper, 1u);
  EXPECT_FALSE(a.at_end);

  dir_.write("data.csv", data("10,90"));  // same size, and the times stand still
  EXPECT_FALSE(memo_kept_at_next_open(&reads)) << "a stale memo was kept";
}

TEST_F(PairMemo, PastTheGranularityTheStampAloneDecidesAndNoByteIsRead) {
  times_->granularity_ns = 0;
  first_search();
  int reads = 0;
  EXPECT_TRUE(memo_kept_at_next_open(&reads));
  EXPECT_EQ(reads, 0);
  dir_.write("data.csv", data("10,10") + "30,30\r\n");  // a new size changes the stamp
  EXPECT_FALSE(memo_kept_at_next_open(&reads));
}

}  // namespace
