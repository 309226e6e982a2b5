// Throwaway folders, environment and current-directory overrides, drive configurations.
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace xytest {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';

// A new folder "xytest-<random>" in the user's temporary folder. Programs of one run start
// together under one user, so the name is tried afresh until the folder did not exist before.
fs::path make_unique_folder() {
  const fs::path base = fs::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  // create_directory returns false without an error when the folder already exists, so a name
  // another program took is skipped; after 100 tries it throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "xytest-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    const fs::path folder = base / name;
    std::error_code error;
    if (fs::create_directory(folder, error)) return folder;
  }
  throw std::runtime_error("cannot make a folder in " + base.string());
}

int change_directory(const char* folder) { return _chdir(folder); }
int set_variable(const char* name, const char* value) { return _putenv_s(name, value); }
// An empty value removes the variable on Windows.
int remove_variable(const char* name) { return _putenv_s(name, ""); }
#else
constexpr char kSeparator = '/';

fs::path make_unique_folder() {
  const char* base = std::getenv("TMPDIR");
  // A relative or empty TMPDIR is ignored in favour of /tmp.
  std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/xytest-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp replaces the six X's in place and creates the folder, so the buffer must be writable
  // and null-terminated.
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  return buffer.data();
}

int change_directory(const char* folder) { return chdir(folder); }
int set_variable(const char* name, const char* value) { return setenv(name, value, 1); }
int remove_variable(const char* name) { return unsetenv(name); }
#endif

}  // namespace

// canonical resolves symbolic links, such as a /tmp that is a link, so path() is the folder's real
// path.
temp_dir::temp_dir() : path_(fs::canonical(make_unique_folder()).string()) {}

temp_dir::~temp_dir() {
  std::error_code error;
  // remove_all returns uintmax_t(-1) only on error; the error_code form keeps the destructor from
  // throwing.
  if (fs::remove_all(path_, error) != static_cast<std::uintmax_t>(-1)) return;
  // Windows refuses to delete a read-only file (a test may have made one): writable first.
  for (const auto& entry : fs::recursive_directory_iterator(path_, error)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
  }
  // Errors of this second try are ignored.
  fs::remove_all(path_, error);
}

std::string temp_dir::at(std::string_view relative) const {
  // Nothing is normalised: an empty `relative` gives path() followed by a lone separator.
  return path_ + kSeparator + std::string(relative);
}

void temp_dir::write(std::string_view relative, std::string_view content) const {
  const fs::path file = at(relative);
  fs::create_directories(file.parent_path());
  // trunc replaces an existing file; binary keeps line ends as given.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open and a failed write both leave the stream failed, so either throws here.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void temp_dir::make_folder(std::string_view relative) const {
  fs::create_directories(at(relative));
}

std::optional<std::string> temp_dir::read(std::string_view relative) const {
  std::ifstream in(at(relative), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // An empty file yields an empty string, not nothing.
  content << in.rdbuf();
  return content.str();
}

env_override::env_override(const char* name, const char* value) : name_(name) {
  // The old value is copied before the change, since the pointer getenv returns may not survive
  // it.
  if (const char* old = std::getenv(name)) old_ = old;
  const int rc = value ? set_variable(name, value) : remove_variable(name);
  // When the constructor throws, the destructor does not run, so nothing is restored.
  if (rc != 0) throw std::runtime_error("cannot set " + name_);
}

env_override::~env_override() {
  if (old_) {
    // A variable absent before is removed again rather than left set.
    set_variable(name_.c_str(), old_->c_str());
  } else {
    remove_variable(name_.c_str());
  }
}

// The old directory is read in the initializer, before the change.
cwd_override::cwd_override(const std::string& folder) : old_(fs::current_path().string()) {
  if (change_directory(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder);
}

cwd_override::~cwd_override() {
  if (change_directory(old_.c_str()) != 0) std::abort();  // later tests would run in the wrong place
}

#ifndef _WIN32
// config_ is declared before xdg_, so its folder exists when XDG_CONFIG_HOME is pointed at it, and
// on destruction the variable is restored before the folder is removed.
drive_config::drive_config() : xdg_("XDG_CONFIG_HOME", config_.path().c_str()) {
  config_.make_folder("xyraster/drives");
}

void drive_config::map(char letter, const std::string& folder) const {
  // Only A to Z are lowered; any other character is used as given.
  const char lower = static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
  std::string entry = "xyraster/drives/";
  entry.push_back(lower);
  const fs::path link = config_.at(entry);
  std::error_code ignored;
  // Removing an earlier link first lets a letter be mapped again; create_directory_symlink throws
  // std::filesystem_error when it fails.
  fs::remove(link, ignored);
  fs::create_directory_symlink(folder, link);
}
#endif

}  // namespace xytest
