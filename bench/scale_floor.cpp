// The floor of the scale benchmark: a bare program that makes only the system calls the tool
// cannot avoid however it searches, and computes nothing.
//
// Usage: xy_scale_floor FOLDER LIST. It reads the list FOLDER/LIST, the raster
// FOLDER/Raster.csv and each data file named in the list once, in big blocks. Then, for each
// data file and each raster line: the data file opened, its first byte read, a seek back to
// its start and a close (the tool looks at the data file again for every raster value, so a
// file changed meanwhile is seen); two writes to the output file, the line's text and its
// CR LF (the tool writes the text and the line end apart); and one sched_yield (the key
// check's zero-length sleep). The output file is named as the tool names it; its lines hold
// the raster's text only, since the bytes matter little here, the calls do.
// Exit status 0, or 1 with a message on standard error when a file cannot be read or written.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = 1 << 16;
constexpr size_t kDroppedNameBytes = 5;  // "SiteA.csv" writes "Site" + "B.CSV"

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "xy_scale_floor: %s\n", what.c_str());
  std::exit(1);
}

// The whole file, read in blocks of kBlock bytes.
std::string read_whole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) fail("cannot open " + path);
  std::string bytes;
  char block[kBlock];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0) fail("cannot read " + path);
    if (got == 0) break;
    bytes.append(block, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

// The lines of `bytes` without their CR LF; empty lines are left out.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void write_all(int fd, const char* bytes, size_t count) {
  if (write(fd, bytes, count) != static_cast<ssize_t>(count)) fail("cannot write an output line");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: xy_scale_floor FOLDER LIST");
  const std::string folder = std::string(argv[1]) + "/";
  const std::vector<std::string> data_names = lines_of(read_whole(folder + argv[2]));
  const std::vector<std::string> raster = lines_of(read_whole(folder + "Raster.csv"));
  for (const std::string& name : data_names) {
    if (name.size() < kDroppedNameBytes) fail("data file name too short: " + name);
    const std::string data_path = folder + name;
    if (read_whole(data_path).empty()) fail(data_path + " is empty");
    const std::string output_path =
        folder + name.substr(0, name.size() - kDroppedNameBytes) + "B.CSV";
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) fail("cannot create " + output_path);
    for (const std::string& line : raster) {
      const int data = open(data_path.c_str(), O_RDONLY);
      char first = 0;
      if (data < 0 || read(data, &first, 1) != 1) fail("cannot read " + data_path);
      lseek(data, 0, SEEK_SET);
      close(data);
      write_all(out, line.data(), line.size());
      write_all(out, "\r\n", 2);
      sched_yield();
    }
    close(out);
  }
  return 0;
}
