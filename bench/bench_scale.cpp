// The real executable on one big data file: its CPU time against a floor and a plain program.
//
// Each run is `xyraster --batch --fast` (and once plain `--batch`) in a child process, its
// answers on standard input, its rows and any error box to files, without a display; its
// CPU time (user + system, every thread) comes from wait4. A run must end with status 0 and
// leave one output line per raster value. Beside it run, the same way:
//  - xy_scale_floor: only the system calls the tool cannot avoid (the data file opened,
//    touched and closed for each raster value, two writes per output line, the key check's
//    yield, one read of each input file), computing nothing;
//  - xy_plain_raster: the same lines computed by a short C++ program (every file read once,
//    a binary search per raster value); its output must equal the tool's byte for byte.
//
// Output, last two lines:
// "scale: <T> s CPU, <n> pairs x <m> raster values with --fast; floor <F> s, ratio <T/F>;
//  plain C++ <P> s, ratio <T/P>", each the median of kRounds runs;
// "scale-speedup: <n> pairs x <m> raster values: default <T1> s, --fast <T2> s,
//  speed-up <T1/T2>x", one run each (the default mode searches the file from its start for
//  every raster value, so the smaller folder already takes minutes).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/tool_bench.h"

namespace {

constexpr int kScalePairs = 100000;
constexpr int kScaleRasterValues = 10000;
constexpr int kSpeedupPairs = 10000;
constexpr int kSpeedupRasterValues = 1000;
constexpr int kRounds = 3;

constexpr double kFirstX = 1000;  // with steps of 0.5 every X has four or five digits
constexpr double kStepX = 0.5;
constexpr double kAmplitudeY = 900;
constexpr double kRasterStep = kStepX / 2;  // raster values fall on a grid of quarters

constexpr char kListFile[] = "List.CSV";
constexpr char kDataName[] = "ScaleA.csv";
constexpr char kOutputName[] = "ScaleB.CSV";  // the tool's name for kDataName's output

// A generated folder of the scratch drive.
struct folder {
  std::string name;
  int pairs;
  int raster_values;
};

// The folder's one data file of ascending X, its raster and the list naming the data file.
// Every number is a multiple of 0.25 below 2^16, exact in single precision, so reading it
// in any precision gives the same value. The raster is not sorted: its values come in a
// fixed pseudo-random order over the whole range, so no run can profit from one raster
// value lying just after the previous one, as it could in a sorted raster. About half of
// them fall on a data point's X, the others a quarter of a step away from one.
void make_folder(const bench::scratch& s, const folder& f) {
  std::string data;
  char line[64];
  for (int i = 0; i < f.pairs; ++i) {
    const double y = std::round(4 * kAmplitudeY * std::sin(0.0123 * i)) / 4 + 0.0;  // no -0
    const int n = std::snprintf(line, sizeof line, "%.10g,%.10g\r\n", kFirstX + kStepX * i, y);
    data.append(line, static_cast<size_t>(n));
  }
  std::string raster;
  std::minstd_rand pick(20240611);
  const unsigned grid_points = 2 * static_cast<unsigned>(f.pairs - 1) + 1;  // first X to last
  for (int i = 0; i < f.raster_values; ++i) {
    const double x = kFirstX + kRasterStep * static_cast<double>(pick() % grid_points);
    const int n = std::snprintf(line, sizeof line, "%.10g\r\n", x);
    raster.append(line, static_cast<size_t>(n));
  }
  s.write(f.name + "/" + kDataName, data);
  s.write(f.name + "/Raster.csv", raster);
  s.write(f.name + "/" + kListFile, std::string(kDataName) + "\r\n");
}

// The whole file; empty when it cannot be read.
std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The start of a file, for a failure message.
std::string head_of(const std::string& path) {
  const std::string bytes = file_bytes(path);
  return bytes.substr(0, std::min<size_t>(bytes.size(), 400));
}

// Runs `argv` with standard input from `in` and its output and errors to files of the
// scratch folder; returns its CPU time. Ends the benchmark when it does not exit with 0.
double cpu_seconds_of(const bench::scratch& s, std::vector<std::string> argv,
                      const std::string& in) {
  const std::string out = (s.root / "child-out").string();
  const std::string err = (s.root / "child-err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) bench::give_up("cannot start " + argv[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) bench::give_up("lost the child " + argv[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string how = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    bench::give_up(argv[0] + " ended with " + how + "\nstandard error:\n" + head_of(err) +
                   "\nstandard output begins:\n" + head_of(out));
  }
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string folder_path(const bench::scratch& s, const folder& f) {
  return (s.drive / f.name).string();
}

std::string output_of(const bench::scratch& s, const folder& f) {
  return file_bytes(s.drive / f.name / kOutputName);
}

// One run of the tool on `f`, with --fast or without. Its CPU time; *output gets the output
// file, which must hold one line per raster value.
double run_tool(const bench::scratch& s, const folder& f, bool fast, std::string* output) {
  const std::string answers = (s.root / "answers").string();
  std::ofstream(answers, std::ios::binary) << "D\n" + f.name + "\nList\n";
  std::vector<std::string> argv = {XY_PROGRAM, "--batch"};
  if (fast) argv.push_back("--fast");
  std::filesystem::remove(s.drive / f.name / kOutputName);
  const double seconds = cpu_seconds_of(s, argv, answers);
  *output = output_of(s, f);
  const long lines = std::count(output->begin(), output->end(), '\n');  // each ends in CR LF
  if (lines != f.raster_values || !output->ends_with("\r\n")) {
    bench::give_up("xyraster " + std::string(fast ? "--batch --fast" : "--batch") + " wrote " +
                   std::to_string(lines) + " lines to " + kOutputName + ", not " +
                   std::to_string(f.raster_values));
  }
  return seconds;
}

double run_floor(const bench::scratch& s, const folder& f) {
  return cpu_seconds_of(s, {XY_SCALE_FLOOR, folder_path(s, f), kListFile}, "/dev/null");
}

// The line of `text` that starts at `from`, without its end.
std::string line_at(const std::string& text, size_t from) {
  const size_t end = text.find_first_of("\r\n", from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The plain program's run on `f`; its output must be `tool_output` byte for byte.
double run_plain(const bench::scratch& s, const folder& f, const std::string& tool_output) {
  const double seconds =
      cpu_seconds_of(s, {XY_PLAIN_RASTER, folder_path(s, f), kListFile}, "/dev/null");
  const std::string plain = output_of(s, f);
  if (plain != tool_output) {
    size_t at = 0;
    while (at < plain.size() && at < tool_output.size() && plain[at] == tool_output[at]) ++at;
    size_t from = at;  // the start of the line where they part
    while (from > 0 && tool_output[from - 1] != '\n') --from;
    const long line = std::count(tool_output.begin(), tool_output.begin() + from, '\n') + 1;
    bench::give_up("the plain program's output differs from the tool's in line " +
                   std::to_string(line) + ":\n  tool:  " + line_at(tool_output, from) +
                   "\n  plain: " + line_at(plain, from));
  }
  return seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  unsetenv("DISPLAY");  // the runs must not reach a desktop
  bench::scratch s;
  const folder scale{"scale", kScalePairs, kScaleRasterValues};
  const folder speedup{"speedup", kSpeedupPairs, kSpeedupRasterValues};
  make_folder(s, scale);
  make_folder(s, speedup);

  std::vector<double> tool_times, floor_times, plain_times;
  for (int round = 1; round <= kRounds; ++round) {
    std::string output;
    tool_times.push_back(run_tool(s, scale, true, &output));
    floor_times.push_back(run_floor(s, scale));
    plain_times.push_back(run_plain(s, scale, output));
    std::printf("round %d: --fast %.3f s, floor %.3f s, plain C++ %.3f s\n", round,
                tool_times.back(), floor_times.back(), plain_times.back());
    std::fflush(stdout);
  }
  const double t = median(tool_times), f = median(floor_times), p = median(plain_times);
  std::printf("scale: %.3f s CPU, %d pairs x %d raster values with --fast; floor %.3f s, "
              "ratio %.2f; plain C++ %.3f s, ratio %.2f\n",
              t, scale.pairs, scale.raster_values, f, t / f, p, t / p);
  std::fflush(stdout);

  std::string default_output, fast_output;
  const double t1 = run_tool(s, speedup, false, &default_output);
  const double t2 = run_tool(s, speedup, true, &fast_output);
  if (fast_output != default_output) bench::give_up("--fast changed the output file's bytes");
  run_plain(s, speedup, default_output);
  const double speed_up = t1 / t2;
  std::printf("scale-speedup: %d pairs x %d raster values: default %.3f s, --fast %.3f s, "
              "speed-up %.*fx\n",
              speedup.pairs, speedup.raster_values, t1, t2, speed_up >= 10 ? 0 : 1, speed_up);
  return 0;
}
