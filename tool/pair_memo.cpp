// pair_memo: checking the memo against the data file, recording pairs, and finding the
// interval of one raster value among them.
#include "tool/pair_memo.h"

#include <algorithm>
#include <cmath>

#include "runtime/files/file_ops.h"

namespace rt {

namespace {

// Whether a change made at `confirmed_ns` or later could have left the stamp `now` as it was:
// only while the file's latest time lies within the file system's granularity of it.
bool change_could_hide(const platform::file_stamp& now, int64_t confirmed_ns) {
  return confirmed_ns - now.latest_ns() < now.granularity_ns;
}

}  // namespace

void pair_memo::drop_pairs() {
  points_.clear();
  end_offset_ = 0;
  complete_ = false;
  ascending_ = true;
  recording_ = false;
}

void pair_memo::forget() {
  drop_pairs();
  known_ = false;
  content_.clear();
  content_.shrink_to_fit();
}

void pair_memo::open_check(int32_t file) {
  platform::file_stamp now;
  if (!file_opened_stamp(file, &now)) {  // not a disk file read ahead: nothing to rely on
    forget();
    return;
  }
  if (known_ && now.same_as(stamp_) && content_unchanged(file, now)) return;

  // Another file, or another state of it: its pairs are read afresh. The time is taken
  // before the bytes are read, so a change made while they are read counts as later.
  forget();
  stamp_ = now;
  confirmed_ns_ = platform::os().wall_clock_ns();
  known_ = !change_could_hide(now, confirmed_ns_) ||
           file_input_bytes(file, static_cast<int64_t>(now.size), &content_);
}

// The stamp is the same. Past the granularity it vouches for the bytes; before that they
// are compared with those the pairs were read from.
bool pair_memo::content_unchanged(int32_t file, const platform::file_stamp& now) {
  if (!change_could_hide(now, confirmed_ns_)) return true;
  const int64_t checked_ns = platform::os().wall_clock_ns();
  std::string bytes;
  if (!file_input_bytes(file, static_cast<int64_t>(now.size), &bytes) || bytes != content_) {
    return false;
  }
  confirmed_ns_ = checked_ns;
  if (!change_could_hide(now, confirmed_ns_)) {  // from now on the stamp alone will do
    content_.clear();
    content_.shrink_to_fit();
  }
  return true;
}

pair_memo::answer pair_memo::find(float x) const {
  if (x < points_[0].x) return {outcome::below, 0, false};
  // The first pair from 1 on whose X is not below x ends the interval. "x <= X" is false for
  // every pair when x is NaN, so the search then runs to the last pair, as reading would.
  const auto upper_reaches = [x](const point& p) { return x <= p.x; };
  const auto first = points_.begin() + 1;
  const auto found = ascending_
                         ? std::partition_point(first, points_.end(),
                                                [&](const point& p) { return !upper_reaches(p); })
                         : std::find_if(first, points_.end(), upper_reaches);
  const size_t last = points_.size() - 1;
  if (found != points_.end()) {
    const auto upper = static_cast<size_t>(found - points_.begin());
    return {outcome::interval, upper, complete_ && upper == last};
  }
  if (complete_) return {outcome::interval, last, true};
  return {outcome::past, 0, false};
}

void pair_memo::record_from_start() {
  drop_pairs();
  recording_ = known_;
}

bool pair_memo::record_from_end(int32_t file) {
  recording_ = file_input_move(file, end_offset_);
  return recording_;
}

void pair_memo::note_pair(int32_t file, float x, float y, bool clean) {
  if (!recording_) return;
  if (!clean) {
    recording_ = false;
    return;
  }
  if (points_.size() >= 1) {
    ascending_ = ascending_ && !std::isnan(x) && (points_.size() == 1 || points_.back().x <= x);
  }
  points_.push_back({x, y});
  end_offset_ = file_input_offset(file);
}

void pair_memo::note_end(bool at_end) {
  if (recording_ && at_end) complete_ = true;
}

}  // namespace rt
