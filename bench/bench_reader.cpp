// Reading a data file field by field through the runtime, against the same one-byte reads and
// put-back seeks made with bare system calls. The runtime's side includes everything the
// tool's loop costs (file_eof asking for the file size at every call, the error checks, the
// number conversion); the bare side only moves the bytes.
//
// Output, last line: "reader: <T1> s runtime, <T2> s bare reads, overhead ratio <R>".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/scripted_backend.h"
#include "runtime/base/errors.h"
#include "runtime/files/file_ops.h"
#include "runtime/files/file_table.h"
#include "runtime/numbers/conversion.h"
#include "runtime/strings/strings.h"

namespace {

constexpr int kLines = 10000;
constexpr int kRounds = 61;  // each side is timed this often

// One platform call of the runtime pass that the bare replay repeats.
enum class io_kind { read, seek, size };
struct io_step {
  io_kind kind;
  int64_t value;  // bytes to read, or the position to seek to
};

std::string make_data_file() {
  char pattern[] = "/tmp/bench_reader-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) std::abort();
  std::string text;
  char line[64];
  for (int i = 0; i < kLines; ++i) {
    double x = 0.5 + 0.25 * i;
    double y = std::round(100.0 * 12.0 * std::sin(i * 0.01)) / 100.0 - 3.25;
    int n = std::snprintf(line, sizeof line, "%g,%g\r\n", x, y);
    text.append(line, static_cast<size_t>(n));
  }
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  close(fd);
  return pattern;
}

// Reads every X,Y pair the way the tool does; returns the number of values read.
long read_with_runtime(const std::string& path, double* checksum) {
  rt::error_state_reset();
  rt::rt_string name{};
  name.data = reinterpret_cast<uint8_t*>(const_cast<char*>(path.data()));
  name.len = static_cast<int32_t>(path.size());
  name.read_only = 1;
  rt::file_open(&name, rt::kOpenModeInput, 0, 0, 2, 0, false);
  long values = 0;
  double sum = 0;
  while (rt::file_eof(2) == 0 && !rt::error_pending()) {
    sum += static_cast<float>(rt::file_input_number(2, rt::kTypeSingle));
    sum += static_cast<float>(rt::file_input_number(2, rt::kTypeSingle));
    values += 2;
  }
  if (rt::error_pending()) {
    std::fprintf(stderr, "runtime pass raised error %u\n", rt::error_state.error_number);
    std::exit(1);
  }
  rt::file_close(2, true);
  *checksum = sum;
  return values;
}

// The reads and seeks of one runtime pass, from the scripted backend's record. The opening
// first-byte check is part of file_open and is replayed too.
std::vector<io_step> record_steps(const std::string& path) {
  platform::scripted_backend recorder(platform::native_services());
  platform::services* previous = platform::set_os(&recorder);
  double ignored = 0;
  read_with_runtime(path, &ignored);
  platform::set_os(previous);
  std::vector<io_step> steps;
  for (const auto& c : recorder.calls()) {
    if (c.kind == platform::call::read_file) steps.push_back({io_kind::read, std::stoll(c.detail)});
    if (c.kind == platform::call::set_file_pointer) {
      steps.push_back({io_kind::seek, std::stoll(c.detail)});
    }
    if (c.kind == platform::call::get_file_size) steps.push_back({io_kind::size, 0});
  }
  return steps;
}

// Replays the steps with bare system calls; `with_sizes` includes the size queries.
int64_t replay_bare(const std::string& path, const std::vector<io_step>& steps, bool with_sizes) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  int64_t total = 0;
  unsigned char buffer[16];
  struct stat st;
  for (const io_step& s : steps) {
    switch (s.kind) {
      case io_kind::read: {
        ssize_t n = read(fd, buffer, static_cast<size_t>(s.value));
        total += n > 0 ? buffer[0] : 0;
        break;
      }
      case io_kind::seek:
        lseek(fd, s.value, SEEK_SET);
        break;
      case io_kind::size:
        if (with_sizes && fstat(fd, &st) == 0) total += st.st_size;
        break;
    }
  }
  close(fd);
  return total;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double seconds_of(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  rt::string_storage_init();
  const std::string path = make_data_file();

  const std::vector<io_step> steps = record_steps(path);
  auto count_of = [&](io_kind kind) {
    return std::count_if(steps.begin(), steps.end(), [&](const io_step& s) { return s.kind == kind; });
  };
  for (const io_step& s : steps) {
    if (s.kind == io_kind::read && s.value != 1) {
      std::fprintf(stderr, "unexpected read of %lld bytes\n", static_cast<long long>(s.value));
      return 1;
    }
  }

  double checksum = 0;
  long values = 0;
  volatile int64_t sink = 0;
  // The sides take turns, so that each runtime round has bare rounds measured right beside it
  // under the same conditions; the medians over all rounds are reported, and the ratio is the
  // median of the per-round ratios, which a burst of load elsewhere on the machine hardly moves.
  std::vector<double> runtime, bare, reads_only, ratio, ratio_reads_only;
  for (int round = 0; round < kRounds; ++round) {
    runtime.push_back(seconds_of([&] { values = read_with_runtime(path, &checksum); }));
    bare.push_back(seconds_of([&] { sink = sink + replay_bare(path, steps, true); }));
    reads_only.push_back(seconds_of([&] { sink = sink + replay_bare(path, steps, false); }));
    ratio.push_back(runtime.back() / bare.back());
    ratio_reads_only.push_back(runtime.back() / reads_only.back());
  }
  unlink(path.c_str());

  std::printf("lines %d, values %ld (checksum %.2f), one-byte reads %ld, seeks %ld, size queries %ld\n",
              kLines, values, checksum, static_cast<long>(count_of(io_kind::read)),
              static_cast<long>(count_of(io_kind::seek)), static_cast<long>(count_of(io_kind::size)));
  std::printf("reads and seeks alone: %.4f s, ratio %.2f\n", median(reads_only),
              median(ratio_reads_only));
  // The floor: every system call the design makes, i.e. the reads, the put-back seeks and the
  // size query behind each end-of-file test.
  std::printf("reader: %.4f s runtime, %.4f s bare reads, overhead ratio %.2f\n", median(runtime),
              median(bare), median(ratio));
  return values == 2L * kLines ? 0 : 1;
}
