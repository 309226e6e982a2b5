// wake_signal: a thread waits, with a time limit, for a condition that another thread makes
// true and then tells it about, instead of polling for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace rt {

class wake_signal {
 public:
  // Makes the condition true with `make_true` (which may do nothing when the caller made it
  // true already) and wakes the waiters. Any thread but a signal handler.
  template <typename Change>
  void tell(Change make_true) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      make_true();
    }
    woken_.notify_all();
  }

  // Waits until `ready` holds, or `ms` milliseconds have gone by.
  template <typename Ready>
  void wait(uint32_t ms, Ready ready) {
    std::unique_lock<std::mutex> hold(lock_);
    woken_.wait_for(hold, std::chrono::milliseconds(ms), ready);
  }

 private:
  std::mutex lock_;
  std::condition_variable woken_;
};

}  // namespace rt
