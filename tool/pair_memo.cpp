// pair_memo: checking the memo against the data file, recording pairs, and finding the
// interval of one raster value among them.
#include "tool/pair_memo.h"

#include <algorithm>
#include <cmath>

#include "runtime/base/errors.h"
#include "runtime/files/file_ops.h"
#include "runtime/files/file_readings.h"
#include "runtime/numbers/conversion.h"

namespace rt {

void pair_memo::drop_pairs() {
  points_.clear();
  end_offset_ = 0;
  complete_ = false;
  ascending_ = true;
  recording_ = false;
}

void pair_memo::forget() {
  drop_pairs();
  key_ = 0;
  read_ahead_ = false;
}

void pair_memo::open_check(int32_t file) {
  const uint64_t key = file_input_key(file);
  if (key == key_ && key != 0) return;
  forget();
  key_ = key;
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

void pair_memo::record_ahead(int32_t file) {
  if (key_ == 0 || read_ahead_) return;
  read_ahead_ = true;
  const int64_t offset = file_input_offset(file);
  const bool at_end = file_input_at_end(file);
  record_from_start();
  constexpr size_t kRunPairs = 256;
  float run[2 * kRunPairs];
  while (recording_ && !complete_) {
    // The plain pairs that come next, in one go: the file goes on after each of them.
    const size_t pairs = file_input_plain_pairs(file, run, kRunPairs);
    size_t kept = 0;
    while (kept < pairs && keep(run[2 * kept], run[2 * kept + 1])) ++kept;
    if (kept < pairs) break;  // the memory bound
    if (pairs > 0) end_offset_ = file_input_offset(file);
    if (pairs == kRunPairs) continue;
    // A pair of another form, or the last: read as a search reads it.
    const auto x = static_cast<float>(file_input_number(file, kTypeSingle));
    const auto y = error_pending() ? 0.0f : static_cast<float>(file_input_number(file, kTypeSingle));
    note_pair(file, x, y, !error_pending());
    if (error_pending()) {  // the pair was not kept, and recording has stopped
      error_state.error_number = 0;
      break;
    }
    note_end(file_eof(file) == -1);
  }
  recording_ = false;
  file_input_move(file, offset, at_end);
}

void pair_memo::record_from_start() {
  drop_pairs();
  recording_ = key_ != 0;
}

bool pair_memo::record_from_end(int32_t file) {
  recording_ = file_input_move(file, end_offset_);
  return recording_;
}

bool pair_memo::keep(float x, float y) {
  if (static_cast<int64_t>((points_.size() + 1) * sizeof(point)) > readings_limit()) {
    recording_ = false;  // one more than the memory the readings may take
    return false;
  }
  if (points_.size() >= 1) {
    ascending_ = ascending_ && !std::isnan(x) && (points_.size() == 1 || points_.back().x <= x);
  }
  points_.push_back({x, y});
  return true;
}

void pair_memo::note_pair(int32_t file, float x, float y, bool clean) {
  if (!recording_) return;
  if (!clean) {  // the first pair read with an error ends recording
    recording_ = false;
    return;
  }
  if (keep(x, y)) end_offset_ = file_input_offset(file);
}

void pair_memo::note_end(bool at_end) {
  if (recording_ && at_end) complete_ = true;
}

}  // namespace rt
