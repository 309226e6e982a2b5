// xy_changing_data: the tool as `xyraster --batch [--fast]` runs it, while another program
// changes a data file between two raster values: right before the tool opens the file for the
// Nth time, the file is rewritten with the bytes of a replacement file, or deleted.
//
//   xy_changing_data [--fast] <data file's real path> <N> <replacement file | "delete">
//
// The tool's file calls go to the machine's own backend; the change is made by this program
// between them, as a program beside the tool would make it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "batch/batch.h"
#include "platform/forwarding_backend.h"
#include "runtime/frame/startup.h"
#include "tool/main_routine.h"

namespace {

class changing_backend final : public platform::forwarding_backend {
 public:
  changing_backend(std::filesystem::path data, long at_open, std::string replacement)
      : data_(std::move(data)), at_open_(at_open), replacement_(std::move(replacement)) {}

  platform::file_handle create_file(const char* name, uint32_t access, uint32_t share,
                                    uint32_t disposition) override {
    if (names_data_file(name) && ++opens_ == at_open_) change();
    return real_.create_file(name, access, share, disposition);
  }

 private:
  // The tool names the file "<drive>:\<folder>\<name>": its last part is the file's name.
  bool names_data_file(const char* name) const {
    const char* last = std::strrchr(name, '\\');
    return data_.filename() == (last ? last + 1 : name);
  }

  void change() const {
    if (replacement_ == "delete") {
      std::filesystem::remove(data_);
      return;
    }
    std::ifstream in(replacement_, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Rewritten in place, as an editor that keeps the file would: same file, new bytes.
    std::ofstream(data_, std::ios::binary | std::ios::in | std::ios::out) << bytes;
  }

  std::filesystem::path data_;
  long at_open_;
  std::string replacement_;
  long opens_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool fast = argc > 1 && std::strcmp(argv[1], "--fast") == 0;
  const int first = fast ? 2 : 1;
  if (argc != first + 3) {
    std::fprintf(stderr,
                 "usage: xy_changing_data [--fast] <data file> <open number> "
                 "<replacement file | delete>\n");
    return 64;
  }
  // The run's backend; never destroyed, since parked threads may use it during the exit.
  auto* backend = new changing_backend(argv[first], std::atol(argv[first + 1]), argv[first + 2]);
  platform::set_os(backend);
  batch::batch_front_end_install(STDIN_FILENO, stdout, stderr);
  rt::main_routine_fast(fast);
  rt::program_entry = rt::main_routine;
  return rt::process_entry(argc, argv);
}
