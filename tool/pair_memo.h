// pair_memo: the pairs the interval search has read from one data file, kept from one raster
// value to the next (--fast), so that a search whose interval lies among them is answered
// without reading the file again, and one that runs past them goes on reading where they end.
//
// Only pairs read with no error pending are kept, in file order, each as the search stored
// it, and no more than the run's readings may hold in bytes. The memo is checked at every
// open of the data file: the pairs stand while the file is served from the same reading of
// the run (file_input_key), which the run drops when it writes the file. program_thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/files/file_readings.h"

namespace rt {

class pair_memo {
 public:
  struct point {
    float x;
    float y;
  };

  // Where the search of one raster value ends, by the memo.
  enum class outcome {
    below,     // X lies below the first pair's X
    interval,  // the interval ends at pair `upper`
    past,      // beyond the last pair kept: the file must be read on from end_offset()
  };
  struct answer {
    outcome kind;
    size_t upper;  // outcome::interval: the upper point (1 .. size() - 1)
    bool at_end;   // outcome::interval: the file was at its end right after that pair
  };

  // At an open of the data file as input file `file`: keeps the pairs when the file is served
  // from the reading they were read from, otherwise forgets them.
  void open_check(int32_t file);
  // Forgets the file and its pairs.
  void forget();

  // At least two pairs, of a file the open check has accepted: searches can use them.
  bool usable() const { return key_ != 0 && points_.size() >= 2; }
  answer find(float x) const;
  const point& operator[](size_t k) const { return points_[k]; }
  size_t size() const { return points_.size(); }

  // Before a search for `x` in input file `file`, served from a reading: when the pairs kept
  // do not answer it, reads on (from the file's start, or after the last pair kept) as a
  // search would record the pairs, until they do, or to the end, the first pair with an
  // error or the memory bound; then puts the file back where it stood. An error met on the
  // way is not raised: a search that reads that far meets it at its own statement.
  void read_ahead_for(int32_t file, float x);
  // A search that reads the file from its first pair: the pairs kept so far are dropped and
  // the new ones recorded.
  void record_from_start();
  // A search that reads on after the last pair: input file `file` is moved to where that
  // pair ended and recording goes on. False when the file could not be moved.
  bool record_from_end(int32_t file);
  // The search is not reading the data file from a known place: nothing is recorded.
  void stop_recording() { recording_ = false; }

  // The search read the pair (x, y) of input file `file`, with `clean` when no error was
  // pending afterwards. The first pair read with an error ends recording for this search.
  void note_pair(int32_t file, float x, float y, bool clean);
  // The search asked for the end of the file right after its newest pair.
  void note_end(bool at_end);

 private:
  void drop_pairs();
  // Keeps the pair (x, y) read cleanly; false when the memory bound ends recording.
  bool keep(float x, float y);
  // The most pairs the memory the readings may take holds.
  static size_t most_points() {
    return static_cast<size_t>(readings_limit()) / sizeof(point);
  }
  // Whether the pairs from `from` on end the search for `x` (x below the first pair's X, or an
  // upper pair, 1 or later, whose X reaches it).
  bool ends_search(float x, size_t from) const;

  std::vector<point> points_;
  int64_t end_offset_ = 0;  // where the file goes on after the last pair
  bool complete_ = false;   // the file was at its end right after the last pair
  bool ascending_ = true;   // the X of pairs 1, 2, ... rise or stay, none is NaN
  bool recording_ = false;
  uint64_t key_ = 0;  // the reading the pairs came from; 0: none
  bool ahead_done_ = false;  // reading ahead met the end, an error or the memory bound
};

}  // namespace rt
