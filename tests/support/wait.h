// Waiting in tests for a condition that another process or thread brings about: polled with
// a short sleep up to a generous limit (CI is a loaded two-core machine), never a fixed sleep.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace xytest {

constexpr auto kGenerousWait = std::chrono::seconds(60);

// Polls `condition` every `step` until it holds (true) or `limit` has passed (false).
inline bool wait_for(const std::function<bool()>& condition,
                     std::chrono::steady_clock::duration limit = kGenerousWait,
                     std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace xytest
