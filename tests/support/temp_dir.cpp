// Throwaway folders, environment and current-directory overrides, drive configurations.
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace xytest {

namespace fs = std::filesystem;

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/xytest-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  path_ = fs::canonical(buffer.data()).string();
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string temp_dir::at(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void temp_dir::write(std::string_view relative, std::string_view content) const {
  const fs::path file = at(relative);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void temp_dir::make_folder(std::string_view relative) const {
  fs::create_directories(at(relative));
}

std::optional<std::string> temp_dir::read(std::string_view relative) const {
  std::ifstream in(at(relative), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

env_override::env_override(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  const int rc = value ? setenv(name, value, 1) : unsetenv(name);
  if (rc != 0) throw std::runtime_error("cannot set " + name_);
}

env_override::~env_override() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

cwd_override::cwd_override(const std::string& folder) : old_(fs::current_path().string()) {
  if (chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder);
}

cwd_override::~cwd_override() {
  if (chdir(old_.c_str()) != 0) std::abort();  // later tests would run in the wrong place
}

drive_config::drive_config() : xdg_("XDG_CONFIG_HOME", config_.path().c_str()) {
  config_.make_folder("xyraster/drives");
}

void drive_config::map(char letter, const std::string& folder) const {
  const char lower = static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
  std::string entry = "xyraster/drives/";
  entry.push_back(lower);
  const fs::path link = config_.at(entry);
  std::error_code ignored;
  fs::remove(link, ignored);
  fs::create_directory_symlink(folder, link);
}

}  // namespace xytest
