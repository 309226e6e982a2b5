// The search's memo in a --fast run: the pairs stand while the data file is served from the
// run's one reading of it, without a call to the system, and are read afresh once the run has
// written the file itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/forwarding_backend.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/files/file_ops.h"
#include "runtime/numbers/conversion.h"
#include "tests/support/runtime_reset.h"
#include "tests/support/temp_dir.h"
#include "tool/pair_memo.h"

namespace {

// The machine's files, with the calls that reach them counted.
class counted_files final : public platform::forwarding_backend {
 public:
  int calls = 0;

  platform::file_handle create_file(const char* name, uint32_t access, uint32_t share,
                                    uint32_t disposition) override {
    ++calls;
    return real_.create_file(name, access, share, disposition);
  }
  bool read_file(platform::file_handle h, void* buffer, uint32_t count, uint32_t* done) override {
    ++calls;
    return real_.read_file(h, buffer, count, done);
  }
  bool set_file_pointer(platform::file_handle h, int64_t position) override {
    ++calls;
    return real_.set_file_pointer(h, position);
  }
  bool get_file_size(platform::file_handle h, uint64_t* size) override {
    ++calls;
    return real_.get_file_size(h, size);
  }
  bool close_handle(platform::file_handle h) override {
    ++calls;
    return real_.close_handle(h);
  }
};

constexpr int32_t kFile = 2;
constexpr int32_t kOutput = 4;

rt::rt_string view(const std::string& bytes) {
  rt::rt_string name{};
  name.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  name.len = static_cast<int32_t>(bytes.size());
  name.read_only = 1;
  return name;
}

class PairMemo : public ::testing::Test {
 protected:
  PairMemo() {
    // Never destroyed with the test: the backend outlives whatever the runtime holds of it.
    static counted_files* backend = new counted_files;
    files_ = backend;
    previous_ = platform::set_os(files_);
    xytest::fresh_runtime();
    rt::files_reset();
    rt::fast_run.store(true);
    dir_.write("data.csv", "0,0\r\n10,10\r\n20,20\r\n");
  }
  ~PairMemo() override {
    rt::file_close(0, false);
    rt::files_reset();
    rt::fast_run.store(false);
    platform::set_os(previous_);
  }

  void open(int32_t mode, int32_t number) {
    const std::string path = dir_.at("data.csv");
    rt::rt_string name = view(path);
    rt::file_open(&name, mode, 0, 0, number, 0, false);
    ASSERT_FALSE(rt::error_pending());
  }

  // A search that reads the first two pairs of the file into the memo, as the tool's first
  // one does for an X inside them.
  void first_search() {
    open(rt::kOpenModeInput, kFile);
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

  // The next raster value's open, and whether the memo still answers; the calls it made.
  bool memo_kept_at_next_open(int* calls) {
    const int before = files_->calls;
    open(rt::kOpenModeInput, kFile);
    memo_.open_check(kFile);
    const bool kept = memo_.usable();
    rt::file_close(kFile, true);
    *calls = files_->calls - before;
    return kept;
  }

  counted_files* files_ = nullptr;
  platform::services* previous_ = nullptr;
  xytest::temp_dir dir_;
  rt::pair_memo memo_;
};

TEST_F(PairMemo, ThePairsStandWithoutACallToTheSystemWhileTheFileIsTheRunsReading) {
  first_search();
  int calls = -1;
  EXPECT_TRUE(memo_kept_at_next_open(&calls));
  EXPECT_EQ(calls, 0);
  const rt::pair_memo::answer a = memo_.find(5);
  EXPECT_EQ(a.kind, rt::pair_memo::outcome::interval);
  EXPECT_EQ(a.upper, 1u);
  EXPECT_FALSE(a.at_end);
  EXPECT_EQ(memo_.find(15).kind, rt::pair_memo::outcome::past);

  // Another program's change is not seen: the run keeps what it read at the first open.
  dir_.write("data.csv", "0,0\r\n10,90\r\n20,20\r\n");
  EXPECT_TRUE(memo_kept_at_next_open(&calls));
  EXPECT_EQ(memo_[1].y, 10.0f);
}

TEST_F(PairMemo, TheRunsOwnWriteToTheFileIsSeenAtItsNextOpen) {
  first_search();
  open(rt::kOpenModeOutput, kOutput);  // the run writes the data file itself
  rt::rt_string* line = rt::str_from_cstr("0,0\r\n10,90");
  rt::file_print(kOutput, line, false, false, true);
  rt::file_close(kOutput, true);
  int calls = 0;
  EXPECT_FALSE(memo_kept_at_next_open(&calls)) << "a stale memo was kept";
  EXPECT_GT(calls, 0) << "the file was not read anew";
}

}  // namespace
