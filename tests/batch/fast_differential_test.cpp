// --fast against the default, as a script sees them: each folder is run both ways by the
// real program as a batch run, each in a fresh copy, and the two must agree on every file
// the folder holds afterwards, the page's rows on standard output, standard error and the
// exit status. Folders with a data file changed between two raster values run through
// xy_changing_data, the same batch run with that change made beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using files = std::map<std::string, std::string>;

constexpr auto kLimit = 120s;  // a loaded two-core machine running sanitizers

// A data file changed while the run goes on: right before the tool's Nth open of `data`.
struct change {
  const char* data = nullptr;  // the data file's name, none for no change
  int at_open = 0;
  const char* bytes = nullptr;  // the new contents, or null to delete the file
};

struct folder_case {
  const char* name;
  files fixtures;        // the folder's files
  int status;            // the exit status both runs must give: what the case is about
  const char* err_line;  // a text standard error must hold, or null for an empty one
  change changed{};
};

struct outcome {
  bool ended = false;
  int status = -1;
  std::string out;
  std::string err;
  files folder;
};

files files_in(const fs::path& folder) {
  files out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// One batch run on a fresh copy of `c`'s folder, answered "D", "f", "List".
outcome run(const folder_case& c, bool fast) {
  const xytest::temp_dir drive;
  const xytest::temp_dir scratch;
  const xytest::drive_config drives;
  drives.map('d', drive.path());
  for (const auto& [name, bytes] : c.fixtures) drive.write("f/" + name, bytes);
  scratch.write("in", "D\nf\nList\n");

  std::vector<std::string> argv;
  if (c.changed.data != nullptr) {
    scratch.write("new", c.changed.bytes ? c.changed.bytes : "");
    argv = {XY_CHANGING_DATA};
    if (fast) argv.push_back("--fast");
    argv.insert(argv.end(), {drive.at(std::string("f/") + c.changed.data),
                             std::to_string(c.changed.at_open),
                             c.changed.bytes ? scratch.at("new") : "delete"});
  } else {
    argv = {XY_PROGRAM, "--batch"};
    if (fast) argv.push_back("--fast");
  }
  xytest::child_process program(argv, {{"DISPLAY", nullptr}},
                                {.stderr_file = scratch.at("err"),
                                 .stdout_file = scratch.at("out"),
                                 .stdin_file = scratch.at("in")});
  outcome o;
  o.ended = program.wait_for_end(kLimit).has_value();
  o.status = program.exit_status();
  o.out = scratch.read("out").value_or("");
  o.err = scratch.read("err").value_or("");
  o.folder = files_in(drive.at("f"));
  return o;
}

// Both ways agree, and the default run did what the case is about.
void expect_same_both_ways(const folder_case& c) {
  SCOPED_TRACE(c.name);
  const outcome plain = run(c, false);
  const outcome fast = run(c, true);
  ASSERT_TRUE(plain.ended && fast.ended) << "a run was still going after " << kLimit.count()
                                         << " s";
  EXPECT_EQ(plain.status, c.status) << plain.err;
  if (c.err_line) {
    EXPECT_NE(plain.err.find(c.err_line), std::string::npos) << plain.err;
  } else {
    EXPECT_EQ(plain.err, "");
  }
  EXPECT_NE(plain.out.find("? List"), std::string::npos) << "the run never got past its dialogue";
  EXPECT_EQ(fast.status, plain.status);
  EXPECT_EQ(fast.err, plain.err);
  EXPECT_EQ(fast.out, plain.out);
  EXPECT_EQ(fast.folder, plain.folder);
}

// Ten points with rising X, CR LF lines.
const std::string kRising = "0,0\r\n1,10\r\n2,5\r\n3,-7.5\r\n4,2\r\n5,2\r\n6,100\r\n7,1\r\n"
                            "8,0\r\n9,-3\r\n";

const folder_case kCases[] = {
    {"raster values in no order, again and again, beyond the last X",
     {{"List.CSV", "Rise.csv\r\n"},
      {"Raster.csv", "5.5\r\n0.5\r\n8.25\r\n0.5\r\n9\r\n0\r\n12\r\n3\r\n3.75\r\n1\r\n"},
      {"Rise.csv", kRising}},
     0, nullptr},
    {"X falling: every X runs to the end of the file, until one lies below the first",
     {{"List.CSV", "Fall.csv\r\n"},
      {"Raster.csv", "100\r\n150\r\n30\r\n-4\r\n99\r\n"},
      {"Fall.csv", "100,1\r\n90,2\r\n50,4\r\n10,8\r\n0,16\r\n"}},
     0, nullptr},
    {"two pairs with the same X: a zero-width interval, and the first of the two",
     {{"List.CSV", "Twin.csv\r\nTwin2.csv\r\n"},
      {"Raster.csv", "7\r\n5\r\n10\r\n5\r\n"},
      {"Twin.csv", "5,1\r\n5,3\r\n10,4\r\n"},
      {"Twin2.csv", "0,0\r\n5,1\r\n5,3\r\n10,4\r\n"}},
     0, nullptr},
    {"a Ctrl+Z ends the data: the pairs behind it are never read",
     {{"List.CSV", "Stop.csv\r\nStop2.csv\r\n"},
      {"Raster.csv", "5\r\n15\r\n25\r\n"},
      {"Stop.csv", std::string("0,0\r\n10,10\r\n\x1a") + "20,40\r\n30,90\r\n"},
      {"Stop2.csv", std::string("0,0\r\n10,10\r\n20,\x1a") + "5\r\n"}},
     2, "Line: 104"},
    {"an odd count of numbers: input past end at statement 104, answered No",
     {{"List.CSV", "Odd.csv\r\n"},
      {"Raster.csv", "5\r\n8\r\n15\r\n5\r\n"},
      {"Odd.csv", "0,0\r\n10,10\r\n20\r\n"}},
     2, "Line: 104"},
    {"a data file with one pair: input past end at statement 80",
     {{"List.CSV", "One.csv\r\n"}, {"Raster.csv", "5\r\n"}, {"One.csv", "1,2\r\n"}},
     2, "Line: 80"},
    {"X below the range after results for the others",
     {{"List.CSV", "Rise.csv\r\n"},
      {"Raster.csv", "4.5\r\n7\r\n-1\r\n8\r\n"},
      {"Rise.csv", kRising}},
     0, nullptr},
    {"fields that are no number read as 0; one that overflows stops the run",
     {{"List.CSV", "Bad.csv\r\n"},
      {"Raster.csv", "5\r\n15\r\n25\r\n"},
      {"Bad.csv", "0,0\r\n10,abc\r\n20,x7\r\n30,1E99\r\n40,1\r\n"}},
     2, "Line: 104"},
    {"a file named twice in the list, and a second file between",
     {{"List.CSV", "Rise.csv\r\nFall.csv\r\nRise.csv\r\n"},
      {"Raster.csv", "1.5\r\n8.5\r\n3\r\n"},
      {"Rise.csv", kRising},
      {"Fall.csv", "0,5\r\n4,-5\r\n"}},
     0, nullptr},
    {"separators of every kind, exponents and radix forms",
     {{"List.CSV", "Mixed.csv\r\n"},
      {"Raster.csv", "5 15,2.5E1\n\r35\r40\n"},
      {"Mixed.csv",
       "0 0\r\n1e1,1E2\n2d1;7,8\r\n3.0E+1 , -1.5e-0\n\r40\t,5\r50,&H10\n60 &O7\r\n"}},
     0, nullptr},
    {"results that are not a number or infinite, written as 0",
     {{"List.CSV", "Nan.csv\r\n"},
      {"Raster.csv", "5\r\n3E38\r\n7\r\n"},
      {"Nan.csv", "5,1\r\n5,1\r\n10,2\r\n20,-3E38\r\n"}},
     0, nullptr},
    {"a data file rewritten between two raster values, same size, same second",
     {{"List.CSV", "Live.csv\r\n"},
      {"Raster.csv", "5\r\n15\r\n5\r\n15\r\n25\r\n"},
      {"Live.csv", "0,0\r\n10,10\r\n20,40\r\n30,90\r\n"}},
     0, nullptr,
     {"Live.csv", 3, "0,0\r\n10,70\r\n20,10\r\n30,50\r\n"}},
    {"a data file rewritten with its pairs moved along",
     {{"List.CSV", "Live.csv\r\n"},
      {"Raster.csv", "25\r\n5\r\n25\r\n5\r\n"},
      {"Live.csv", "0,0\r\n10,10\r\n20,40\r\n30,90\r\n"}},
     0, nullptr,
     {"Live.csv", 2, "0,88\r\n5,10\r\n2,400\r\n300,9\r\n"}},
    {"a data file deleted in the middle of the run: file not found at statement 78",
     {{"List.CSV", "Gone.csv\r\n"},
      {"Raster.csv", "5\r\n15\r\n25\r\n"},
      {"Gone.csv", "0,0\r\n10,10\r\n20,40\r\n30,90\r\n"}},
     2, "Line: 78",
     {"Gone.csv", 3, nullptr}},
};

TEST(FastDifferential, EachFolderGivesTheSameFilesRowsMessagesAndStatusBothWays) {
  for (const folder_case& c : kCases) expect_same_both_ways(c);
}

// Folders from a seeded generator: one or two data files of up to a few thousand pairs (past
// the first read-ahead block and more), X mostly rising with repeats, now and then in no
// order, Y with decimals, CR LF or LF lines; raster values in no order around the data's
// range, half of them a data file's X, the last sometimes below every X.
folder_case random_folder(uint32_t seed, std::vector<std::string>& names) {
  std::mt19937 gen(seed);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(gen); };
  auto chance = [&](double p) { return uniform(0, 1) < p; };
  folder_case c{"random", {}, 0, nullptr};
  std::string list;
  std::vector<double> xs;  // every data X, for raster values that meet one exactly
  const int data_files = chance(0.5) ? 1 : 2;
  for (int f = 0; f < data_files; ++f) {
    const std::string name = "Series" + std::to_string(f) + "A.csv";
    const char* line_end = chance(0.5) ? "\r\n" : "\n";
    const bool in_order = chance(0.8);
    const int pairs = 2 + static_cast<int>(uniform(0, 1) * uniform(0, 1) * 6000);
    std::string data;
    double x = std::round(uniform(-50, 50));
    char line[80];
    for (int i = 0; i < pairs; ++i) {
      if (in_order) {
        if (!chance(0.05)) x += std::round(uniform(0, 40)) / 8;
      } else {
        x = std::round(uniform(-100, 1500)) / 4;
      }
      std::snprintf(line, sizeof line, "%g,%.2f%s", x, uniform(-999, 999), line_end);
      data += line;
      xs.push_back(x);
    }
    c.fixtures[name] = data;
    list += name + "\r\n";
  }
  std::string raster;
  const int values = 1 + static_cast<int>(uniform(0, 40));
  char value[40];
  for (int i = 0; i < values; ++i) {
    const double x = chance(0.5) ? xs[static_cast<size_t>(uniform(0, 1) * (xs.size() - 1))]
                                 : std::round(uniform(-60, 1600)) / 8;
    std::snprintf(value, sizeof value, "%g\r\n", x);
    raster += value;
  }
  if (chance(0.3)) raster += "-1000\r\n";  // below every range: the run ends there
  c.fixtures["List.CSV"] = list;
  c.fixtures["Raster.csv"] = raster;
  names.push_back("random folder, seed " + std::to_string(seed));
  c.name = names.back().c_str();
  return c;
}

TEST(FastDifferential, RandomFoldersGiveTheSameFilesRowsMessagesAndStatusBothWays) {
  std::vector<std::string> names;
  names.reserve(64);
  for (uint32_t seed = 1; seed <= 12; ++seed) expect_same_both_ways(random_folder(seed, names));
}

}  // namespace
