// xy_changing_data: the tool as `xyraster --batch [--fast]` runs it, while something happens
// to a data file beside it: another program changes it between two raster values, or the disk
// fails to read it from a given byte on.
//
//   xy_changing_data [--fast] <data file's real path> change <replacement file | "delete">
//                    [<real path of the file to change>]
//   xy_changing_data [--fast] <data file's real path> change-mapped <replacement file>
//   xy_changing_data [--fast] <data file's real path> read-fault <offset>
//
// change: right after the tool first closes the data file, at the end of the first raster
// value's search, the file (or the one named last, Raster.csv say, while the tool reads it) is
// rewritten in place with the bytes of the replacement file and cut to their length, or
// deleted. change-mapped: the same moment, the data file's bytes are overwritten with the
// replacement's (of the same length) through a shared memory mapping, without a write call. Both ways of running meet that close at the same point: a --fast run closes the
// handle it read the file through there too. Its later opens by the same name ask the system
// nothing, so a later open or close would not come at the same moment in both.
// read-fault: every read of the data file whose range holds a byte at or past <offset> fails
// whole, with nothing read and Windows error 30, as a disk that cannot read that sector would.
//
// The tool's file calls go to the machine's own backend; the change is made by this program
// between them, as a program beside the tool would make it. The data file is told by the
// last part of the name the tool opens, spelt as the real path spells it.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "batch/batch.h"
#include "platform/forwarding_backend.h"
#include "runtime/frame/startup.h"
#include "tool/main_routine.h"

namespace {

constexpr char kChange[] = "change";
constexpr char kChangeMapped[] = "change-mapped";
constexpr char kReadFault[] = "read-fault";
constexpr char kDelete[] = "delete";

class changing_backend final : public platform::forwarding_backend {
 public:
  // A change to `replacement` ("delete" to delete), or, with `fault_from` >= 0, reads failing
  // from that byte on.
  changing_backend(std::filesystem::path data, std::string replacement, long long fault_from,
                   std::filesystem::path changed = {}, bool mapped = false)
      : data_(std::move(data)),
        replacement_(std::move(replacement)),
        fault_from_(fault_from),
        changed_file_(changed.empty() ? data_ : std::move(changed)),
        mapped_(mapped) {}

  platform::file_handle create_file(const char* name, uint32_t access, uint32_t share,
                                    uint32_t disposition) override {
    const platform::file_handle h = real_.create_file(name, access, share, disposition);
    if (h != platform::kInvalidHandle && names_data_file(name)) {
      const std::lock_guard<std::mutex> hold(lock_);
      positions_[h] = 0;
    }
    return h;
  }

  bool read_file(platform::file_handle h, void* buffer, uint32_t count,
                 uint32_t* done) override {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto at = positions_.find(h);
    if (at == positions_.end()) return real_.read_file(h, buffer, count, done);
    if (fault_from_ >= 0 && count > 0 && at->second + count > fault_from_) {
      *done = 0;
      real_.set_last_error(platform::kErrorReadFault);
      return false;
    }
    const bool ok = real_.read_file(h, buffer, count, done);
    at->second += *done;
    return ok;
  }

  bool set_file_pointer(platform::file_handle h, int64_t position) override {
    const bool ok = real_.set_file_pointer(h, position);
    const std::lock_guard<std::mutex> hold(lock_);
    const auto at = positions_.find(h);
    if (ok && at != positions_.end()) at->second = position;
    return ok;
  }

  bool close_handle(platform::file_handle h) override {
    bool first_data_close = false;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (positions_.erase(h) != 0 && fault_from_ < 0 && !changed_) {
        changed_ = true;
        first_data_close = true;
      }
    }
    const bool ok = real_.close_handle(h);
    if (first_data_close) change();
    return ok;
  }

 private:
  // The tool names the file "<drive>:\<folder>\<name>": its last part is the file's name.
  bool names_data_file(const char* name) const {
    const char* last = std::strrchr(name, '\\');
    return data_.filename() == (last ? last + 1 : name);
  }

  void change() const {
    if (replacement_ == kDelete) {
      std::filesystem::remove(changed_file_);
      return;
    }
    std::ifstream in(replacement_, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (mapped_) {
      change_through_mapping(bytes);
      return;
    }
    // Rewritten in place, as an editor that keeps the file would: same file, new bytes.
    std::ofstream(changed_file_, std::ios::binary | std::ios::in | std::ios::out) << bytes;
    std::filesystem::resize_file(changed_file_, bytes.size());
  }

  // The bytes stored into a shared mapping of the file: the file changes without a write.
  void change_through_mapping(const std::string& bytes) const {
    const int fd = open(changed_file_.c_str(), O_RDWR);
    void* const map = fd < 0 ? MAP_FAILED
                             : mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED,
                                    fd, 0);
    if (map == MAP_FAILED) {
      std::perror("xy_changing_data: cannot map the file");
      std::_Exit(65);
    }
    std::memcpy(map, bytes.data(), bytes.size());
    munmap(map, bytes.size());
    close(fd);
  }

  std::filesystem::path data_;
  std::string replacement_;
  long long fault_from_;  // < 0: no fault, a change
  std::filesystem::path changed_file_;
  bool mapped_;
  // Guards what follows: the exit may close files from another thread.
  std::mutex lock_;
  std::map<platform::file_handle, long long> positions_;  // the data file's open handles
  bool changed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const bool fast = argc > 1 && std::strcmp(argv[1], "--fast") == 0;
  const int first = fast ? 2 : 1;
  const char* const mode = argc >= first + 3 ? argv[first + 1] : "";
  const bool change = std::strcmp(mode, kChange) == 0 && (argc == first + 3 || argc == first + 4);
  const bool mapped = std::strcmp(mode, kChangeMapped) == 0 && argc == first + 3;
  const bool fault = std::strcmp(mode, kReadFault) == 0 && argc == first + 3;
  if (!change && !mapped && !fault) {
    std::fprintf(stderr,
                 "usage: xy_changing_data [--fast] <data file> change <replacement file | "
                 "delete> [<file to change>]\n"
                 "       xy_changing_data [--fast] <data file> change-mapped <replacement file>\n"
                 "       xy_changing_data [--fast] <data file> read-fault <offset>\n");
    return 64;
  }
  // The run's backend; never destroyed, since parked threads may use it during the exit.
  auto* backend =
      fault ? new changing_backend(argv[first], "", std::atoll(argv[first + 2]))
            : new changing_backend(argv[first], argv[first + 2], -1,
                                   argc == first + 4 ? argv[first + 3] : "", mapped);
  platform::set_os(backend);
  batch::batch_front_end_install(STDIN_FILENO, stdout, stderr);
  rt::main_routine_fast(fast);
  rt::program_entry = rt::main_routine;
  return rt::process_entry(argc, argv);
}
