// Windows-style names against real files: every name is opened the way the runtime opens
// input (read, open existing) and output (write, open always) in a small tree on drive T:,
// whose folder sits beside files that no name on T: may reach.
#include "platform/windows_names.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "platform/platform.h"
#include "tests/platform/windows_name_cases.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::file_handle;
using platform::kInvalidHandle;
using xytest::kBeside;
using xytest::kExisting;
using xytest::kNameCases;
using xytest::kOpened;
using xytest::kTree;
using xytest::name_case;
namespace fs = std::filesystem;

constexpr uint32_t kShareBoth = platform::kFileShareRead | platform::kFileShareWrite;

// The tree in folder "drive" of a temporary folder, mapped as drive T:, with the read-only
// file stripped of every write bit, the held file held open, and the user's links.
class name_tree {
 public:
  name_tree() : drive_(outer_.at("drive")) {
    for (const char* file : kTree) outer_.write(std::string("drive/") + file, file);
    for (const char* file : kBeside) outer_.write(std::string("drive/") + file, file);
    chmod(at(xytest::kReadOnlyFile).c_str(), 0444);
    for (const xytest::user_link& link : xytest::kUserLinks) {
      if (link.folder) {
        fs::create_directory_symlink(link.target, at(link.name));
      } else {
        fs::create_symlink(link.target, at(link.name));
      }
    }
    drives_.map('t', drive_);
    held_ = platform::native_services().create_file(at(xytest::kHeldFile).c_str(),
                                                   platform::kGenericRead, 0,
                                                   platform::kOpenExisting);
    EXPECT_NE(held_, kInvalidHandle);
  }
  ~name_tree() { platform::native_services().close_handle(held_); }

  // A path in T:'s folder (or, with "../", beside it).
  std::string at(const std::string& relative) const { return drive_ + "/" + relative; }
  std::optional<std::string> read(const std::string& relative) const {
    return outer_.read("drive/" + relative);
  }

  // Every regular file in and beside T:'s folder (links not followed), relative to T:.
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(outer_.path())) {
      if (entry.is_regular_file() && !entry.is_symlink()) {
        out.insert(fs::relative(entry.path(), drive_).string());
      }
    }
    return out;
  }

 private:
  xytest::temp_dir outer_;
  std::string drive_;
  xytest::drive_config drives_;
  file_handle held_ = kInvalidHandle;
};

class windows_name_table : public ::testing::TestWithParam<name_case> {};

TEST_P(windows_name_table, read_open_existing) {
  const name_case& row = GetParam();
  name_tree tree;
  platform::services& os = platform::native_services();
  const file_handle h =
      os.create_file(row.name, platform::kGenericRead, kShareBoth, platform::kOpenExisting);
  if (row.read_error != kOpened) {
    EXPECT_EQ(h, kInvalidHandle);
    EXPECT_EQ(os.last_error(), row.read_error);
    return;
  }
  ASSERT_NE(h, kInvalidHandle) << "last error " << os.last_error();
  EXPECT_EQ(os.last_error(), platform::kErrorSuccess);
  char buffer[512] = {};
  uint32_t done = 0;
  EXPECT_TRUE(os.read_file(h, buffer, sizeof buffer, &done));
  EXPECT_EQ(std::string(buffer, done), row.reads);
  EXPECT_TRUE(os.close_handle(h));
}

TEST_P(windows_name_table, write_open_always) {
  const name_case& row = GetParam();
  name_tree tree;
  const std::set<std::string> before = tree.files();
  platform::services& os = platform::native_services();
  const file_handle h =
      os.create_file(row.name, platform::kGenericWrite, kShareBoth, platform::kOpenAlways);
  std::set<std::string> expected = before;
  if (row.write_error == kOpened || row.write_error == kExisting) {
    ASSERT_NE(h, kInvalidHandle) << "last error " << os.last_error();
    EXPECT_EQ(os.last_error(), row.write_error);
    EXPECT_TRUE(os.close_handle(h));
    if (row.creates) expected.insert(row.creates);
    // Reopening leaves the file as it was.
    if (row.reads) {
      EXPECT_EQ(tree.read(row.reads), std::string(row.reads));
    }
  } else {
    EXPECT_EQ(h, kInvalidHandle);
    EXPECT_EQ(os.last_error(), row.write_error);
  }
  EXPECT_EQ(tree.files(), expected);
}

INSTANTIATE_TEST_SUITE_P(names, windows_name_table, ::testing::ValuesIn(kNameCases));

// ---- Code page 1252 above ASCII, byte by byte.

// `byte` read as code page 1252 by the C library's own converter, or nothing where that page
// defines no character.
std::optional<std::string> cp1252_by_iconv(unsigned char byte) {
  iconv_t convert = iconv_open("UTF-8", "CP1252");
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_at = in;
  char* out_at = out;
  size_t in_left = 1, out_left = sizeof out;
  const size_t result = iconv(convert, &in_at, &in_left, &out_at, &out_left);
  iconv_close(convert);
  if (result == static_cast<size_t>(-1)) return std::nullopt;
  return std::string(out, out_at);
}

// Every byte from 0x80 to 0xFF, alone in a name that is therefore not UTF-8, creates the file
// named by its code page 1252 character; the five bytes that page leaves undefined name the
// control character of the same value (0x81 is U+0081, "\xC2\x81"), so every byte has a
// character of its own. The UTF-8 spelling then reaches the file the byte made. Each byte
// gets a folder of its own: "é" and "É" are one name without regard to case.
TEST(windows_names, each_high_byte_names_its_code_page_1252_character) {
  xytest::temp_dir dir;
  xytest::drive_config drives;
  drives.map('T', dir.path());
  platform::services& os = platform::native_services();
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    const std::string character = cp1252_by_iconv(static_cast<unsigned char>(byte))
                                      .value_or(std::string{'\xC2', static_cast<char>(byte)});
    const std::string folder = std::to_string(byte);
    dir.make_folder(folder);
    const std::string given = "T:\\" + folder + "\\n" + static_cast<char>(byte) + ".csv";
    const file_handle h = os.create_file(given.c_str(), platform::kGenericWrite, kShareBoth,
                                         platform::kOpenAlways);
    ASSERT_NE(h, kInvalidHandle) << "last error " << os.last_error();
    EXPECT_TRUE(os.close_handle(h));
    std::set<std::string> on_disk;
    for (const auto& entry : fs::directory_iterator(dir.at(folder))) {
      on_disk.insert(entry.path().filename().string());
    }
    EXPECT_EQ(on_disk, std::set<std::string>{"n" + character + ".csv"});
    const std::string utf8 = "T:\\" + folder + "\\n" + character + ".csv";
    const file_handle again =
        os.create_file(utf8.c_str(), platform::kGenericRead, kShareBoth, platform::kOpenExisting);
    EXPECT_NE(again, kInvalidHandle) << "last error " << os.last_error();
    if (again != kInvalidHandle) {
      EXPECT_TRUE(os.close_handle(again));
    }
  }
}

// A name whose UTF-8 spelling is longer than a name on disk may be (each of 100 bytes 0x80 is
// "€", three bytes in UTF-8) is a missing path, as any name too long is: nothing is created,
// no shorter name is tried.
TEST(windows_names, a_name_too_long_in_utf8_is_a_missing_path) {
  xytest::temp_dir dir;
  xytest::drive_config drives;
  drives.map('T', dir.path());
  platform::services& os = platform::native_services();
  const std::string name = "T:\\" + std::string(100, '\x80') + ".csv";
  EXPECT_EQ(os.create_file(name.c_str(), platform::kGenericWrite, kShareBoth,
                           platform::kOpenAlways),
            kInvalidHandle);
  EXPECT_EQ(os.last_error(), platform::kErrorPathNotFound);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ---- The mapping itself: where drives and relative names lead.

TEST(windows_names, drive_letters_follow_the_configuration_then_the_defaults) {
  xytest::temp_dir home;
  home.make_folder("elsewhere");
  xytest::env_override home_env("HOME", home.path().c_str());
  {
    xytest::env_override xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::drive_folder('C'), home.path());
    EXPECT_EQ(platform::drive_folder('z'), "/");
    EXPECT_EQ(platform::drive_folder('D'), "");
    EXPECT_EQ(platform::drive_folder('1'), "");
    // Without XDG_CONFIG_HOME the configuration lives under $HOME/.config.
    home.make_folder(".config/xyraster/drives");
    fs::create_directory_symlink(home.at("elsewhere"), home.at(".config/xyraster/drives/d"));
    EXPECT_EQ(platform::drive_folder('D'), home.at("elsewhere"));
  }
  xytest::drive_config drives;
  EXPECT_EQ(platform::drive_folder('D'), "");  // that configuration is not read any more
  drives.map('C', home.at("elsewhere"));
  drives.map('e', home.at("gone"));
  EXPECT_EQ(platform::drive_folder('c'), home.at("elsewhere"));
  // A configured letter whose folder is missing is a missing drive, not a fallback.
  EXPECT_EQ(platform::drive_folder('E'), "");
  EXPECT_EQ(platform::map_windows_name("E:\\x.csv", platform::name_use::file).error,
            platform::kErrorPathNotFound);
}

// A run resolves a drive once: a link replaced while it runs is seen by the next run, and
// files keep opening in the folder the drive had; a letter that led nowhere is looked for
// again.
TEST(windows_names, a_drive_is_resolved_once_a_run) {
  xytest::temp_dir first;
  xytest::temp_dir second;
  first.write("data.csv", "first");
  second.write("data.csv", "second");
  xytest::drive_config drives;
  EXPECT_EQ(platform::drive_folder('K'), "");
  drives.map('k', first.path());
  EXPECT_EQ(platform::drive_folder('K'), first.path());
  drives.map('k', second.path());
  EXPECT_EQ(platform::drive_folder('k'), first.path());
  platform::services& os = platform::native_services();
  const file_handle h =
      os.create_file("K:\\data.csv", platform::kGenericRead, kShareBoth, platform::kOpenExisting);
  ASSERT_NE(h, kInvalidHandle);
  char bytes[8] = {};
  uint32_t got = 0;
  EXPECT_TRUE(os.read_file(h, bytes, sizeof bytes, &got));
  EXPECT_EQ(std::string(bytes, got), "first");
  os.close_handle(h);
}

TEST(windows_names, names_without_a_drive) {
  xytest::temp_dir root;
  root.write("Data/List.csv", "");
  xytest::cwd_override cwd(root.at("Data"));
  struct row {
    const char* name;
    std::string path;
  };
  const row rows[] = {
      {"list.CSV", root.at("Data/List.csv")},
      {"..\\data\\LIST.csv", root.at("Data/List.csv")},
      {"New.csv", root.at("Data/New.csv")},
      {".", root.at("Data")},
      {"\\tmp", "/tmp"},
      {"/", "/"},
      {"\\..\\..", "/"},
  };
  for (const row& r : rows) {
    const platform::mapped_name m = platform::map_windows_name(r.name, platform::name_use::folder);
    EXPECT_EQ(m.error, platform::kErrorSuccess) << r.name;
    EXPECT_EQ(m.path, r.path) << r.name;
  }
  const platform::mapped_name missing =
      platform::map_windows_name("New.csv", platform::name_use::file);
  EXPECT_FALSE(missing.exists);
  const platform::mapped_name folder = platform::map_windows_name("..", platform::name_use::file);
  EXPECT_TRUE(folder.exists);
  EXPECT_TRUE(folder.is_folder);
}

TEST(windows_names, errno_values_map_by_step) {
  using platform::failed_step;
  struct row {
    int err;
    failed_step step;
    uint32_t expected;
  };
  const row rows[] = {
      {ENOENT, failed_step::lookup_last, platform::kErrorFileNotFound},
      {ENOENT, failed_step::lookup_folder, platform::kErrorPathNotFound},
      {ENOTDIR, failed_step::lookup_last, platform::kErrorPathNotFound},
      {ENAMETOOLONG, failed_step::lookup_last, platform::kErrorPathNotFound},
      {EACCES, failed_step::lookup_last, platform::kErrorAccessDenied},
      {EPERM, failed_step::write, platform::kErrorAccessDenied},
      {EROFS, failed_step::lookup_last, platform::kErrorWriteProtect},
      {EMFILE, failed_step::lookup_last, platform::kErrorTooManyOpenFiles},
      {ENFILE, failed_step::lookup_last, platform::kErrorTooManyOpenFiles},
      {ENOSPC, failed_step::write, platform::kErrorDiskFull},
      {EIO, failed_step::read, platform::kErrorReadFault},
      {EIO, failed_step::write, platform::kErrorWriteFault},
      {EEXIST, failed_step::lookup_last, platform::kErrorFileExists},
  };
  for (const row& r : rows) {
    EXPECT_EQ(platform::windows_error_from_errno(r.err, r.step), r.expected)
        << "errno " << r.err << " step " << static_cast<int>(r.step);
  }
}

}  // namespace
