// One headless run of the interpolation tool: a fresh runtime with its text page, a fixture
// folder in a temporary directory (reached as drive D: on Linux, by its own drive letter on
// Windows), main_routine on a thread of its own,
// keys reported at key_down_event as the window would, message boxes answered by script, and
// the page's rows read back once the run has ended.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/flags.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/screen_image.h"
#include "tests/support/scripted.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/routine_thread.h"

namespace xytest {

using namespace std::chrono_literals;

// Generous: a loaded two-core machine running sanitizers.
constexpr auto kRunLimit = 60s;

// The answers of the dialogue as typed, each ended by Enter.
struct answers {
  std::string disk;
  std::string folder;
  std::string list;
};

class tool_run {
 public:
  tool_run() {
    backend_ = &scripted();
    fresh_tool_runtime();
#ifndef _WIN32
    drives_.map('d', folder_.path());
#endif
  }

  // The run's thread stays parked for good once the run has ended: it is left behind, and
  // the next run starts from a fresh runtime of its own. A run that has not ended (a failed
  // test) is stopped at its next statement boundary first.
  ~tool_run() {
    if (started_ && !main_routine_ended()) {
      rt::stop_request.store(1);
      rt::event_flag.store(1);
      wait_for(main_routine_ended);
    }
  }

  // The folder the answers of disk() and folder_answer("") name.
  const temp_dir& folder() const { return folder_; }

  // The answers to the disk and folder questions that reach the folder `relative` (with '\'
  // between its parts) below folder(). On Linux the drive D: mapped to folder(); on Windows,
  // where drive letters are the machine's own, folder()'s real drive and path.
  std::string disk() const { return answers_for(folder_.path(), "").disk; }
  std::string folder_answer(const std::string& relative) const {
    return answers_for(folder_.path(), relative).folder;
  }
  platform::scripted_backend& backend() { return *backend_; }

  // Starts main_routine as program_thread would run it.
  void start() {
    started_ = true;
    start_main_routine();
  }

  // Types the three answers, each once its question is waiting for it.
  bool answer(const answers& a) {
    const std::string typed[] = {a.disk, a.folder, a.list};
    for (int k = 0; k < 3; ++k) {
      if (!wait_for([&] { return prompts_shown() > k || main_routine_ended(); })) return false;
      if (main_routine_ended()) return false;
      type_keys(typed[k] + "\r");
    }
    return true;
  }

  // Waits for the closing prompt, then presses keys until the run has ended (a key that
  // arrives while the prompt is still discarding earlier keys does not count, so one more
  // follows). False when the prompt never came or the run did not end.
  bool close_at_prompt() {
    if (!wait_for([&] { return closing_prompt_shown() || main_routine_ended(); })) return false;
    if (main_routine_ended()) return false;
    const auto until = std::chrono::steady_clock::now() + kRunLimit;
    while (!main_routine_ended()) {
      if (std::chrono::steady_clock::now() > until) return false;
      type_keys(" ");
      wait_for([&] { return main_routine_ended(); }, 200ms);
    }
    return true;
  }

  static bool wait_for(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = kRunLimit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Every row of the page, trailing empty rows left out.
  static std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int r = 1; r <= rt::visible_page_record()->height; ++r) out.push_back(shown_row(r));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

  // How many questions have shown their "? " so far.
  static int prompts_shown() {
    int n = 0;
    for (int r = 1; r <= rt::visible_page_record()->height; ++r) {
      if (shown_row(r).find("? ") != std::string::npos || shown_row(r).ends_with("?")) ++n;
    }
    return n;
  }

  // The first line of each error box ("Line: 23 (in main module)") with its caption.
  std::vector<std::string> error_boxes() const {
    std::vector<std::string> out;
    for (const auto& box : backend_->boxes()) {
      out.push_back(box.caption + " | " + box.text.substr(0, box.text.find('\n')));
    }
    return out;
  }

 private:
  platform::scripted_backend* backend_ = nullptr;
  bool started_ = false;
  temp_dir folder_;
#ifndef _WIN32
  drive_config drives_;
#endif
};

}  // namespace xytest
