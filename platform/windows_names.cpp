// Windows-style names onto real paths: drive letters, separators, case-insensitive matching,
// the trimming of dots and spaces, and errno onto Windows error numbers.
#include "platform/windows_names.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/name_encoding.h"

namespace platform {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && is_ascii_letter(name[0]);
}

// Characters no Windows name may hold. A colon is allowed only as a drive's, so a letter
// typed with its colon ("D:" + ":\") is refused instead of reaching some other file.
bool has_invalid_character(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || std::strchr("<>|?*\"", c) != nullptr) return true;
    if (c == ':' && !(i == 1 && has_drive(name))) return true;
  }
  return false;
}

std::string join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// Where the per-user configuration lives; a relative XDG_CONFIG_HOME is ignored, as that
// convention asks.
std::string config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  std::string home = home_folder();
  return home.empty() ? std::string() : home + "/.config";
}

// `path` with every link resolved, when it leads to a folder; empty otherwise.
std::string real_folder(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out(resolved);
  std::free(resolved);
  struct stat st;
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return out;
}

// "." and "..": names that no entry can have. A part that still reads so once the rules have
// trimmed it is refused, never looked up: the file system would take it as a step.
bool is_dot_name(std::string_view part) { return part == "." || part == ".."; }

// Whether `path` lies at or below `root`, component by component: a real-name path built
// from looked-up entries never holds an empty, "." or ".." component below its root. The
// last guard before a mapped name is handed out, so that no spelling, whatever the parsing
// above made of it, leads out of a drive's folder. Links among the entries are followed by
// the caller; they are the user's own.
bool stays_inside(const std::string& path, const std::string& root) {
  if (path == root) return true;
  const std::string prefix = root.back() == '/' ? root : root + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  size_t start = prefix.size();
  for (;;) {
    size_t end = path.find('/', start);
    const std::string_view part =
        std::string_view(path).substr(start, end == std::string::npos ? end : end - start);
    if (part.empty() || is_dot_name(part)) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// What an entry leads to with its links followed: `error` is 0 and `st` its status, or the
// errno value with which that status could not be had.
struct entry_target {
  int error = 0;
  struct stat st {};
};

entry_target target_of(const std::string& path) {
  entry_target t;
  if (stat(path.c_str(), &t.st) != 0) t.error = errno;
  return t;
}

// Finds `want` in `folder`: the exact name if it exists, else the first entry in byte order
// that is the same name without regard to case. Returns 0 and sets *real and *target, or an
// errno value. `want` is never "." or "..". The exact name costs one system call when it
// leads somewhere (the usual case), two when it is a dangling link.
int find_entry(const std::string& folder, const std::string& want, std::string* real,
               entry_target* target) {
  const std::string exact = join(folder, want);
  *target = target_of(exact);
  struct stat st;
  if (target->error == 0 || lstat(exact.c_str(), &st) == 0) {
    *real = want;
    return 0;
  }
  if (errno != ENOENT) return errno;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return ENOENT;  // unreadable: only the exact name could have matched
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (same_ignoring_case(candidate, want) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  closedir(dir);
  if (best.empty()) return ENOENT;
  *real = best;
  *target = target_of(join(folder, best));
  return 0;
}

struct component {
  std::string name;   // the UTF-8 spelling, looked up first and used for a new entry
  std::string given;  // the bytes as given, looked up when `name` is not found
  bool real;          // already a real name (taken from the current directory): not looked up
};

mapped_name failure(uint32_t error) {
  mapped_name out;
  out.error = error;
  return out;
}

}  // namespace

namespace {

// Resolving a drive's folder follows every link on its way, some fifteen system calls, and
// the tool opens a file for every raster value: a drive is resolved once, the first time its
// letter is used under a configuration folder, and kept. A drive configured anew while the
// program runs is seen by the next run. A letter that leads nowhere is looked up again
// each time. Never destroyed: any thread may map a name while the process exits.
struct resolved_drives {
  std::mutex lock;
  std::map<std::string, std::string> folders;  // by configuration entry; guarded by lock
};
resolved_drives* const g_drives = new resolved_drives;

// The folder of drive `lower` with its configuration entry `entry` (empty: no configuration
// folder). A configured letter never falls back to the default: a broken link is a missing
// drive.
std::string resolve_drive(const std::string& entry, char lower) {
  struct stat st;
  if (!entry.empty() && lstat(entry.c_str(), &st) == 0) return real_folder(entry);
  if (lower == 'c') return real_folder(home_folder());
  if (lower == 'z') return "/";
  return {};
}

}  // namespace

std::string drive_folder(char letter) {
  if (!is_ascii_letter(letter)) return {};
  const char lower = ascii_lower(letter);
  // The drive asked for last on this thread, while the environment it was resolved under
  // stays the same: a file opened by the same name for every raster value asks again and
  // again.
  struct last_drive {
    char letter = 0;
    std::string xdg, home, folder;
  };
  thread_local last_drive last;
  const char* const xdg_now = std::getenv("XDG_CONFIG_HOME");
  const char* const home_now = std::getenv("HOME");
  const std::string_view xdg = xdg_now ? xdg_now : "";
  const std::string_view home = home_now ? home_now : "";
  if (last.letter == lower && last.xdg == xdg && last.home == home) return last.folder;
  const std::string config = config_home();
  const std::string entry = config.empty() ? std::string() : config + "/xyraster/drives/" + lower;
  // The key holds all the resolution depends on: the entry (or the letter) and the home folder.
  const std::string key = entry + '\n' + lower + '\n' + home_folder();
  std::string folder;
  {
    std::lock_guard<std::mutex> guard(g_drives->lock);
    auto it = g_drives->folders.find(key);
    if (it != g_drives->folders.end()) folder = it->second;
  }
  if (folder.empty()) {
    folder = resolve_drive(entry, lower);
    if (folder.empty()) return folder;
    std::lock_guard<std::mutex> guard(g_drives->lock);
    g_drives->folders.emplace(key, folder);
  }
  last = {lower, std::string(xdg), std::string(home), folder};
  return folder;
}

namespace {

// A name taken apart before anything below its start folder is looked up.
struct parsed_name {
  uint32_t error = kErrorSuccess;  // when not 0 the rest is empty
  std::string root;                // the start folder, which `..` never leaves
  std::vector<component> parts;    // the components below it
};

parsed_name parse_failure(uint32_t error) {
  parsed_name out;
  out.error = error;
  return out;
}

// The rules of map_windows_name that need no look-up: the start folder, `.` and `..`, the
// trimming of dots and spaces, and each component's UTF-8 spelling.
parsed_name parse_windows_name(std::string_view name, name_use use) {
  if (name.empty()) return parse_failure(kErrorPathNotFound);
  if (has_invalid_character(name)) return parse_failure(kErrorInvalidName);

  std::string root = "/";
  std::vector<component> parts;
  if (has_drive(name)) {
    root = drive_folder(name[0]);
    if (root.empty()) return parse_failure(kErrorPathNotFound);
    name.remove_prefix(2);
  } else if (!is_separator(name[0])) {
    std::vector<char> buffer(65536);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
      return parse_failure(windows_error_from_errno(errno, failed_step::lookup_folder));
    }
    std::string_view cwd(buffer.data());
    size_t start = 0;
    while (start < cwd.size()) {
      size_t end = cwd.find('/', start);
      if (end == std::string_view::npos) end = cwd.size();
      if (end > start) {
        const std::string real(cwd.substr(start, end - start));
        parts.push_back({real, real, true});
      }
      start = end + 1;
    }
  }

  const bool trailing_separator = !name.empty() && is_separator(name.back());
  if (use == name_use::file && trailing_separator) return parse_failure(kErrorPathNotFound);

  // Apply `.` and `..` to the name as given, before anything is looked up, so that
  // "missing\..\x" means "x".
  std::vector<std::string_view> given;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (end > start) given.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  for (size_t k = 0; k < given.size(); ++k) {
    std::string_view part = given[k];
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    const bool last = k + 1 == given.size() && !trailing_separator;
    if (last) {
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
      if (part.empty()) continue;  // only dots and spaces: the folder itself
    } else if (part.back() == '.' && part.find_first_not_of('.') != std::string_view::npos) {
      // A folder part loses one trailing dot; one made only of dots ("...", three or more
      // once "." and ".." are taken) is a name as it stands, as Windows normalises paths.
      part.remove_suffix(1);
    }
    parts.push_back({component_as_utf8(part), std::string(part), false});
  }
  // No part reads "." or ".." after the rules above; should one ever, it is refused rather
  // than handed to the file system, which would take it as a step.
  for (const component& part : parts) {
    if (!part.real && is_dot_name(part.name)) return parse_failure(kErrorPathNotFound);
  }
  parsed_name out;
  out.root = std::move(root);
  out.parts = std::move(parts);
  return out;
}

}  // namespace

std::string exact_windows_path(std::string_view name) {
  // A name with a drive letter is a function of the name and the drive's folder alone, so
  // the last one is remembered: the tool opens each data file by the same name for every
  // raster value. One per thread, as names are mapped on any thread.
  thread_local std::string last_name;
  thread_local std::string last_root;
  thread_local std::string last_path;
  const bool by_drive = has_drive(name);
  if (by_drive && !last_path.empty() && name == last_name && drive_folder(name[0]) == last_root) {
    return last_path;
  }
  const parsed_name parsed = parse_windows_name(name, name_use::file);
  if (parsed.error != kErrorSuccess) return {};
  std::string path = parsed.root;
  for (const component& part : parsed.parts) path = join(path, part.name);
  if (!stays_inside(path, parsed.root)) return {};
  if (by_drive) {
    last_name.assign(name);
    last_root = parsed.root;
    last_path = path;
  }
  return path;
}

mapped_name map_windows_name(std::string_view name, name_use use) {
  parsed_name parsed = parse_windows_name(name, use);
  if (parsed.error != kErrorSuccess) return failure(parsed.error);
  const std::string& root = parsed.root;
  const std::vector<component>& parts = parsed.parts;

  std::string path = root;
  entry_target target;        // what `path` leads to, once known
  bool target_known = false;
  for (size_t k = 0; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    if (parts[k].real) {
      path = join(path, parts[k].name);
      target_known = false;
    } else {
      // An entry named by the very bytes given (a file system that keeps another encoding)
      // is still reached when no entry has the UTF-8 spelling.
      std::string real;
      int err = find_entry(path, parts[k].name, &real, &target);
      if (err == ENOENT && parts[k].given != parts[k].name) {
        err = find_entry(path, parts[k].given, &real, &target);
      }
      if (err == ENOENT && last) {
        mapped_name out;
        out.path = join(path, parts[k].name);
        if (!stays_inside(out.path, root)) return failure(kErrorPathNotFound);
        return out;
      }
      if (err != 0) {
        return failure(windows_error_from_errno(
            err, last ? failed_step::lookup_last : failed_step::lookup_folder));
      }
      path = join(path, real);
      target_known = true;
    }
    if (!last) {
      if (!target_known) target = target_of(path);
      if (target.error != 0) {
        return failure(windows_error_from_errno(target.error, failed_step::lookup_folder));
      }
      if (!S_ISDIR(target.st.st_mode)) return failure(kErrorPathNotFound);
    }
  }

  if (!stays_inside(path, root)) return failure(kErrorPathNotFound);
  mapped_name out;
  out.path = path;
  if (!target_known) target = target_of(path);
  if (target.error == 0) {
    out.exists = true;
    out.is_folder = S_ISDIR(target.st.st_mode);
  } else if (target.error != ENOENT) {  // ENOENT here is a dangling link: creating follows it
    return failure(windows_error_from_errno(target.error, failed_step::lookup_last));
  }
  return out;
}

uint32_t windows_error_from_errno(int err, failed_step step) {
  switch (err) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
      if (step == failed_step::lookup_last) return kErrorFileNotFound;
      if (step == failed_step::lookup_folder) return kErrorPathNotFound;
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    case EROFS:
      return kErrorWriteProtect;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the largest file this file system (or the process limit) allows
      return kErrorDiskFull;
    case EEXIST:
      return kErrorFileExists;
    case EPIPE:
      return kErrorNoData;
    case ETXTBSY:
    case EBUSY:
      return kErrorSharingViolation;
    case EAGAIN:  // a mandatory lock is in the way
      return kErrorLockViolation;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EINVAL:
    case ESPIPE:
      return kErrorInvalidParameter;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kErrorNotReady;
    case EIO:
      if (step == failed_step::lookup_folder || step == failed_step::lookup_last) {
        return kErrorNotReady;
      }
      break;
    default:
      break;
  }
  return step == failed_step::write ? kErrorWriteFault : kErrorReadFault;
}

}  // namespace platform
