// posix_backend's files: handles over POSIX descriptors that keep Windows rules (sharing
// between handles, dispositions, read-only files, error numbers), and change_directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/posix_backend.h"
#include "platform/windows_names.h"

namespace platform {

namespace {

thread_local uint32_t t_last_error = kErrorSuccess;

// One open file. The handle table and every call in flight on it share the record; the
// descriptor closes with the last owner, so close_handle never pulls it from under a read.
struct open_file {
  int fd = -1;
  bool can_read = false;
  bool can_write = false;
  uint32_t share = 0;     // kFileShareRead / kFileShareWrite: what other handles may do
  // The file's status as the open found it: its device and inode tell which handles hold
  // the same file; a regular file returns less than asked only at its end.
  struct stat opened {};

  open_file() = default;
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;
  ~open_file() {
    if (fd >= 0) ::close(fd);
  }
};

// Every open handle of the process, on any thread. create_file holds `lock` from its sharing
// check until the new handle is listed, so two opens cannot both pass the check. Handle values
// count up and are never reused: a stale handle fails with 6 instead of reaching a later file.
// Never destroyed, so a file call racing the process exit finds a live table.
struct handle_table {
  std::mutex lock;
  std::unordered_map<file_handle, std::shared_ptr<open_file>> files;  // guarded by lock
  file_handle next = 1;                                               // guarded by lock
  std::atomic<uint64_t> closes{0};  // handles closed so far; changed under lock
};

// The handle this thread used last, valid while no handle has been closed since: a reader
// calling byte after byte on one handle skips the table lock. t_cache_owner keeps the record
// alive, like the reference a call in flight holds; a handle closed by another thread releases
// its descriptor once this thread next misses the cache. The cache itself is trivial, so the
// hit path is a few plain thread-local loads.
struct handle_cache {
  file_handle handle;
  uint64_t closes;
  open_file* file;
};
thread_local handle_cache t_cache{kInvalidHandle, 0, nullptr};
thread_local std::shared_ptr<open_file> t_cache_owner;  // touched on misses only

void forget_cached_file() {
  t_cache = handle_cache{kInvalidHandle, 0, nullptr};
  t_cache_owner.reset();
}

handle_table* const g_handles = new handle_table;
handle_table& handles() { return *g_handles; }

// Sets this thread's last error and returns `result`, for one-line failure returns.
template <typename T>
T fail(uint32_t error, T result) {
  t_last_error = error;
  return result;
}

// The table lookup behind find_file, which also refreshes this thread's cache.
open_file* find_file_slow(file_handle h) {
  handle_table& table = handles();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.files.find(h);
  if (it == table.files.end()) {
    forget_cached_file();
    return nullptr;
  }
  t_cache_owner = it->second;
  t_cache = handle_cache{h, table.closes.load(std::memory_order_relaxed), t_cache_owner.get()};
  return t_cache.file;
}

// The open file behind `h`, or null. The record stays valid until this thread's next lookup.
inline open_file* find_file(file_handle h) {
  if (t_cache.handle == h && t_cache.file &&
      t_cache.closes == handles().closes.load(std::memory_order_acquire)) {
    return t_cache.file;
  }
  return find_file_slow(h);
}

// Whether a new open (access `want_read`/`want_write`, sharing `want_share`) collides with
// the handle `held` on the same file: either side refuses what the other does.
bool sharing_conflict(const open_file& held, bool want_read, bool want_write,
                      uint32_t want_share) {
  return (want_read && !(held.share & kFileShareRead)) ||
         (want_write && !(held.share & kFileShareWrite)) ||
         (held.can_read && !(want_share & kFileShareRead)) ||
         (held.can_write && !(want_share & kFileShareWrite));
}

int open_retrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// Order of checks: the name, the disposition against what exists, then (on the opened
// descriptor, before anything is emptied) folder, read-only bits and sharing.
file_handle posix_backend::create_file(const char* name, uint32_t access, uint32_t share,
                                       uint32_t disposition) {
  if (disposition < kCreateNew || disposition > kTruncateExisting) {
    return fail(kErrorInvalidParameter, kInvalidHandle);
  }
  const bool want_read = (access & kGenericRead) != 0;
  const bool want_write = (access & kGenericWrite) != 0;
  if (disposition == kTruncateExisting && !want_write) {
    return fail(kErrorInvalidParameter, kInvalidHandle);
  }
  // Emptying needs a writable descriptor even when the caller asked only to read.
  const bool may_truncate = disposition == kCreateAlways || disposition == kTruncateExisting;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // O_NONBLOCK: a FIFO must not hang the open
  if (want_write) {
    flags |= want_read ? O_RDWR : O_WRONLY;
  } else {
    flags |= may_truncate ? O_RDWR : O_RDONLY;
  }

  // An existing file is first opened by the name's own spelling, without a look-up: what
  // that finds is what the look-ups would find. Only when it fails are they made.
  mapped_name target;
  int fd = -1;
  if (disposition == kOpenExisting) {
    target.path = exact_windows_path(name ? name : "");
    if (!target.path.empty()) fd = open_retrying(target.path.c_str(), flags);
    target.exists = fd >= 0;
  }
  if (fd < 0) {
    target = map_windows_name(name ? name : "", name_use::file);
    if (target.error != kErrorSuccess) return fail(target.error, kInvalidHandle);
    if (target.is_folder) return fail(kErrorAccessDenied, kInvalidHandle);
  }

  handle_table& table = handles();
  std::lock_guard<std::mutex> guard(table.lock);

  bool existed = target.exists;
  // Two tries: the file may appear or vanish (another process) between the look-up and here.
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    if (existed) {
      if (disposition == kCreateNew) return fail(kErrorFileExists, kInvalidHandle);
      fd = open_retrying(target.path.c_str(), flags);
      if (fd < 0 && errno == ENOENT &&
          (disposition != kOpenExisting && disposition != kTruncateExisting)) {
        existed = false;
        continue;
      }
    } else {
      if (disposition == kOpenExisting || disposition == kTruncateExisting) {
        return fail(kErrorFileNotFound, kInvalidHandle);
      }
      // A name that is a dangling link creates the link's target; O_EXCL would refuse the
      // link itself. A new file is still refused: the name exists.
      const bool through_link = disposition != kCreateNew && is_link(target.path);
      fd = open_retrying(target.path.c_str(), flags | O_CREAT | (through_link ? 0 : O_EXCL));
      if (fd < 0 && errno == EEXIST && disposition != kCreateNew) {
        existed = true;
        continue;
      }
      if (fd < 0 && errno == ENOENT && through_link) {
        return fail(kErrorPathNotFound, kInvalidHandle);  // the target's folder is missing
      }
    }
    if (fd < 0) {
      return fail(windows_error_from_errno(errno, failed_step::lookup_last), kInvalidHandle);
    }
  }
  if (fd < 0) return fail(kErrorFileNotFound, kInvalidHandle);

  auto file = std::make_shared<open_file>();
  file->fd = fd;  // closes with `file` on every failure below
  struct stat st;
  if (fstat(fd, &st) != 0) {
    return fail(windows_error_from_errno(errno, failed_step::lookup_last), kInvalidHandle);
  }
  if (S_ISDIR(st.st_mode)) return fail(kErrorAccessDenied, kInvalidHandle);
  // Root opens anything; a file without a single write bit is read-only to everyone here.
  const bool truncate = existed && may_truncate;
  if (existed && (st.st_mode & 0222) == 0 && (want_write || truncate)) {
    return fail(kErrorAccessDenied, kInvalidHandle);
  }
  for (const auto& [handle, held] : table.files) {
    if (held->opened.st_dev == st.st_dev && held->opened.st_ino == st.st_ino &&
        sharing_conflict(*held, want_read, want_write, share)) {
      return fail(kErrorSharingViolation, kInvalidHandle);
    }
  }
  if (truncate && S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(fd, 0) != 0) {
    return fail(windows_error_from_errno(errno, failed_step::write), kInvalidHandle);
  }
  // Reads and writes of a regular file never wait, whatever O_NONBLOCK says; anything else
  // gets the waiting reads and writes a handle has.
  if (!S_ISREG(st.st_mode)) {
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }

  file->can_read = want_read;
  file->can_write = want_write;
  file->share = share & (kFileShareRead | kFileShareWrite);
  file->opened = st;
  const file_handle h = table.next++;
  table.files.emplace(h, std::move(file));
  const bool reports_existing = disposition == kOpenAlways || disposition == kCreateAlways;
  t_last_error = existed && reports_existing ? kErrorAlreadyExists : kErrorSuccess;
  return h;
}

namespace {

// Finishes a read whose first system read gave `got` (bytes, or -1): retries an interrupted
// read, and keeps reading a regular file until the request is met or the end is reached; a
// pipe or terminal delivers what it has, since waiting for more would hang the caller.
bool read_rest(const open_file& file, char* out, uint32_t count, ssize_t got, uint32_t* done) {
  uint32_t total = 0;
  for (;;) {
    if (got < 0) {
      if (errno != EINTR) {
        if (done) *done = total;
        return fail(windows_error_from_errno(errno, failed_step::read), false);
      }
    } else if (got == 0) {
      break;
    } else {
      total += static_cast<uint32_t>(got);
      if (total == count || !S_ISREG(file.opened.st_mode)) break;
    }
    got = ::read(file.fd, out + total, count - total);
  }
  if (done) *done = total;
  return true;
}

}  // namespace

bool posix_backend::read_file(file_handle h, void* buffer, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  open_file* const file = find_file(h);
  if (!file) return fail(kErrorInvalidHandle, false);
  if (!file->can_read) return fail(kErrorAccessDenied, false);
  if (count == 0) return true;
  if (buffer == nullptr) return fail(kErrorInvalidParameter, false);
  auto* out = static_cast<char*>(buffer);
  const ssize_t got = ::read(file->fd, out, count);
  if (got == static_cast<ssize_t>(count)) {  // the usual case: all at once
    if (done) *done = count;
    return true;
  }
  return read_rest(*file, out, count, got, done);
}

bool posix_backend::write_file(file_handle h, const void* buffer, uint32_t count,
                               uint32_t* done) {
  uint32_t unused;
  if (done == nullptr) done = &unused;
  *done = 0;
  open_file* const file = find_file(h);
  if (!file) return fail(kErrorInvalidHandle, false);
  if (!file->can_write) return fail(kErrorAccessDenied, false);
  if (count > 0 && buffer == nullptr) return fail(kErrorInvalidParameter, false);
  const auto* in = static_cast<const char*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    const ssize_t n = ::write(file->fd, in + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that moves nothing without an error would loop forever: call it a fault.
      const uint32_t error = n < 0 ? windows_error_from_errno(errno, failed_step::write)
                                   : kErrorWriteFault;
      *done = total;
      return fail(error, false);
    }
    total += static_cast<uint32_t>(n);
  }
  *done = total;
  return true;
}

bool posix_backend::set_file_pointer(file_handle h, int64_t position) {
  open_file* const file = find_file(h);
  if (!file) return fail(kErrorInvalidHandle, false);
  if (position < 0) return fail(kErrorNegativeSeek, false);
  if (lseek(file->fd, static_cast<off_t>(position), SEEK_SET) < 0) {
    return fail(windows_error_from_errno(errno, failed_step::other), false);
  }
  return true;
}

bool posix_backend::get_file_size(file_handle h, uint64_t* size) {
  open_file* const file = find_file(h);
  if (!file) return fail(kErrorInvalidHandle, false);
  if (size == nullptr) return fail(kErrorInvalidParameter, false);
  struct stat st;
  if (fstat(file->fd, &st) != 0) {
    return fail(windows_error_from_errno(errno, failed_step::other), false);
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The stamp the open took: callers ask right after the open, and a second status call there
// would cost as much as the open's own.
bool posix_backend::get_file_stamp(file_handle h, file_stamp* stamp) {
  open_file* const file = find_file(h);
  if (!file) return fail(kErrorInvalidHandle, false);
  if (stamp == nullptr) return fail(kErrorInvalidParameter, false);
  const struct stat& st = file->opened;
  stamp->volume = static_cast<uint64_t>(st.st_dev);
  stamp->index = static_cast<uint64_t>(st.st_ino);
  stamp->size = static_cast<uint64_t>(st.st_size);
  stamp->disk_file = S_ISREG(st.st_mode);
  return true;
}

bool posix_backend::close_handle(file_handle h) {
  std::shared_ptr<open_file> file;
  {
    handle_table& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.files.find(h);
    if (it == table.files.end()) return fail(kErrorInvalidHandle, false);
    file = std::move(it->second);
    table.files.erase(it);
    table.closes.fetch_add(1, std::memory_order_release);
  }
  if (t_cache.handle == h) forget_cached_file();
  // The descriptor closes here, outside the lock, unless a call in flight still holds it.
  return true;
}

uint32_t posix_backend::last_error() { return t_last_error; }

void posix_backend::set_last_error(uint32_t error) { t_last_error = error; }

bool posix_backend::change_real_directory(const char* path) {
  if (path == nullptr || chdir(path) != 0) {
    return fail(windows_error_from_errno(path ? errno : ENOENT, failed_step::lookup_folder),
                false);
  }
  return true;
}

// A missing folder is 2 when only the last component is missing, 3 when the way to it is.
bool posix_backend::change_directory(const char* path) {
  const mapped_name target = map_windows_name(path ? path : "", name_use::folder);
  if (target.error != kErrorSuccess) return fail(target.error, false);
  if (!target.exists) return fail(kErrorFileNotFound, false);
  if (!target.is_folder) return fail(kErrorDirectoryName, false);
  if (chdir(target.path.c_str()) != 0) {
    return fail(windows_error_from_errno(errno, failed_step::lookup_folder), false);
  }
  return true;
}

}  // namespace platform
