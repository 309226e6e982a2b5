// The scale benchmark's plain program: what the tool computes, written as a short C++
// program would: every input file read once, the pairs parsed into arrays, a binary search
// for each raster value, and each output file written in one go.
//
// Usage: xy_plain_raster FOLDER LIST. For each data file named in FOLDER/LIST and each X of
// FOLDER/Raster.csv it writes the line "X,Y" CR LF that the tool writes, to the output file
// the tool names: the data file's name less its last five bytes, then "B.CSV".
// The arithmetic is the tool's, operation for operation in single precision (built without
// floating-point contraction). Numbers are parsed in double and narrowed to single: the
// benchmark's files hold values that single precision represents exactly, so this agrees
// with the tool's reading. Their text is written for zero and for magnitudes from 0.1 up to
// below 10^7, the range where the tool's form is "%.7g" without a zero before the point; a
// value outside it ends the program with a message rather than a text that might differ.
// Exit status 0, or 1 with a message on standard error.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kDroppedNameBytes = 5;
constexpr double kSmallestText = 0.1;
constexpr double kLargestText = 1e7;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "xy_plain_raster: %s\n", what.c_str());
  std::exit(1);
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of `bytes` without their line ends, spaces around them trimmed; empty lines
// are left out.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const size_t first = bytes.find_first_not_of(" \r", start);
    if (first < end) {
      const size_t last = bytes.find_last_not_of(" \r", end - 1);
      lines.push_back(bytes.substr(first, last + 1 - first));
    }
    start = end + 1;
  }
  return lines;
}

float parsed(const char* text, char** end) { return static_cast<float>(std::strtod(text, end)); }

// The tool's text of a single: "0" for zero, otherwise seven significant digits at most,
// without trailing zeros and without a zero before the point (".25", "-.5").
std::string number_text(float value) {
  if (value == 0) return "0";
  const double wide = value;
  if (!(std::fabs(wide) >= kSmallestText && std::fabs(wide) < kLargestText)) {
    fail("no text for " + std::to_string(wide) + ": outside the range this program writes");
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", wide);
  std::string s = text;
  const size_t zero = s[0] == '-' ? 1 : 0;
  if (s.compare(zero, 2, "0.") == 0) s.erase(zero, 1);
  return s;
}

// Y on the line through (x1, y1) and (x2, y2) at x: each step rounded to single.
float interpolated(float x, float x1, float y1, float x2, float y2) {
  const float span_x = x2 - x1;
  const float offset_x = x - x1;
  const float span_y = y2 - y1;
  const float quotient = span_y / span_x;
  const float product = offset_x * quotient;
  return product + y1;
}

// The magnitude of y rounded half up to tenths, negated: ten times the magnitude in double,
// plus one half, floored, kept to its low 32 bits; then -(tenths / 10) narrowed to single.
// A non-finite y gives 0.
float rounded_negated(float y) {
  const float magnitude = std::fabs(y);
  int32_t tenths = 0;
  if (std::isfinite(magnitude)) {
    const double scaled = std::floor(0.5 + static_cast<double>(magnitude) * 10.0);
    tenths = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(scaled)));
  }
  return static_cast<float>(-(static_cast<double>(tenths) / 10.0));
}

struct series {
  std::vector<float> x;
  std::vector<float> y;
};

series read_series(const std::string& path) {
  series s;
  for (const std::string& line : lines_of(read_whole(path))) {
    char* end = nullptr;
    s.x.push_back(parsed(line.c_str(), &end));
    if (*end != ',') fail(path + ": no comma in \"" + line + "\"");
    s.y.push_back(parsed(end + 1, &end));
  }
  if (s.x.size() < 2) fail(path + " holds fewer than two pairs");
  return s;
}

// The output lines of one data file: for each X, the first pair k >= 1 whose X is not below
// it closes the interval; past the last pair, the last interval is extended.
std::string output_of(const series& s, const std::vector<float>& raster) {
  std::string out;
  for (const float x : raster) {
    if (x < s.x[0]) fail("raster value " + number_text(x) + " below the data");
    const size_t last = s.x.size() - 1;
    const size_t k = std::min<size_t>(
        last, static_cast<size_t>(std::lower_bound(s.x.begin() + 1, s.x.end(), x) - s.x.begin()));
    const float y = interpolated(x, s.x[k - 1], s.y[k - 1], s.x[k], s.y[k]);
    out += number_text(x) + "," + number_text(rounded_negated(y)) + "\r\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: xy_plain_raster FOLDER LIST");
  const std::string folder = std::string(argv[1]) + "/";
  const std::vector<std::string> data_names = lines_of(read_whole(folder + argv[2]));
  std::vector<float> raster;
  for (const std::string& line : lines_of(read_whole(folder + "Raster.csv"))) {
    raster.push_back(parsed(line.c_str(), nullptr));
  }
  for (const std::string& name : data_names) {
    if (name.size() < kDroppedNameBytes) fail("data file name too short: " + name);
    const std::string out = output_of(read_series(folder + name), raster);
    const std::string output_path =
        folder + name.substr(0, name.size() - kDroppedNameBytes) + "B.CSV";
    std::ofstream file(output_path, std::ios::binary);
    if (!(file << out)) fail("cannot write " + output_path);
  }
  return 0;
}
