// Test helpers for real files: a throwaway folder, environment and current-directory
// overrides that restore themselves, and a private drive-letter configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xytest {

// A fresh folder under $TMPDIR (or /tmp), on Windows under the user's temporary folder
// (GetTempPath), removed with all it holds when destroyed. The helpers throw
// std::runtime_error when the file system refuses, which fails the test.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  // The folder's real path (links resolved), without a trailing separator; on Windows a
  // name with a drive letter ("C:\users\...\xytest-1a2b3c"), which the file layer takes
  // unchanged.
  const std::string& path() const { return path_; }
  // path() + separator + relative; the separator is '/' on Linux, '\' on Windows (where
  // '/' inside `relative` is accepted all the same).
  std::string at(std::string_view relative) const;
  // Creates or replaces a file holding `content`, making the folders on the way.
  void write(std::string_view relative, std::string_view content) const;
  // Makes a folder (and those on the way).
  void make_folder(std::string_view relative) const;
  // The whole file, or nothing when it does not exist or cannot be read.
  std::optional<std::string> read(std::string_view relative) const;

 private:
  std::string path_;
};

// Sets an environment variable (or, given nullptr, removes it) and puts the old state back
// when destroyed. Not for tests that run threads reading the environment meanwhile.
class env_override {
 public:
  env_override(const char* name, const char* value);
  ~env_override();
  env_override(const env_override&) = delete;
  env_override& operator=(const env_override&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Changes the process's current directory and changes it back when destroyed.
class cwd_override {
 public:
  explicit cwd_override(const std::string& folder);
  ~cwd_override();
  cwd_override(const cwd_override&) = delete;
  cwd_override& operator=(const cwd_override&) = delete;

 private:
  std::string old_;
};

#ifndef _WIN32
// Linux only: Windows drive letters are the machine's own and cannot be mapped by a test.
// A drive-letter configuration of the test's own: XDG_CONFIG_HOME points at a temporary
// folder for the object's lifetime, so only letters mapped here (plus the built-in C: and
// Z:) exist.
class drive_config {
 public:
  drive_config();
  // Maps `letter` to `folder`: a symbolic link named by the lower-case letter.
  void map(char letter, const std::string& folder) const;

 private:
  temp_dir config_;
  env_override xdg_;
};
#endif

}  // namespace xytest
