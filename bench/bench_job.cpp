// The whole tool on a generated folder, against a replay of its file reads alone.
//
// The tool runs headless (answers typed at key_down_event) over N data files, R raster values
// and a list, through a backend that forwards every call to the real one. An uncounted run
// records the file calls; the timed runs only count them. T is the time from opening the list
// to the final close of every file. The replay repeats the same one-byte reads, put-back
// seeks and size queries with bare system calls on descriptors opened beforehand (a reopen of
// a file becomes a seek to its start); opening, writing the output lines and the screen echo
// are the tool's own and count in T only.
//
// Output, last lines:
// "<label>: <T> s for <R> raster values over <N> data files of <B> bytes, bare reads <F> s,
//  ratio <T/F>", the label "job" unless the first argument gives another ("job-wine").
// On Windows the replay's calls are ReadFile, SetFilePointer and GetFileSize on handles.
// On Linux a second line, "job-batch: ...", times the same run made by the real batch
// front end in a process of its own each round (this program again, as "--batch-child"):
// its answers on standard input, its rows to a file; T is taken the same way, and the floor
// is the same replay.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "batch/batch.h"
#include "runtime/base/process_exit.h"
#include "runtime/frame/startup.h"
#include "tool/main_routine.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/tool_bench.h"
#include "platform/forwarding_backend.h"
#include "platform/platform.h"
#include "runtime/front_end.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int kDataFiles = 4;
constexpr int kPairs = 100;        // per data file
constexpr int kRasterValues = 250;
constexpr int kRounds = 5;
constexpr size_t kStepsReserved = 1 << 20;  // more than a run records

enum class io_kind { open, read, seek, size };
struct io_step {
  io_kind kind;
  platform::file_handle handle;
  int64_t value;      // bytes to read, or the position to seek to
  std::string name;   // open: the Windows-style name
};

// Forwards to the real backend and records the file calls with their handles.
class recorder final : public platform::forwarding_backend {
 public:
  explicit recorder(platform::services& real) : forwarding_backend(real) {}

  std::vector<io_step> steps;
  bool recording = true;  // off: the calls are only counted, so timing excludes the recording
  long calls = 0;         // file calls made in the run, recorded or not
  clock_type::time_point first_open{};
  clock_type::time_point last_call{};

  platform::file_handle create_file(const char* name, uint32_t access, uint32_t share,
                                    uint32_t disposition) override {
    const platform::file_handle h = real_.create_file(name, access, share, disposition);
    if (calls == 0) first_open = clock_type::now();
    if (h != platform::kInvalidHandle) add({io_kind::open, h, 0, name});
    return note(h);
  }
  bool read_file(platform::file_handle h, void* b, uint32_t n, uint32_t* done) override {
    add({io_kind::read, h, n, {}});
    return real_.read_file(h, b, n, done);
  }
  bool set_file_pointer(platform::file_handle h, int64_t position) override {
    add({io_kind::seek, h, position, {}});
    return real_.set_file_pointer(h, position);
  }
  bool get_file_size(platform::file_handle h, uint64_t* size) override {
    add({io_kind::size, h, 0, {}});
    return real_.get_file_size(h, size);
  }
  bool close_handle(platform::file_handle h) override { return note(real_.close_handle(h)); }

 private:
  void add(io_step step) {
    ++calls;
    if (recording) steps.push_back(std::move(step));
  }
  // The time of the last open or close: the run's last file call is the final close of all.
  template <typename T>
  T note(T result) {
    last_call = clock_type::now();
    return result;
  }
};

// The generated folder: kDataFiles data files of kPairs ascending pairs, a raster inside
// their range, the list naming them. Returns the size of one data file.
size_t make_folder(const bench::scratch& s) {
  std::string list;
  size_t data_bytes = 0;
  for (int f = 0; f < kDataFiles; ++f) {
    std::string data;
    char line[64];
    for (int i = 0; i < kPairs; ++i) {
      const int n = std::snprintf(line, sizeof line, "%g,%g\r\n", 0.5 * i,
                                  std::round(1000.0 * std::sin(0.07 * i + f)) / 100.0);
      data.append(line, static_cast<size_t>(n));
    }
    // "Series0A.csv" writes "Series0B.CSV": one output file for each data file.
    const std::string name = "Series" + std::to_string(f) + "A.csv";
    s.write("job/" + name, data);
    list += name + "\r\n";
    data_bytes = data.size();
  }
  std::string raster;
  for (int i = 0; i < kRasterValues; ++i) {
    raster += std::to_string(0.5 * (kPairs - 1) * i / kRasterValues) + "\r\n";
  }
  s.write("job/List.CSV", list);
  s.write("job/Raster.csv", raster);
  return data_bytes;
}

// A box means the run went wrong: the benchmark ends, saying what the box said.
int box_ends_the_benchmark(const char* text, const char*, uint32_t, bool) {
  bench::give_up(std::string("the run reported: ") + text);
}

// The answers that lead the tool to the generated folder.
std::string scratch_answers;

// One run of the tool and its time. With `record` its file calls become `steps`; otherwise
// they are only counted and must be as many as the recorded run made.
double run_tool(std::vector<io_step>* steps, bool record) {
  // Never destroyed: the parked program thread of a run may still be sleeping through it.
  static recorder* rec = new recorder(platform::native_services());
  rec->steps.clear();
  if (record) rec->steps.reserve(kStepsReserved);
  rec->recording = record;
  rec->calls = 0;
  platform::set_os(rec);
  static const rt::front_end kNoBoxes{.message_box = box_ends_the_benchmark};
  rt::install_front_end(kNoBoxes);
  bench::fresh_tool_runtime();
  bench::start_main_routine();
  bench::type_keys(scratch_answers + "List\r");
  bench::wait_or_die(bench::closing_prompt_shown, "the closing prompt");
  const double seconds = std::chrono::duration<double>(rec->last_call - rec->first_open).count();
  if (record) {
    *steps = rec->steps;
  } else if (rec->calls != static_cast<long>(steps->size())) {
    bench::give_up("a run made " + std::to_string(rec->calls) + " file calls, the recorded run " +
                   std::to_string(steps->size()));
  }
  bench::end_at_prompt();
  return seconds;
}

// The bare calls of the replay, on a descriptor (a handle on Windows) opened beforehand.
#ifdef _WIN32
using bare_file = HANDLE;
const bare_file kNoFile = INVALID_HANDLE_VALUE;
bare_file open_bare(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
int64_t read_bare(bare_file f, unsigned char* buffer, int64_t count) {
  DWORD got = 0;
  return ReadFile(f, buffer, static_cast<DWORD>(count), &got, nullptr) ? got : -1;
}
void seek_bare(bare_file f, int64_t position) {
  LONG high = static_cast<LONG>(position >> 32);
  SetFilePointer(f, static_cast<LONG>(position & 0xFFFFFFFF), &high, FILE_BEGIN);
}
int64_t size_bare(bare_file f) {
  DWORD high = 0;
  return (static_cast<int64_t>(high) << 32) | GetFileSize(f, &high);
}
void close_bare(bare_file f) { CloseHandle(f); }
#else
using bare_file = int;
const bare_file kNoFile = -1;
bare_file open_bare(const std::string& path) { return open(path.c_str(), O_RDONLY); }
int64_t read_bare(bare_file f, unsigned char* buffer, int64_t count) {
  return read(f, buffer, static_cast<size_t>(count));
}
void seek_bare(bare_file f, int64_t position) { lseek(f, position, SEEK_SET); }
int64_t size_bare(bare_file f) {
  struct stat info;
  return fstat(f, &info) == 0 ? info.st_size : 0;
}
void close_bare(bare_file f) { close(f); }
#endif

// The reads, seeks and size queries of `steps` on files opened beforehand; each step's file
// is looked up before the clock starts, so only the system calls are timed.
double replay(const bench::scratch& s, const std::vector<io_step>& steps, int64_t* sink) {
  struct bare_step {
    io_kind kind;
    bare_file file;
    int64_t value;
  };
  std::map<std::string, bare_file> files;
  std::map<platform::file_handle, bare_file> by_handle;
  std::vector<bare_step> bare;
  bare.reserve(steps.size());
  for (const io_step& st : steps) {
    if (st.kind == io_kind::open) {
      if (!files.count(st.name)) {
        files[st.name] = open_bare(s.real_path(st.name));
        if (files[st.name] == kNoFile) bench::give_up("cannot open " + s.real_path(st.name));
      }
      by_handle[st.handle] = files[st.name];
    }
    bare.push_back({st.kind, by_handle.at(st.handle), st.value});
  }
  unsigned char buffer[16];
  const auto start = clock_type::now();
  for (const bare_step& st : bare) {
    switch (st.kind) {
      case io_kind::open:
        seek_bare(st.file, 0);
        break;
      case io_kind::read: {
        const int64_t n = read_bare(st.file, buffer, st.value);
        *sink += n > 0 ? buffer[0] : 0;
        break;
      }
      case io_kind::seek:
        seek_bare(st.file, st.value);
        break;
      case io_kind::size:
        *sink += size_bare(st.file);
        break;
    }
  }
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  for (auto& [name, file] : files) close_bare(file);
  return seconds;
}

#ifndef _WIN32
// ---- The batch front end's runs, each in a child process.

recorder* g_child_recorder = nullptr;
rt::front_end g_child_front_end;  // batch's, with child_stop for its stop
bool (*g_batch_stop)() = nullptr;
const char* g_child_report = nullptr;

// The batch front end's stop, then the run's time and file calls written to the report.
bool child_stop() {
  const bool stopped = g_batch_stop();
  const recorder& rec = *g_child_recorder;
  std::ofstream(g_child_report)
      << std::chrono::duration<double>(rec.last_call - rec.first_open).count() << ' '
      << rec.calls << '\n';
  return stopped;
}

// The child: the tool through the batch front end, its file calls counted.
int batch_child(int argc, char** argv) {
  g_child_report = argv[2];
  g_child_recorder = new recorder(platform::native_services());
  g_child_recorder->recording = false;
  platform::set_os(g_child_recorder);
  batch::batch_front_end_install(STDIN_FILENO, stdout, stderr);
  g_child_front_end = rt::current_front_end();
  g_batch_stop = g_child_front_end.stop;
  g_child_front_end.stop = child_stop;
  rt::install_front_end(g_child_front_end);
  rt::program_entry = rt::main_routine;
  return rt::process_entry(argc, argv);
}

// One batch run in a child process: `answers` on its standard input, its rows to a file.
// Its time; it must make as many file calls as the recorded run.
double run_batch(const bench::scratch& s, const std::string& answers, size_t calls) {
  const std::string in = (s.root / "batch-in").string();
  const std::string out = (s.root / "batch-out").string();
  const std::string report = (s.root / "batch-report").string();
  std::ofstream(in, std::ios::binary) << answers;
  std::filesystem::remove(report);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string self = "/proc/self/exe", flag = "--batch-child";
  char* argv[] = {self.data(), flag.data(), const_cast<char*>(report.c_str()), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) bench::give_up("cannot start the batch run");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    bench::give_up("the batch run ended with status " + std::to_string(WEXITSTATUS(status)));
  }
  double seconds = 0;
  long made = 0;
  if (!(std::ifstream(report) >> seconds >> made)) bench::give_up("the batch run left no report");
  if (made != static_cast<long>(calls)) {
    bench::give_up("a batch run made " + std::to_string(made) + " file calls, the recorded run " +
                   std::to_string(calls));
  }
  return seconds;
}
#endif

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  if (argc == 3 && std::string(argv[1]) == "--batch-child") return batch_child(argc, argv);
#endif
  const char* label = argc > 1 ? argv[1] : "job";
  bench::scratch s;
  scratch_answers = s.answers("job");
  const size_t data_bytes = make_folder(s);
  std::vector<double> tool, bare, ratio;
  std::vector<io_step> steps;
  int64_t sink = 0;
  // Two rounds that are not counted: the first warms the page cache and leaves the output
  // files behind, as every later run finds them; the second records the file calls.
  run_tool(&steps, true);
  run_tool(&steps, true);
  replay(s, steps, &sink);
  for (int round = 0; round < kRounds; ++round) {
    tool.push_back(run_tool(&steps, false));
    bare.push_back(replay(s, steps, &sink));
    ratio.push_back(tool.back() / bare.back());
  }
  long reads = std::count_if(steps.begin(), steps.end(),
                             [](const io_step& st) { return st.kind == io_kind::read; });
  long sizes = std::count_if(steps.begin(), steps.end(),
                             [](const io_step& st) { return st.kind == io_kind::size; });
  std::printf("one-byte reads %ld, size queries %ld, output lines %d (checksum %lld)\n", reads,
              sizes, kRasterValues * kDataFiles, static_cast<long long>(sink));
  std::printf("%s: %.3f s for %d raster values over %d data files of %zu bytes, bare reads "
              "%.3f s, ratio %.2f\n",
              label, median(tool), kRasterValues, kDataFiles, data_bytes, median(bare), median(ratio));
  std::fflush(stdout);
#ifndef _WIN32
  std::vector<double> batch_tool, batch_bare, batch_ratio;
  for (int round = 0; round < kRounds; ++round) {
    batch_tool.push_back(run_batch(s, scratch_answers + "List\r", steps.size()));
    batch_bare.push_back(replay(s, steps, &sink));
    batch_ratio.push_back(batch_tool.back() / batch_bare.back());
  }
  std::printf("job-batch: %.3f s for %d raster values over %d data files of %zu bytes, bare "
              "reads %.3f s, ratio %.2f\n",
              median(batch_tool), kRasterValues, kDataFiles, data_bytes, median(batch_bare),
              median(batch_ratio));
#endif
  return 0;
}
