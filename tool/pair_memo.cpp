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
  ahead_done_ = false;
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

bool pair_memo::ends_search(float x, size_t from) const {
  if (!points_.empty() && x < points_[0].x) return true;
  for (size_t k = std::max<size_t>(from, 1); k < points_.size(); ++k) {
    if (x <= points_[k].x) return true;
  }
  return false;
}

void pair_memo::read_ahead_for(int32_t file, float x) {
  if (key_ == 0 || ahead_done_) return;
  if (points_.size() >= 2 && find(x).kind != outcome::past) return;
  const int64_t offset = file_input_offset(file);
  const bool at_end = file_input_at_end(file);
  if (!points_.empty() && !file_input_move(file, end_offset_)) return;
  recording_ = true;
  constexpr size_t kRunPairs = 256;
  float run[2 * kRunPairs];
  for (bool answered = false; !answered && recording_ && !complete_;) {
    const size_t first_new = points_.size();
    // The plain pairs that come next, in one go (as many as the memory bound still takes):
    // the file goes on after each of them.
    const size_t room = most_points() - points_.size();
    const size_t most = std::min(kRunPairs, room);
    const size_t pairs = file_input_plain_pairs(file, run, most);
    for (size_t k = 0; k < pairs; ++k) keep(run[2 * k], run[2 * k + 1]);
    if (pairs > 0) end_offset_ = file_input_offset(file);
    if (pairs < most || most == 0) {
      // A pair of another form, or the last: read as a search reads it.
      const auto px = static_cast<float>(file_input_number(file, kTypeSingle));
      const auto py =
          error_pending() ? 0.0f : static_cast<float>(file_input_number(file, kTypeSingle));
      note_pair(file, px, py, !error_pending());
      if (error_pending()) {  // the pair was not kept, and recording has stopped
        error_state.error_number = 0;
        break;
      }
      note_end(file_eof(file) == -1);
    }
    answered = points_.size() >= 2 && ends_search(x, first_new);
  }
  ahead_done_ = complete_ || !recording_;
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
  if (points_.size() >= most_points()) {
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
