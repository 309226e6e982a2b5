// The event-timer table that timer_thread scans. The tool defines no timers: its one record
// exists but is never armed, so the scan only idles.
#pragma once

#include <cstdint>

namespace rt {

struct timer_record {
  uint8_t in_use;
  uint8_t active;
  uint8_t armed;
  double interval_seconds;
  double due_seconds;
};

constexpr int kTimerRecords = 1;
extern timer_record timer_table[kTimerRecords];

// Marks record 0 as existing but inactive.
void timers_init();
// One pass over the table at `now_seconds`; true when some timer fired.
bool timers_scan(double now_seconds);

}  // namespace rt
