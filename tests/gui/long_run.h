// A run of the tool long enough to stop in the middle: a folder whose raster has many
// values, each giving the output line "1,-10", and the check that an output holds only
// whole such lines.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace xytest {

constexpr char kLongLine[] = "1,-10\r\n";
constexpr size_t kLongLineSize = sizeof kLongLine - 1;

// Writes the folder `name` (list "List", one data file "Long1.csv") into `drive`, with a
// raster of `values` values. Its output file is `name`/LongB.CSV.
inline void write_long_run(const temp_dir& drive, const std::string& name, int values) {
  std::string raster;
  raster.reserve(static_cast<size_t>(values) * 3);
  for (int i = 0; i < values; ++i) raster += "1\r\n";
  drive.write(name + "/List.CSV", "Long1.csv\r\n");
  drive.write(name + "/Raster.csv", raster);
  drive.write(name + "/Long1.csv", "0,0\r\n10,100\r\n");
}

// Whether `s` is nothing but whole copies of kLongLine (the empty output is).
inline bool whole_long_lines(const std::string& s) {
  const std::string line = kLongLine;
  if (s.size() % line.size() != 0) return false;
  for (size_t i = 0; i < s.size(); i += line.size()) {
    if (s.compare(i, line.size(), line) != 0) return false;
  }
  return true;
}

}  // namespace xytest
