// --fast against the default, as a script sees them: each folder is run both ways by the
// real program as a batch run, each in a fresh copy, and the two must agree on every file
// the folder holds afterwards, the page's rows on standard output, standard error and the
// exit status. That holds for files the run itself overwrites (the list, a data file or the
// raster file through a second name), for one file under several names, for a disk that
// fails to read a data file from some byte on, and with the memory for readings too small
// for the files. Folders run through xy_changing_data when something happens beside the
// run: a disk read fault, or another program changing a data file between two raster
// values. That change is the one difference: --fast gives the results of the file as its
// first open found it, the default mode those of the file as each search finds it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using files = std::map<std::string, std::string>;

constexpr auto kLimit = 120s;  // a loaded two-core machine running sanitizers

// A data file changed by another program while the run goes on: right after the tool first
// closes `data`, at the end of the first raster value's search.
struct change {
  const char* data = nullptr;  // the data file's name, none for no change
  const char* bytes = nullptr;  // the new contents, or null to delete the file
  // The output file whose bytes the change alters in the default mode, or null when the
  // change shows in the exit status.
  const char* shows_in = nullptr;
  const char* other_file = nullptr;  // the file changed, when it is not the data file
  bool through_mapping = false;  // the bytes stored through a shared mapping, not written
  const char* changed_file() const { return other_file != nullptr ? other_file : data; }
};

// A disk that fails every read of `data` that reaches byte `from`.
struct read_fault {
  const char* data = nullptr;  // the data file's name, none for no fault
  int from = 0;
};

struct folder_case {
  const char* name;
  files fixtures;        // the folder's files
  int status;            // the exit status the default run gives: what the case is about
  const char* err_line;  // a text standard error must hold, or null for an empty one
  change changed{};
  const char* list = "List";  // the answer to the list question: the list is "<list>.CSV"
  std::vector<std::pair<const char*, const char*>> links{};  // a second name, the file's name
  read_fault fault{};
  const char* fast_memory = nullptr;  // XYRASTER_FAST_MEMORY for both runs, or none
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

std::optional<std::string> file_in(const files& folder, const std::string& name) {
  const auto at = folder.find(name);
  if (at == folder.end()) return std::nullopt;
  return at->second;
}

// One batch run on a fresh copy of `c`'s folder, answered "D", "f" and the list's name; with
// the change beside it unless `with_change` is false.
outcome run(const folder_case& c, bool fast, bool with_change = true) {
  const xytest::temp_dir drive;
  const xytest::temp_dir scratch;
  const xytest::drive_config drives;
  drives.map('d', drive.path());
  for (const auto& [name, bytes] : c.fixtures) drive.write("f/" + name, bytes);
  for (const auto& [name, file] : c.links) {
    fs::create_hard_link(drive.at(std::string("f/") + file), drive.at(std::string("f/") + name));
  }
  scratch.write("in", std::string("D\nf\n") + c.list + "\n");

  std::vector<std::string> argv;
  if (c.changed.data != nullptr && with_change) {
    scratch.write("new", c.changed.bytes ? c.changed.bytes : "");
    argv = {XY_CHANGING_DATA};
    if (fast) argv.push_back("--fast");
    argv.insert(argv.end(), {drive.at(std::string("f/") + c.changed.data),
                             c.changed.through_mapping ? "change-mapped" : "change",
                             c.changed.bytes ? scratch.at("new") : "delete"});
    if (c.changed.other_file) argv.push_back(drive.at(std::string("f/") + c.changed.other_file));
  } else if (c.fault.data != nullptr) {
    argv = {XY_CHANGING_DATA};
    if (fast) argv.push_back("--fast");
    argv.insert(argv.end(), {drive.at(std::string("f/") + c.fault.data), "read-fault",
                             std::to_string(c.fault.from)});
  } else {
    argv = {XY_PROGRAM, "--batch"};
    if (fast) argv.push_back("--fast");
  }
  xytest::child_process program(argv,
                                {{"DISPLAY", nullptr}, {"XYRASTER_FAST_MEMORY", c.fast_memory}},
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

// The default run did what the case is about.
void expect_default_gives(const folder_case& c, const outcome& plain) {
  EXPECT_EQ(plain.status, c.status) << plain.err;
  if (c.err_line) {
    EXPECT_NE(plain.err.find(c.err_line), std::string::npos) << plain.err;
  } else {
    EXPECT_EQ(plain.err, "");
  }
  EXPECT_NE(plain.out.find(std::string("? ") + c.list), std::string::npos)
      << "the run never got past its dialogue";
}

// Both ways agree, and the default run did what the case is about.
void expect_same_both_ways(const folder_case& c) {
  SCOPED_TRACE(c.name);
  const outcome plain = run(c, false);
  const outcome fast = run(c, true);
  ASSERT_TRUE(plain.ended && fast.ended) << "a run was still going after " << kLimit.count()
                                         << " s";
  expect_default_gives(c, plain);
  EXPECT_EQ(fast.status, plain.status);
  EXPECT_EQ(fast.err, plain.err);
  EXPECT_EQ(fast.out, plain.out);
  EXPECT_EQ(fast.folder, plain.folder);
}

// Another program changes a data file mid-run: the default run sees the change where the case
// says; the --fast run makes the same change and gives what a default run gives without it
// (every file but the changed one, rows, standard error, status).
void expect_change_seen_only_by_default(const folder_case& c) {
  SCOPED_TRACE(c.name);
  const outcome plain = run(c, false);
  const outcome fast = run(c, true);
  const outcome unchanged = run(c, false, false);
  ASSERT_TRUE(plain.ended && fast.ended && unchanged.ended)
      << "a run was still going after " << kLimit.count() << " s";
  expect_default_gives(c, plain);
  if (c.changed.shows_in) {
    EXPECT_NE(file_in(plain.folder, c.changed.shows_in),
              file_in(unchanged.folder, c.changed.shows_in))
        << "the default run did not see the change in " << c.changed.shows_in;
  } else {
    EXPECT_NE(plain.status, unchanged.status) << "the default run did not see the change";
  }

  const auto changed = file_in(fast.folder, c.changed.changed_file());
  if (c.changed.bytes) {
    EXPECT_EQ(changed, std::optional<std::string>(c.changed.bytes)) << "the change was not made";
  } else {
    EXPECT_EQ(changed, std::nullopt) << "the file was not deleted";
  }
  EXPECT_EQ(fast.status, unchanged.status) << fast.err;
  EXPECT_EQ(fast.err, unchanged.err);
  EXPECT_EQ(fast.out, unchanged.out);
  files fast_rest = fast.folder;
  files unchanged_rest = unchanged.folder;
  fast_rest.erase(c.changed.changed_file());
  unchanged_rest.erase(c.changed.changed_file());
  EXPECT_EQ(fast_rest, unchanged_rest);
}

// Ten points with rising X, CR LF lines.
const std::string kRising = "0,0\r\n1,10\r\n2,5\r\n3,-7.5\r\n4,2\r\n5,2\r\n6,100\r\n7,1\r\n"
                            "8,0\r\n9,-3\r\n";

// A folder with one data file: the list naming it, the raster values and the data.
files one_data_file(const char* name, const std::string& data, const char* raster) {
  return {{"List.CSV", std::string(name) + "\r\n"}, {"Raster.csv", raster}, {name, data}};
}

const std::string kFourPairs = "0,0\r\n10,10\r\n20,40\r\n30,90\r\n";

// `pairs` points with X rising by 3 from 0 and Y going up and down, about ten bytes each.
std::string long_series(int pairs) {
  std::string data;
  for (int i = 0; i < pairs; ++i) {
    data += std::to_string(3 * i) + "," + std::to_string((i * 37) % 23 - 11) + ".5\r\n";
  }
  return data;
}

// Raster values all over the long series: in no order, again, on a pair's X, between pairs,
// at the first and the last X (of a series of 40, 60 or 70 pairs), and beyond the last.
const char kLongRaster[] = "100\r\n1.5\r\n177\r\n60\r\n0\r\n100\r\n117\r\n44.25\r\n"
                           "207\r\n3\r\n150\r\n250\r\n";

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
    // The run overwrites a file it reads (the list, a data file, the raster file): what it
    // reads after that must be the new bytes.
    {.name = "the list overwritten by the first data file's output (SiteA.csv: SiteB.CSV)",
     .fixtures = {{"SiteB.CSV", "SiteA.csv\r\nRise.csv\r\nFall.csv\r\n"},
                  {"Raster.csv", "5\r\n15\r\n"},
                  {"SiteA.csv", "0,0\r\n10,10\r\n20,40\r\n"},
                  {"Rise.csv", kRising},
                  {"Fall.csv", "0,5\r\n4,-5\r\n"}},
     .status = 2,
     .err_line = "Unhandled Error #53\nLine: 78",
     .list = "SiteB"},
    {.name = "a data file read, replaced through a second name by a later file's output, read "
             "again",
     .fixtures = {{"List.CSV", "Keep.csv\r\nData1.csv\r\nKeep.csv\r\n"},
                  {"Raster.csv", "5\r\n15\r\n"},
                  {"Keep.csv", "0,0\r\n10,10\r\n20,40\r\n"},
                  {"Data1.csv", "0,100\r\n10,0\r\n20,30\r\n"}},
     .status = 0,
     .err_line = nullptr,
     .links = {{"DataB.CSV", "Keep.csv"}}},
    {.name = "the raster file emptied through a second name by an output, then read again",
     .fixtures = {{"List.CSV", "Rise.csv\r\nRast1.csv\r\nRise.csv\r\n"},
                  {"Raster.csv", "1.5\r\n8.5\r\n"},
                  {"Rise.csv", kRising},
                  {"Rast1.csv", "0,4\r\n10,8\r\n"}},
     .status = 0,
     .err_line = nullptr,
     .links = {{"RastB.CSV", "Raster.csv"}}},
    {.name = "the second data file named like the first one's output, which it is, emptied "
             "by its own output before its search",
     .fixtures = {{"List.CSV", "RiseA.csv\r\nRiseB.CSV\r\n"},
                  {"Raster.csv", "1.5\r\n8.5\r\n"},
                  {"RiseA.csv", kRising},
                  {"RiseB.CSV", "0,1\r\n10,2\r\n"}},
     .status = 2,
     .err_line = "Unhandled Error #62\nLine: 79"},

    // One file under several names.
    {.name = "one data file by three spellings",
     .fixtures = {{"List.CSV", "Rise.csv\r\nRISE.CSV\r\n..\\f\\rise.csv\r\n"},
                  {"Raster.csv", "1.5\r\n8.5\r\n3\r\n12\r\n0.5\r\n"},
                  {"Rise.csv", kRising}},
     .status = 0,
     .err_line = nullptr},
    {.name = "one data file under a second name made by a hard link",
     .fixtures = {{"List.CSV", "Rise.csv\r\nSame.csv\r\nRise.csv\r\n"},
                  {"Raster.csv", "8.5\r\n1.5\r\n12\r\n"},
                  {"Rise.csv", kRising}},
     .status = 0,
     .err_line = nullptr,
     .links = {{"Same.csv", "Rise.csv"}}},

    // A disk that cannot read the data file from some byte on. The search for 5 and 7 reads
    // bytes 0 to 12: the first two pairs and the byte after their line end, which the reader
    // looks at and puts back.
    {.name = "a read fault past all the search reads: never raised",
     .fixtures = one_data_file("Disk.csv", kFourPairs, "5\r\n7\r\n5\r\n"),
     .status = 0,
     .err_line = nullptr,
     .fault = {"Disk.csv", 16}},
    {.name = "a read fault at the first byte the search never reads",
     .fixtures = one_data_file("Disk.csv", kFourPairs, "5\r\n7\r\n5\r\n"),
     .status = 0,
     .err_line = nullptr,
     .fault = {"Disk.csv", 13}},
    {.name = "a read fault at the byte looked at after the first interval's line end",
     .fixtures = one_data_file("Disk.csv", kFourPairs, "5\r\n7\r\n5\r\n"),
     .status = 2,
     .err_line = "Unhandled Error #75\nLine: 80",
     .fault = {"Disk.csv", 12}},
    {.name = "a read fault inside the third pair, which the second raster value needs",
     .fixtures = one_data_file("Disk.csv", kFourPairs, "5\r\n25\r\n5\r\n"),
     .status = 2,
     .err_line = "Unhandled Error #75\nLine: 104",
     .fault = {"Disk.csv", 16}},
    {.name = "a read fault at the first byte: the open fails",
     .fixtures = one_data_file("Disk.csv", kFourPairs, "5\r\n"),
     .status = 2,
     .err_line = "Unhandled Error #75\nLine: 78",
     .fault = {"Disk.csv", 0}},

    // The end of the data in its last pair, each the file's last bytes.
    {.name = "a Ctrl+Z right after the last Y",
     .fixtures = one_data_file("End.csv", "0,0\r\n10,10\r\n20,40\x1a", "5\r\n15\r\n25\r\n"),
     .status = 0,
     .err_line = nullptr},
    {.name = "a Ctrl+Z in place of the last Y",
     .fixtures = one_data_file("End.csv", "0,0\r\n10,10\r\n20,\x1a", "5\r\n15\r\n25\r\n"),
     .status = 2,
     .err_line = "Line: 104"},
    {.name = "a Ctrl+Z after the last pair's line end",
     .fixtures = one_data_file("End.csv", "0,0\r\n10,10\r\n20,40\r\n\x1a", "25\r\n15\r\n5\r\n"),
     .status = 0,
     .err_line = nullptr},
    {.name = "an odd count: the last X without a line end",
     .fixtures = one_data_file("End.csv", "0,0\r\n10,10\r\n20", "5\r\n15\r\n25\r\n"),
     .status = 2,
     .err_line = "Line: 104"},
    {.name = "an odd count: the last X and a Ctrl+Z",
     .fixtures = one_data_file("End.csv", "0,0\r\n10,10\r\n20\x1a", "15\r\n5\r\n"),
     .status = 2,
     .err_line = "Line: 104"},

    // Readings held below a small limit: a file past it is read in blocks, as by default.
    {.name = "files past a memory limit of 64 bytes",
     .fixtures = {{"List.CSV", "Long.csv\r\nRise.csv\r\nLong.csv\r\n"},
                  {"Raster.csv", kLongRaster},
                  {"Long.csv", long_series(60)},
                  {"Rise.csv", kRising}},
     .status = 0,
     .err_line = nullptr,
     .fast_memory = "64"},
    {.name = "files that fit a memory limit one by one but not together",
     .fixtures = {{"List.CSV", "Long.csv\r\nLonger.csv\r\nLong.csv\r\nLonger.csv\r\n"},
                  {"Raster.csv", kLongRaster},
                  {"Long.csv", long_series(40)},
                  {"Longer.csv", long_series(70)}},
     .status = 0,
     .err_line = nullptr,
     .fast_memory = "1000"},
};

TEST(FastDifferential, EachFolderGivesTheSameFilesRowsMessagesAndStatusBothWays) {
  for (const folder_case& c : kCases) expect_same_both_ways(c);
}

// Another program changes a data file between the first two raster values.
const folder_case kChangedCases[] = {
    {"a data file rewritten between two raster values, same size, same second",
     {{"List.CSV", "Live.csv\r\n"},
      {"Raster.csv", "5\r\n15\r\n5\r\n15\r\n25\r\n"},
      {"Live.csv", "0,0\r\n10,10\r\n20,40\r\n30,90\r\n"}},
     0, nullptr,
     {"Live.csv", "0,0\r\n10,70\r\n20,10\r\n30,50\r\n", "LivB.CSV"}},
    {"a data file rewritten with its pairs moved along",
     {{"List.CSV", "Live.csv\r\n"},
      {"Raster.csv", "25\r\n5\r\n25\r\n5\r\n"},
      {"Live.csv", "0,0\r\n10,10\r\n20,40\r\n30,90\r\n"}},
     0, nullptr,
     {"Live.csv", "0,88\r\n5,10\r\n2,400\r\n300,9\r\n", "LivB.CSV"}},
    {"a data file deleted in the middle of the run: file not found at statement 78",
     {{"List.CSV", "Gone.csv\r\n"},
      {"Raster.csv", "5\r\n15\r\n25\r\n"},
      {"Gone.csv", "0,0\r\n10,10\r\n20,40\r\n30,90\r\n"}},
     2, "Line: 78",
     {"Gone.csv", nullptr}},
    {"a data file rewritten, then named again by the next list entry in another spelling",
     {{"List.CSV", "Live.csv\r\nLIVE.CSV\r\n"},
      {"Raster.csv", "5\r\n25\r\n"},
      {"Live.csv", "0,0\r\n10,10\r\n20,40\r\n30,90\r\n"}},
     0, nullptr,
     {"Live.csv", "0,0\r\n10,70\r\n20,10\r\n30,50\r\n", "LivB.CSV"}},
    {"a data file changed through a shared memory mapping, with no write to the file",
     {{"List.CSV", "Live.csv\r\n"},
      {"Raster.csv", "5\r\n15\r\n25\r\n"},
      {"Live.csv", "0,0\r\n10,10\r\n20,40\r\n30,90\r\n"}},
     0, nullptr,
     {"Live.csv", "0,0\r\n10,70\r\n20,10\r\n30,50\r\n", "LivB.CSV", nullptr, true}},
    {"Raster.csv cut short while the first data file's lines are computed",
     {{"List.CSV", "Live.csv\r\nLive2.csv\r\n"},
      {"Raster.csv", "5\r\n15\r\n25\r\n12\r\n"},
      {"Live.csv", "0,0\r\n10,10\r\n20,40\r\n30,90\r\n"},
      {"Live2.csv", "0,1\r\n30,4\r\n"}},
     0, nullptr,
     {"Live.csv", "5\r\n15\r\n", "LivB.CSV", "Raster.csv"}},
};

TEST(FastDifferential, AChangeByAnotherProgramIsSeenByTheDefaultAloneAndFastGivesTheFirstOpens) {
  for (const folder_case& c : kChangedCases) expect_change_seen_only_by_default(c);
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
