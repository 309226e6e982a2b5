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
#include "tests/support/temp_dir.h"

namespace {

using platform::file_handle;
using platform::kInvalidHandle;
namespace fs = std::filesystem;

constexpr uint32_t kShareBoth = platform::kFileShareRead | platform::kFileShareWrite;

// Each file holds its own path relative to T:'s folder, so a read shows which file a name
// reached; the files beside that folder show as "../name".
const char* const kTree[] = {
    "List.csv",     "dir/x.csv", "Mixed/Sub/Deep.csv", "space /y.csv", "EXACT.csv",
    "exact.csv",    "readonly.csv", "held.csv",        ".../z.csv",
    // Names beyond ASCII, in UTF-8 as names are kept here, and one in the bytes of code page
    // 1252 (a file system that keeps names in another encoding).
    "Brücke/Messstelle Süd.csv", "Straße.csv", "Über.csv", "über.csv", "Αθήνα.csv",
    "москва.csv", "Ÿpsilon.csv", "raw\xE9.csv",
};
const char* const kBeside[] = {"../secret.txt", "../List.csv", "../dir/x.csv"};

// The tree in folder "drive" of a temporary folder, mapped as drive T:, with readonly.csv
// stripped of every write bit and held.csv held open by another handle that shares nothing.
// Links the user made: "outward" leads to the folder beside, "dangling.csv" to a missing
// "made.csv", "dangling_deep.csv" to a file in a missing folder.
class name_tree {
 public:
  name_tree() : drive_(outer_.at("drive")) {
    for (const char* file : kTree) outer_.write(std::string("drive/") + file, file);
    for (const char* file : kBeside) outer_.write(std::string("drive/") + file, file);
    chmod(at("readonly.csv").c_str(), 0444);
    fs::create_directory_symlink(outer_.path(), at("outward"));
    fs::create_symlink("made.csv", at("dangling.csv"));
    fs::create_symlink("nodir/made.csv", at("dangling_deep.csv"));
    drives_.map('t', drive_);
    held_ = platform::native_services().create_file(at("held.csv").c_str(),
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

struct name_case {
  const char* name;
  uint32_t read_error;       // R: 0 when it opens
  const char* reads;         // R: the file it reaches when it opens
  uint32_t write_error;      // W: 0 creates a file, 183 reopens one, else the failure
  const char* creates;       // W with 0: the file that appears, in the case it must have
};

void PrintTo(const name_case& row, std::ostream* out) { *out << '"' << row.name << '"'; }

constexpr uint32_t kOpened = 0;
constexpr uint32_t kExisting = platform::kErrorAlreadyExists;
constexpr uint32_t kNotFound = platform::kErrorFileNotFound;
constexpr uint32_t kNoPath = platform::kErrorPathNotFound;
constexpr uint32_t kDenied = platform::kErrorAccessDenied;
constexpr uint32_t kBadName = platform::kErrorInvalidName;
constexpr uint32_t kSharing = platform::kErrorSharingViolation;

const name_case kNameCases[] = {
    // Existing and missing files, missing folders and drives.
    {"T:\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\dir\\new.csv", kNotFound, nullptr, kOpened, "dir/new.csv"},
    {"T:\\nodir\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\List.csv\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"Q:\\x\\y.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"", kNoPath, nullptr, kNoPath, nullptr},
    // Folders opened as files.
    {"T:\\dir", kDenied, nullptr, kDenied, nullptr},
    {"T:", kDenied, nullptr, kDenied, nullptr},
    {"T:\\dir\\", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\", kNoPath, nullptr, kNoPath, nullptr},
    // Characters no name may hold; a letter typed with its colon doubles the colon.
    {"T:\\Li<st.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\Li>st.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\Li|st.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\List.cs?", kBadName, nullptr, kBadName, nullptr},
    {"T:\\*.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\\"List.csv\"", kBadName, nullptr, kBadName, nullptr},
    {"Q:\\d*r\\x.csv", kBadName, nullptr, kBadName, nullptr},
    {"T::\\List.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\Li\tst.csv", kBadName, nullptr, kBadName, nullptr},
    // Trailing spaces and dots: stripped from the last component.
    {"T:\\List.csv  ", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\List.csv.", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\List.csv. .", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\New.csv ", kNotFound, nullptr, kOpened, "New.csv"},
    {"T:\\dir\\New.csv..", kNotFound, nullptr, kOpened, "dir/New.csv"},
    // ... on a folder: a space is kept, one dot is dropped.
    {"T:\\dir \\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\space \\y.csv", kOpened, "space /y.csv", kExisting, nullptr},
    {"T:\\dir.\\x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    {"T:\\dir..\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    // Case: matched without regard to it; an exact match wins; a new file keeps its case.
    {"T:\\LIST.CSV", kOpened, "List.csv", kExisting, nullptr},
    {"t:\\mixed\\SUB\\deep.CSV", kOpened, "Mixed/Sub/Deep.csv", kExisting, nullptr},
    {"T:\\exact.csv", kOpened, "exact.csv", kExisting, nullptr},
    {"T:\\EXACT.csv", kOpened, "EXACT.csv", kExisting, nullptr},
    {"T:\\Exact.CSV", kOpened, "EXACT.csv", kExisting, nullptr},
    {"T:\\MIXED\\NewFile.CSV", kNotFound, nullptr, kOpened, "Mixed/NewFile.CSV"},
    // Separators: both kinds, mixed, doubled.
    {"T:/Mixed\\Sub/Deep.csv", kOpened, "Mixed/Sub/Deep.csv", kExisting, nullptr},
    {"T:\\\\dir\\\\x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    {"T:\\dir//x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    // `.` and `..`, applied to the name before anything is looked up; never above the drive.
    {"T:\\dir\\.\\x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    {"T:\\dir\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\nodir\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\..\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:List.csv", kOpened, "List.csv", kExisting, nullptr},
    // Read-only files and files held without sharing.
    {"T:\\readonly.csv", kOpened, "readonly.csv", kDenied, nullptr},
    {"T:\\HELD.csv", kSharing, nullptr, kSharing, nullptr},
    // A folder part made only of dots loses one dot like any folder part: "..." becomes
    // "..", which no folder can be called, so the way is missing (3); "...." is a folder
    // named "...". A last part of dots (and spaces) is stripped to nothing: the folder
    // itself. None of them climbs out of T:'s folder, in any spelling.
    {"T:\\...\\secret.txt", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\...\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\...\\List.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:...\\secret.txt", kNoPath, nullptr, kNoPath, nullptr},
    {"T:/...\\secret.txt", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\...\\dir\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\dir\\...\\List.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\...\\dir\\..\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\...\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},  // ".." undoes "..."
    {"T:\\...\\", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\....\\z.csv", kOpened, ".../z.csv", kExisting, nullptr},
    {"T:\\.....\\z.csv", kNoPath, nullptr, kNoPath, nullptr},  // a folder "....": missing
    {"T:\\....\\new.csv", kNotFound, nullptr, kOpened, ".../new.csv"},
    {"T:\\...", kDenied, nullptr, kDenied, nullptr},
    {"T:\\dir\\...", kDenied, nullptr, kDenied, nullptr},
    {"T:...", kDenied, nullptr, kDenied, nullptr},
    // ... with trailing spaces and dots: a folder part keeps its spaces (a missing folder),
    // a last part loses them with the dots.
    {"T:\\... \\secret.txt", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\.. \\secret.txt", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\. \\List.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\.. .\\secret.txt", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\dir\\.. ", kDenied, nullptr, kDenied, nullptr},
    {"T:\\dir\\. . ..", kDenied, nullptr, kDenied, nullptr},
    // ".." chains through existing and missing folders end at T:'s folder at the highest.
    {"T:\\dir\\..\\..\\..\\secret.txt", kNotFound, nullptr, kOpened, "secret.txt"},
    {"T:\\nodir\\..\\..\\x.csv", kNotFound, nullptr, kOpened, "x.csv"},
    {"T:..\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\nodir\\deeper\\..\\..\\..\\dir\\x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    {"T:\\dir\\..\\nodir\\..\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\..", kDenied, nullptr, kDenied, nullptr},
    // Links the user made inside T:'s folder are the user's: they are followed, and output
    // through a dangling one creates its target.
    {"T:\\outward\\secret.txt", kOpened, "../secret.txt", kExisting, nullptr},
    {"T:\\dangling.csv", kNotFound, nullptr, kOpened, "made.csv"},
    {"T:\\DANGLING.CSV", kNotFound, nullptr, kOpened, "made.csv"},
    {"T:\\dangling_deep.csv", kNotFound, nullptr, kNoPath, nullptr},
    // Names beyond ASCII: a component whose bytes are valid UTF-8 is taken as it is, any other
    // is read as code page 1252 (0xFC is "ü", 0xDC "Ü", 0x80 "€"); each component is read on
    // its own, so a typed folder and a file name in UTF-8 meet in one name.
    {"T:\\Brücke\\Messstelle Süd.csv", kOpened, "Brücke/Messstelle Süd.csv", kExisting, nullptr},
    {"T:\\Br\xFC" "cke\\Messstelle S\xFC" "d.csv", kOpened, "Brücke/Messstelle Süd.csv",
     kExisting, nullptr},
    {"T:\\Br\xFC" "cke\\Messstelle Süd.csv", kOpened, "Brücke/Messstelle Süd.csv", kExisting,
     nullptr},
    {"T:\\Brücke\\Messstelle S\xFC" "d.csv", kOpened, "Brücke/Messstelle Süd.csv", kExisting,
     nullptr},
    {"T:\\Br\xFC" "cke\\Neu \x80.csv", kNotFound, nullptr, kOpened, "Brücke/Neu €.csv"},
    {"T:\\Br\xFC" "cke\\Neu € \xE4.csv", kNotFound, nullptr, kOpened, "Brücke/Neu â‚¬ ä.csv"},
    {"T:\\Br\xFC" "cke.csv", kNotFound, nullptr, kOpened, "Brücke.csv"},
    // ... UTF-8 of two, three and four bytes is taken as it is; bytes that only look like
    // UTF-8 (an overlong "/", a surrogate, a value above U+10FFFF) are read as 1252.
    {"T:\\Neu € ä 😀.csv", kNotFound, nullptr, kOpened, "Neu € ä 😀.csv"},
    {"T:\\x\xC0\xAF.csv", kNotFound, nullptr, kOpened, "xÀ¯.csv"},
    {"T:\\x\xED\xA0\x80.csv", kNotFound, nullptr, kOpened, "xí\xC2\xA0€.csv"},
    {"T:\\x\xF4\x90\x80\x80.csv", kNotFound, nullptr, kOpened, "xô\xC2\x90€€.csv"},
    // ... a name cut inside a UTF-8 character (an output name made from the first bytes of a
    // longer one) is no longer UTF-8: its bytes are read as code page 1252, the lone 0xC3 as
    // "Ã", and the name made is whole UTF-8.
    {"T:\\Br\xC3" "B.CSV", kNotFound, nullptr, kOpened, "BrÃB.CSV"},
    {"T:\\Brücke\\Messstelle S\xC3", kNotFound, nullptr, kOpened, "Brücke/Messstelle SÃ"},
    // ... case is ignored for the letters of Latin-1, Latin Extended-A, Greek and Cyrillic as
    // for ASCII, in either reading; an exact match still wins; "ß" is not "SS", and a dotless
    // "ı" is no "i".
    {"T:\\BR\xDC" "CKE\\MESSSTELLE S\xDC" "D.CSV", kOpened, "Brücke/Messstelle Süd.csv",
     kExisting, nullptr},
    {"t:\\brÜcke\\messstelle sÜd.CSV", kOpened, "Brücke/Messstelle Süd.csv", kExisting, nullptr},
    {"T:\\STRAßE.CSV", kOpened, "Straße.csv", kExisting, nullptr},
    {"T:\\stra\xDF" "e.csv", kOpened, "Straße.csv", kExisting, nullptr},
    {"T:\\STRASSE.csv", kNotFound, nullptr, kOpened, "STRASSE.csv"},
    {"T:\\über.csv", kOpened, "über.csv", kExisting, nullptr},
    {"T:\\\xDC" "ber.csv", kOpened, "Über.csv", kExisting, nullptr},
    {"T:\\ÜBER.CSV", kOpened, "Über.csv", kExisting, nullptr},
    {"T:\\ΑΘΉΝΑ.CSV", kOpened, "Αθήνα.csv", kExisting, nullptr},
    {"T:\\МОСКВА.csv", kOpened, "москва.csv", kExisting, nullptr},
    {"T:\\\xFF" "PSILON.csv", kOpened, "Ÿpsilon.csv", kExisting, nullptr},
    {"T:\\L\xC4\xB1st.csv", kNotFound, nullptr, kOpened, "Lıst.csv"},
    // ... an entry named by the bytes given is found when no UTF-8 spelling matches; a new
    // file takes the UTF-8 spelling.
    {"T:\\raw\xE9.csv", kOpened, "raw\xE9.csv", kExisting, nullptr},
    {"T:\\RAW\xE9.CSV", kOpened, "raw\xE9.csv", kExisting, nullptr},
    {"T:\\RAW\xC9.csv", kNotFound, nullptr, kOpened, "RAWÉ.csv"},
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
  char buffer[64] = {};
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
