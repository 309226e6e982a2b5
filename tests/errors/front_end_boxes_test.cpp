// A front end that shows its own message boxes and reports its own key state puts a
// forwarding backend in front of the machine's: the runtime's boxes reach it, answered as
// it answers them, while files, clocks and the rest still reach the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/forwarding_backend.h"
#include "runtime/errors/errors.h"
#include "runtime/errors/statements.h"
#include "runtime/frame/flags.h"
#include "tests/support/scripted.h"
#include "tests/support/temp_dir.h"

namespace {

// Answers every box No and writes down what it showed; holds no key.
class no_boxes final : public platform::forwarding_backend {
 public:
  int message_box(platform::window_handle, const char* text, const char* caption,
                  uint32_t) override {
    std::lock_guard<std::mutex> hold(lock_);
    shown_.push_back(std::string(caption) + "|" + text);
    return platform::kIdNo;
  }
  int16_t key_state(int) override { return 0; }
  std::vector<std::string> shown() {
    std::lock_guard<std::mutex> hold(lock_);
    return shown_;
  }
  void forget() {
    std::lock_guard<std::mutex> hold(lock_);
    shown_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::string> shown_;
};

// Never destroyed: a program thread parked by an earlier No keeps sleeping through whatever
// backend is installed, after its test has ended.
no_boxes& the_front_end() {
  static no_boxes* const front_end = new no_boxes;
  return *front_end;
}

class FrontEndBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    xytest::fresh_runtime();
    front_end_.forget();
    previous_ = platform::set_os(&front_end_);
  }
  void TearDown() override { platform::set_os(previous_); }
  no_boxes& front_end_ = the_front_end();
  platform::services* previous_ = nullptr;
};

TEST_F(FrontEndBoxes, TheErrorDialogIsTheFrontEndsAndNoEndsTheProgram) {
  std::atomic<bool> continued{false};
  std::thread program([&] {
    rt::raise_error(53);
    rt::routine::end_plain(23);
    continued = true;
  });
  while ((rt::exit_acknowledged.load() & 1) == 0 && !continued.load()) {
    std::this_thread::yield();
  }
  if (continued.load()) {
    program.join();
  } else {
    program.detach();  // parked for good, as the real program thread is
  }
  EXPECT_FALSE(continued.load()) << "No must not let the program go on";
  EXPECT_EQ(rt::program_ended.load(), 1);
  EXPECT_EQ(front_end_.shown(),
            std::vector<std::string>{
                "Unhandled Error #53|Line: 23 (in main module)\nFile not found\nContinue?"});
}

TEST_F(FrontEndBoxes, FilesAndTheRestStillReachTheMachine) {
  xytest::temp_dir dir;
  platform::services& os = platform::os();
  const platform::file_handle h = os.create_file(
      dir.at("out.csv").c_str(), platform::kGenericWrite, 0, platform::kCreateAlways);
  ASSERT_NE(h, platform::kInvalidHandle) << os.last_error();
  uint32_t done = 0;
  EXPECT_TRUE(os.write_file(h, "1,2\r\n", 5, &done));
  EXPECT_EQ(done, 5u);
  EXPECT_TRUE(os.close_handle(h));
  EXPECT_EQ(dir.read("out.csv"), "1,2\r\n");
  EXPECT_EQ(os.key_state(platform::kVkCapital), 0);
  rt::alert_text("shown by the front end");
  EXPECT_EQ(front_end_.shown(), std::vector<std::string>{"Alert|shown by the front end"});
}

}  // namespace
