// The real executable on big data against its peers: gmt sample1d, a numpy script and a plain
// C++ program, on the same files.
//
// Each run of the tool is `xyraster --batch --fast` (plain `--batch` in the speed-up line) in
// a child process, its answers on standard input, its rows and any error box to files,
// without a display; its CPU time (user + system, every thread) comes from wait4. A run must
// end with status 0 and leave one output line per raster value in each output file. Beside it
// run, the same way:
//  - `gmt sample1d DATA -TRaster.csv -Fl`, linear interpolation at the raster's X, its
//    output on standard output to a file; every run in a folder of its own with HOME,
//    GMT_USERDIR and GMT_TMPDIR inside, so it starts from fresh settings each time and
//    writes nothing outside the scratch folder. It reads the tool's comma-separated CR LF
//    files as they are;
//  - bench/numpy_raster.py under Debian's python3 (numpy.loadtxt, numpy.interp on singles),
//    one process for the whole folder, writing the tool's output files in its own number
//    format;
//  - xy_plain_raster: the same lines computed by a short C++ program (every file read once,
//    a binary search per raster value); its output must equal the tool's byte for byte.
// Each peer's lines must hold the tool's X in the raster's order and a Y within rounding of
// the tool's, so every program timed has done the same work.
//
// Output, after a line per round:
// "scale: --fast <T> s CPU, <n> pairs x <m> raster values; gmt sample1d <G> s, numpy <N> s,
//  plain C++ <P> s; ratio to the best peer <T/min(G,N)>, to plain C++ <T/P>; wall on a busy
//  machine <W> x its CPU", one data file, each time the median of kRounds runs; W is the
//  tool's wall time over its CPU time in one run while two spinning processes keep both
//  cores busy (median of kRounds such runs);
// "scale-folder: --fast <T> s CPU, <f> files x <n> pairs x <m> raster values; numpy <N> s,
//  gmt <G> s, plain C++ <P> s; ratio to the best peer <R>, to plain C++ <Q>", a folder of
//  many smaller files, gmt run once per file by a shell loop (the shell's CPU time covers
//  them), medians of kRounds runs;
// "scale-speedup: <n> pairs x <m> raster values: default <T1> s, --fast <T2> s,
//  speed-up <T1/T2>x", one run each (the default mode searches the file from its start for
//  every raster value, so the smaller folder already takes minutes).
// A peer that is not installed is named "missing" in its line, and the benchmark then ends
// with status 1 after its lines.
//
// What --fast aims at: on the big file, at most half the best peer's time (T/min(G,N) <= 0.5)
// and at most 1.5 times the plain program's, and on a busy machine a wall time at most twice
// its CPU time. The benchmark prints the numbers and judges none of them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/tool_bench.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScalePairs = 100000;
constexpr int kScaleRasterValues = 10000;
constexpr int kFolderFiles = 50;
constexpr int kFolderPairs = 10000;
constexpr int kFolderRasterValues = 1000;
constexpr int kSpeedupPairs = 10000;
constexpr int kSpeedupRasterValues = 1000;
constexpr int kRounds = 5;  // a machine shared with others varies by a third from run to run
constexpr int kBusyCores = 2;

constexpr double kFirstX = 1000;  // with steps of 0.5 every X has four or five digits
constexpr double kStepX = 0.5;
constexpr double kAmplitudeY = 900;
constexpr double kRasterStep = kStepX / 2;  // raster values fall on a grid of quarters

// A peer's Y and the tool's may part by one rounding step of the tool (a tenth), plus what
// single precision loses over a few operations on values below 1000.
constexpr double kRoundingStep = 0.1;
constexpr double kPrecisionSlack = 1e-3;

constexpr char kListFile[] = "List.CSV";
constexpr char kSystemPython[] = "/usr/bin/python3";  // Debian's, where python3-numpy installs

// A generated folder of the scratch drive.
struct folder {
  std::string name;
  int files;
  int pairs;
  int raster_values;
};

// The k-th data file's name and the name the tool gives its output (five bytes less, "B.CSV").
std::string data_name(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "Series%02dA.csv", k);
  return name;
}
std::string output_name(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "Series%02dB.CSV", k);
  return name;
}

// The folder's data files of ascending X (the same X in each, a sine of its own frequency and
// phase in Y), its raster and the list naming the data files. Every number is a multiple of
// 0.25 below 2^16, exact in single precision, so reading it in any precision gives the same
// value. The raster is not sorted: its values come in a fixed pseudo-random order over the
// whole range, so no run can profit from one raster value lying just after the previous one,
// as it could in a sorted raster. About half of them fall on a data point's X, the others a
// quarter of a step away from one.
void make_folder(const bench::scratch& s, const folder& f) {
  char line[64];
  std::string list;
  for (int k = 0; k < f.files; ++k) {
    const double frequency = 0.0123 * (1 + 0.1 * k), phase = 0.7 * k;
    std::string data;
    for (int i = 0; i < f.pairs; ++i) {
      const double y =
          std::round(4 * kAmplitudeY * std::sin(frequency * i + phase)) / 4 + 0.0;  // no -0
      const int n = std::snprintf(line, sizeof line, "%.10g,%.10g\r\n", kFirstX + kStepX * i, y);
      data.append(line, static_cast<size_t>(n));
    }
    s.write(f.name + "/" + data_name(k), data);
    list += data_name(k) + "\r\n";
  }
  std::string raster;
  std::minstd_rand pick(20240611);
  const unsigned grid_points = 2 * static_cast<unsigned>(f.pairs - 1) + 1;  // first X to last
  for (int i = 0; i < f.raster_values; ++i) {
    const double x = kFirstX + kRasterStep * static_cast<double>(pick() % grid_points);
    const int n = std::snprintf(line, sizeof line, "%.10g\r\n", x);
    raster.append(line, static_cast<size_t>(n));
  }
  s.write(f.name + "/Raster.csv", raster);
  s.write(f.name + "/" + kListFile, list);
}

// The whole file; empty when it cannot be read.
std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The start of a file, for a failure message.
std::string head_of(const fs::path& path) {
  const std::string bytes = file_bytes(path);
  return bytes.substr(0, std::min<size_t>(bytes.size(), 400));
}

// Runs `c` with its output and errors in the scratch folder unless it names its own output;
// ends the benchmark when it does not exit with 0.
bench::run_result must_run(const bench::scratch& s, bench::command c) {
  const fs::path out = s.root / "child-out", err = s.root / "child-err";
  if (c.output == "/dev/null") c.output = out.string();
  c.errors = err.string();
  const bench::run_result r = bench::run(c);
  if (!r.started) bench::give_up("cannot start " + c.argv[0]);
  if (!r.succeeded()) {
    const std::string how = WIFEXITED(r.status)
                                ? "status " + std::to_string(WEXITSTATUS(r.status))
                                : "signal " + std::to_string(WTERMSIG(r.status));
    bench::give_up(c.argv[0] + " ended with " + how + "\nstandard error:\n" + head_of(err) +
                   "\nstandard output begins:\n" + head_of(c.output));
  }
  return r;
}

// Ends the benchmark unless `bytes` holds `lines` lines, each ending in `line_end`.
void check_lines(const std::string& bytes, int lines, const std::string& line_end,
                 const std::string& what) {
  const long got = std::count(bytes.begin(), bytes.end(), '\n');
  const long ends = [&] {
    long n = 0;
    for (size_t at = bytes.find(line_end); at != std::string::npos;
         at = bytes.find(line_end, at + line_end.size())) {
      ++n;
    }
    return n;
  }();
  if (got != lines || ends != lines || !bytes.ends_with(line_end)) {
    bench::give_up(what + " holds " + std::to_string(got) + " lines, not " +
                   std::to_string(lines) + " ending in " +
                   (line_end == "\r\n" ? "CR LF" : "LF"));
  }
}

// The two numbers of each line "X<separator>Y" of `bytes`; the separator is one byte.
std::vector<std::pair<double, double>> columns_of(const std::string& bytes) {
  std::vector<std::pair<double, double>> rows;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    char* after = nullptr;
    const double x = std::strtod(line.c_str(), &after);
    const double y = *after == '\0' ? NAN : std::strtod(after + 1, nullptr);
    rows.emplace_back(x, y);
    start = end + 1;
  }
  return rows;
}

// Ends the benchmark unless each line of a peer's output holds the tool's X and a Y that,
// mapped by `as_tool` to the tool's rounding, lies within `slack` of the tool's Y.
void check_agrees(const std::string& tool_output, const std::string& peer_output,
                  const std::function<double(double)>& as_tool, double slack,
                  const std::string& what) {
  const auto tool = columns_of(tool_output), peer = columns_of(peer_output);
  if (tool.size() != peer.size()) bench::give_up(what + ": not as many lines as the tool's");
  for (size_t i = 0; i < tool.size(); ++i) {
    const double y = as_tool(peer[i].second);
    if (peer[i].first != tool[i].first || !(std::fabs(y - tool[i].second) <= slack)) {
      char text[160];
      std::snprintf(text, sizeof text, ": line %zu is %.10g,%.10g where the tool has %.10g,%.10g",
                    i + 1, peer[i].first, peer[i].second, tool[i].first, tool[i].second);
      bench::give_up(what + text);
    }
  }
}

std::string folder_path(const bench::scratch& s, const folder& f) {
  return (s.drive / f.name).string();
}

// One run of the tool on `f`, with --fast or without; *outputs gets its output files, each of
// which must hold one line per raster value.
bench::run_result run_tool(const bench::scratch& s, const folder& f, bool fast,
                           std::vector<std::string>* outputs) {
  const std::string answers = (s.root / "answers").string();
  std::ofstream(answers, std::ios::binary) << "D\n" + f.name + "\nList\n";
  bench::command c{.argv = {XY_PROGRAM, "--batch"}, .input = answers};
  if (fast) c.argv.push_back("--fast");
  for (int k = 0; k < f.files; ++k) fs::remove(s.drive / f.name / output_name(k));
  const bench::run_result r = must_run(s, c);
  outputs->clear();
  for (int k = 0; k < f.files; ++k) {
    outputs->push_back(file_bytes(s.drive / f.name / output_name(k)));
    check_lines(outputs->back(), f.raster_values, "\r\n",
                std::string("xyraster ") + (fast ? "--batch --fast" : "--batch") + "'s " +
                    output_name(k));
  }
  return r;
}

// The line of `text` that starts at `from`, without its end.
std::string line_at(const std::string& text, size_t from) {
  const size_t end = text.find_first_of("\r\n", from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The plain program's run on `f`; its outputs must be the tool's byte for byte.
double run_plain(const bench::scratch& s, const folder& f,
                 const std::vector<std::string>& tool_outputs) {
  const double seconds = must_run(s, {.argv = {XY_PLAIN_RASTER, folder_path(s, f), kListFile}}).cpu;
  for (int k = 0; k < f.files; ++k) {
    const std::string& tool = tool_outputs[static_cast<size_t>(k)];
    const std::string plain = file_bytes(s.drive / f.name / output_name(k));
    if (plain == tool) continue;
    size_t at = 0;
    while (at < plain.size() && at < tool.size() && plain[at] == tool[at]) ++at;
    size_t from = at;  // the start of the line where they part
    while (from > 0 && tool[from - 1] != '\n') --from;
    const long line = std::count(tool.begin(), tool.begin() + from, '\n') + 1;
    bench::give_up("the plain program's " + output_name(k) + " differs from the tool's in line " +
                   std::to_string(line) + ":\n  tool:  " + line_at(tool, from) +
                   "\n  plain: " + line_at(plain, from));
  }
  return seconds;
}

// The numpy script's run on `f`, one process for the whole folder; its outputs must agree
// with the tool's.
double run_numpy(const bench::scratch& s, const folder& f,
                 const std::vector<std::string>& tool_outputs) {
  const bench::command c{
      .argv = {kSystemPython, XY_NUMPY_RASTER, folder_path(s, f), kListFile},
      .environment = bench::environment_with({{"PYTHONDONTWRITEBYTECODE", "1"}},
                                             {"OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"})};
  const double seconds = must_run(s, c).cpu;
  for (int k = 0; k < f.files; ++k) {
    const std::string what = "numpy's " + output_name(k);
    const std::string numpy = file_bytes(s.drive / f.name / output_name(k));
    check_lines(numpy, f.raster_values, "\r\n", what);
    check_agrees(tool_outputs[static_cast<size_t>(k)], numpy, [](double y) { return y; },
                 kRoundingStep + kPrecisionSlack, what);
  }
  return seconds;
}

// A fresh folder for one run of gmt, with the settings it reads and writes inside, and the
// environment that points it there.
struct gmt_home {
  fs::path root;
  std::vector<std::string> environment;
};

gmt_home fresh_gmt_home(const bench::scratch& s, const std::string& label) {
  gmt_home g{s.root / ("gmt-" + label), {}};
  fs::remove_all(g.root);
  for (const char* sub : {"home", "user", "tmp"}) fs::create_directories(g.root / sub);
  g.environment = bench::environment_with({{"HOME", (g.root / "home").string()},
                                           {"GMT_USERDIR", (g.root / "user").string()},
                                           {"GMT_TMPDIR", (g.root / "tmp").string()},
                                           {"GMT_SESSION_NAME", label}});
  return g;
}

// gmt sample1d on every data file of `f`: run directly for a single file, otherwise by one
// shell that runs it once per file. Each file's output must agree with the tool's.
double run_gmt(const bench::scratch& s, const std::string& gmt, const folder& f,
               const std::vector<std::string>& tool_outputs, const std::string& label) {
  const gmt_home g = fresh_gmt_home(s, label);
  const std::string raster = "-T" + folder_path(s, f) + "/Raster.csv";
  const auto output_of = [&](int k) { return g.root / (data_name(k) + ".txt"); };
  bench::command c{.directory = g.root.string(), .environment = g.environment};
  if (f.files == 1) {
    c.argv = {gmt, "sample1d", folder_path(s, f) + "/" + data_name(0), raster, "-Fl"};
    c.output = output_of(0).string();
  } else {
    std::string names;
    for (int k = 0; k < f.files; ++k) names += " " + data_name(k);
    c.argv = {"/bin/sh", "-c",
              "for f in" + names + "; do \"$1\" sample1d \"$2/$f\" \"$3\" -Fl > \"$f.txt\" || "
              "exit 1; done",
              "sh", gmt, folder_path(s, f), raster};
  }
  const double seconds = must_run(s, c).cpu;
  for (int k = 0; k < f.files; ++k) {
    const std::string what = "gmt sample1d's output for " + data_name(k);
    const std::string lines = file_bytes(output_of(k));
    check_lines(lines, f.raster_values, "\n", what);
    // gmt's Y is the interpolation itself; the tool's is its magnitude rounded, negated.
    check_agrees(tool_outputs[static_cast<size_t>(k)], lines,
                 [](double y) { return -std::fabs(y); },
                 kRoundingStep / 2 + kPrecisionSlack, what);
  }
  return seconds;
}

// The path of `program` in a folder of PATH; empty when none has it.
std::string on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

bool numpy_installed() {
  return bench::run({.argv = {kSystemPython, "-c", "import numpy"},
                     .environment = bench::environment_with({}, {"OPENBLAS_CORETYPE",
                                                                 "OPENBLAS_L2_SIZE"})})
      .succeeded();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A peer's median or its last time, or none when it is not installed.
std::optional<double> median_if(bool installed, const std::vector<double>& v) {
  return installed ? std::optional<double>(median(v)) : std::nullopt;
}
std::optional<double> last_if(bool installed, const std::vector<double>& v) {
  return installed ? std::optional<double>(v.back()) : std::nullopt;
}

// "NAME <seconds> s", or "NAME missing".
std::string peer_text(const std::string& name, std::optional<double> seconds) {
  char text[64];
  if (seconds) std::snprintf(text, sizeof text, "%.3f s", *seconds);
  return name + " " + (seconds ? text : "missing");
}

// "ratio to the best peer <r>", or "no peer to compare with" when none is installed.
std::string best_peer_ratio(double tool, std::optional<double> a, std::optional<double> b) {
  std::optional<double> best;
  for (const std::optional<double> peer : {a, b}) {
    if (peer && (!best || *peer < *best)) best = peer;
  }
  if (!best) return "no peer to compare with";
  char text[64];
  std::snprintf(text, sizeof text, "ratio to the best peer %.2f", tool / *best);
  return text;
}

}  // namespace

int main() {
  unsetenv("DISPLAY");  // the runs must not reach a desktop
  bench::scratch s;
  fs::current_path(s.root);  // whatever a child writes where it stands stays in scratch
  const folder scale{"scale", 1, kScalePairs, kScaleRasterValues};
  const folder many{"folder", kFolderFiles, kFolderPairs, kFolderRasterValues};
  const folder speedup{"speedup", 1, kSpeedupPairs, kSpeedupRasterValues};
  make_folder(s, scale);
  make_folder(s, many);
  make_folder(s, speedup);
  const std::string gmt = on_path("gmt");
  const bool has_gmt = !gmt.empty(), has_numpy = numpy_installed();

  std::vector<double> tool_times, gmt_times, numpy_times, plain_times, busy_ratios;
  std::vector<std::string> outputs;
  for (int round = 1; round <= kRounds; ++round) {
    tool_times.push_back(run_tool(s, scale, true, &outputs).cpu);
    if (has_gmt) {
      gmt_times.push_back(run_gmt(s, gmt, scale, outputs, "scale-" + std::to_string(round)));
    }
    if (has_numpy) numpy_times.push_back(run_numpy(s, scale, outputs));
    plain_times.push_back(run_plain(s, scale, outputs));
    std::printf("scale round %d: --fast %.3f s, %s, %s, plain C++ %.3f s\n", round,
                tool_times.back(), peer_text("gmt", last_if(has_gmt, gmt_times)).c_str(),
                peer_text("numpy", last_if(has_numpy, numpy_times)).c_str(), plain_times.back());
    std::fflush(stdout);
  }
  {
    const bench::busy_cores busy(kBusyCores);
    if (busy.running() != kBusyCores) bench::give_up("cannot start the busy processes");
    for (int round = 1; round <= kRounds; ++round) {
      const bench::run_result r = run_tool(s, scale, true, &outputs);
      busy_ratios.push_back(r.wall / r.cpu);
      std::printf("busy round %d: --fast %.3f s wall, %.3f s CPU\n", round, r.wall, r.cpu);
      std::fflush(stdout);
    }
  }
  const double t = median(tool_times), p = median(plain_times);
  const std::optional<double> g = median_if(has_gmt, gmt_times),
                              n = median_if(has_numpy, numpy_times);
  std::printf("scale: --fast %.3f s CPU, %d pairs x %d raster values; %s, %s, plain C++ %.3f s; "
              "%s, to plain C++ %.2f; wall on a busy machine %.2f x its CPU\n",
              t, scale.pairs, scale.raster_values, peer_text("gmt sample1d", g).c_str(),
              peer_text("numpy", n).c_str(), p, best_peer_ratio(t, g, n).c_str(), t / p,
              median(busy_ratios));
  std::fflush(stdout);

  std::vector<double> folder_tool, folder_numpy, folder_gmt, folder_plain;
  for (int round = 1; round <= kRounds; ++round) {
    folder_tool.push_back(run_tool(s, many, true, &outputs).cpu);
    if (has_numpy) folder_numpy.push_back(run_numpy(s, many, outputs));
    if (has_gmt) {
      folder_gmt.push_back(run_gmt(s, gmt, many, outputs, "folder-" + std::to_string(round)));
    }
    folder_plain.push_back(run_plain(s, many, outputs));
    std::printf("folder round %d: --fast %.3f s, %s, %s, plain C++ %.3f s\n", round,
                folder_tool.back(), peer_text("numpy", last_if(has_numpy, folder_numpy)).c_str(),
                peer_text("gmt", last_if(has_gmt, folder_gmt)).c_str(), folder_plain.back());
    std::fflush(stdout);
  }
  const double ft = median(folder_tool), fp = median(folder_plain);
  const std::optional<double> fn = median_if(has_numpy, folder_numpy),
                              fg = median_if(has_gmt, folder_gmt);
  std::printf("scale-folder: --fast %.3f s CPU, %d files x %d pairs x %d raster values; %s, %s, "
              "plain C++ %.3f s; %s, to plain C++ %.2f\n",
              ft, many.files, many.pairs, many.raster_values, peer_text("numpy", fn).c_str(),
              peer_text("gmt", fg).c_str(), fp, best_peer_ratio(ft, fn, fg).c_str(), ft / fp);
  std::fflush(stdout);

  std::vector<std::string> default_outputs, fast_outputs;
  const double t1 = run_tool(s, speedup, false, &default_outputs).cpu;
  const double t2 = run_tool(s, speedup, true, &fast_outputs).cpu;
  if (fast_outputs != default_outputs) bench::give_up("--fast changed the output file's bytes");
  run_plain(s, speedup, default_outputs);
  const double speed_up = t1 / t2;
  std::printf("scale-speedup: %d pairs x %d raster values: default %.3f s, --fast %.3f s, "
              "speed-up %.*fx\n",
              speedup.pairs, speedup.raster_values, t1, t2, speed_up >= 10 ? 0 : 1, speed_up);
  return has_gmt && has_numpy ? 0 : 1;
}
