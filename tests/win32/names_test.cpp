// The name table of the Linux mapping, run through the Windows build's own backend
// (win32_backend, the wide-character calls): every name is opened for input (read, open
// existing) and output (write, open always) in the same tree on a drive letter of this run's
// own (tests/win32/with_drive.sh), and each row is printed with our mapping's result beside
// this machine's. Where the two differ the row says so as data (kDifferences): what this
// machine gives, why, and what Windows is documented to give.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tests/platform/windows_name_cases.h"

namespace {

namespace fs = std::filesystem;
using xytest::kBadName;
using xytest::kDenied;
using xytest::kExisting;
using xytest::kNameCases;
using xytest::kNoPath;
using xytest::kOpened;
using xytest::name_case;

// How a row fares on this machine, when not as on Linux.
enum class difference {
  wine,          // Wine gives another result than Windows does; ours is Windows' (see `windows`)
  wine_as_root,  // ... only when Wine runs as the Unix superuser, who may write any file
  by_design,     // Windows gives what Wine gives; the Linux mapping differs on purpose (`why`)
  left_out,      // the row needs an entry a Windows folder cannot hold in the same form
};

struct row_difference {
  const char* name;  // the row of kNameCases
  difference kind;
  name_case here;       // what the backend gives here (unused when left out)
  const char* windows;  // what Windows gives, as documented, where that is not what Wine gives
  const char* why;
};

using xytest::kNotFound;

// A folder part of dots alone, as Wine reads it.
constexpr const char* kDotsPart =
    "Wine refuses a folder part \"...\" and drops a dot from \"....\"; Windows keeps both";

// Every row whose result here is not the table's, with the reason.
const row_difference kDifferences[] = {
    // An existing folder named with a trailing separator: Windows gives 3 (the table's result,
    // checked against the real system); Wine opens the folder and refuses it as a file.
    {"T:\\dir\\", difference::wine, {"", kDenied, nullptr, kDenied, nullptr}, "3 / 3",
     "Wine treats the trailing separator as the folder itself"},
    {"T:\\", difference::wine, {"", kDenied, nullptr, kDenied, nullptr}, "3 / 3",
     "the drive's root with its separator, as above"},
    // ':' may stand in no name but after a drive letter; Windows refuses the name (123).
    {"T::\\List.csv", difference::wine, {"", kNoPath, nullptr, kNoPath, nullptr},
     "123 / 123", "Wine looks for a folder named \":\""},
    // The read-only attribute refuses write access (5). Wine keeps the attribute as missing
    // write bits, which the superuser's open ignores.
    {"T:\\readonly.csv", difference::wine_as_root,
     {"", kOpened, "readonly.csv", kExisting, nullptr}, "<readonly.csv / 5",
     "Wine's read-only attribute is the missing write bits, which root may ignore"},
    // A folder part made only of dots, three or more, is a name as it stands: Windows'
    // path normalisation drops one trailing dot from a part but leaves a part of three or
    // more dots alone, a valid name. Wine refuses "..." (123) and drops a dot from "....".
    // The results given are the table's.
    {"T:\\...\\secret.txt", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "2 / 0 >.../secret.txt", kDotsPart},
    {"T:\\...\\x.csv", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "2 / 0 >.../x.csv", kDotsPart},
    {"T:\\...\\List.csv", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "2 / 0 >.../List.csv", kDotsPart},
    {"T:...\\secret.txt", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "2 / 0 >.../secret.txt", kDotsPart},
    {"T:/...\\secret.txt", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "2 / 0 >.../secret.txt", kDotsPart},
    {"T:\\...\\dir\\x.csv", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "3 / 3", kDotsPart},
    {"T:\\dir\\...\\List.csv", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "3 / 3", kDotsPart},
    {"T:\\...\\dir\\..\\x.csv", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "2 / 0 >.../x.csv", kDotsPart},
    {"T:\\...\\", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "3 / 3", kDotsPart},
    {"T:\\...\\z.csv", difference::wine, {"", kBadName, nullptr, kBadName, nullptr},
     "<.../z.csv / 183", kDotsPart},
    {"T:\\....\\z.csv", difference::wine, {"", kOpened, ".../z.csv", kExisting, nullptr},
     "3 / 3", kDotsPart},
    {"T:\\....\\new.csv", difference::wine,
     {"", kNotFound, nullptr, kOpened, ".../new.csv"}, "3 / 3", kDotsPart},
    // Names beyond ASCII.
    {"T:\\RAW\xC9.csv", difference::by_design,
     {"", kOpened, "raw\xE9.csv", kExisting, nullptr}, nullptr,
     "the byte-named raw\\xE9.csv can only be rawé.csv here, which RAWÉ matches without case"},
    // Entries a Windows folder cannot hold as the Linux tree does.
    {"T:\\exact.csv", difference::left_out, {}, nullptr,
     "exact.csv cannot sit beside EXACT.csv: a Windows folder holds one of names that differ "
     "only in case"},
    {"T:\\über.csv", difference::left_out, {}, nullptr,
     "über.csv cannot sit beside Über.csv (case)"},
    {"T:\\outward\\secret.txt", difference::left_out, {}, nullptr,
     "a link the user made in the folder: no Windows equivalent in the same form"},
    {"T:\\dangling.csv", difference::left_out, {}, nullptr, "a link the user made (dangling)"},
    {"T:\\DANGLING.CSV", difference::left_out, {}, nullptr, "a link the user made (dangling)"},
    {"T:\\dangling_deep.csv", difference::left_out, {}, nullptr,
     "a link the user made (dangling into a missing folder)"},
};

// Whether Wine runs as the Unix superuser (it gives the Unix user's name).
bool as_unix_root() {
  char user[64] = {};
  DWORD size = sizeof user;
  return GetUserNameA(user, &size) && std::string_view(user) == "root";
}

// ---- The tree, built with Windows calls.

std::wstring widen(std::string_view bytes, UINT code_page, DWORD flags) {
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                      n);
  return out;
}

// A tree entry's name as Windows keeps it: its UTF-8 spelling, or for bytes that are no UTF-8
// the characters code page 1252 gives them (the reading our mapping falls back to).
std::wstring entry_name(std::string_view bytes) {
  const std::wstring utf8 = widen(bytes, CP_UTF8, MB_ERR_INVALID_CHARS);
  return utf8.empty() ? widen(bytes, 1252, 0) : utf8;
}

std::string utf8_of(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The drive this run was given: its letter and the folder whose "drive" it names.
struct drive_given {
  char letter = 0;
  std::wstring outer;  // "\\?\" and a Windows name, no trailing separator
};

// XY_DRIVE_OUTER is a Unix path; Wine names it for Windows programs through
// wine_get_dos_file_name. On a machine without that call it is taken as a Windows name.
drive_given the_drive() {
  drive_given d;
  const char* letter = std::getenv("XY_DRIVE_LETTER");
  const char* outer = std::getenv("XY_DRIVE_OUTER");
  if (!letter || !outer || !letter[0]) return d;
  d.letter = letter[0];
  using dos_name_fn = WCHAR*(CDECL*)(const char*);
  const auto to_dos = reinterpret_cast<dos_name_fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_dos_file_name")));
  std::wstring name;
  if (to_dos) {
    if (WCHAR* dos = to_dos(outer)) {
      name = dos;
      HeapFree(GetProcessHeap(), 0, dos);
    }
  } else {
    name = entry_name(outer);
  }
  if (name.starts_with(L"\\??\\") || name.starts_with(L"\\\\?\\")) name = name.substr(4);
  while (!name.empty() && name.back() == L'\\') name.pop_back();
  if (!name.empty()) d.outer = L"\\\\?\\" + name;
  return d;
}

// Calls `visit(path, is_folder)` for every entry below `folder` (a "\\?\" name), a folder
// after what it holds. Windows' own calls: the C runtime's folder listing makes a name full
// first, which drops the trailing dots and spaces that some of the tree's names end in.
template <typename Visit>
void walk(const std::wstring& folder, Visit visit) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (is_folder) walk(path, visit);
    visit(path, is_folder);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The tree in folder "drive" of the given folder, with the read-only file marked read-only and
// the held file held by a handle that shares nothing. The user's links are not made (see
// kDifferences); nor is an entry whose name differs from an earlier one only in case. Every
// path here is a "\\?\" one, taken as it stands: names such as "..." and "space " are made
// and removed as they are spelled.
class name_tree {
 public:
  explicit name_tree(const std::wstring& outer) : outer_(outer), drive_(outer + L"\\drive") {
    EXPECT_TRUE(CreateDirectoryW(drive_.c_str(), nullptr)) << GetLastError();
    for (const char* file : xytest::kTree) make(file);
    for (const char* file : xytest::kBeside) make(file);
    const std::wstring read_only = drive_ + L"\\" + entry_name(xytest::kReadOnlyFile);
    EXPECT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
    held_ = CreateFileW((drive_ + L"\\" + entry_name(xytest::kHeldFile)).c_str(), GENERIC_READ,
                        0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(held_, INVALID_HANDLE_VALUE);
  }
  ~name_tree() {
    CloseHandle(held_);
    walk(outer_, [](const std::wstring& path, bool is_folder) {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (is_folder) {
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
      }
    });
  }
  name_tree(const name_tree&) = delete;
  name_tree& operator=(const name_tree&) = delete;

  // Every regular file in and beside the drive's folder, relative to it, '/' between parts,
  // in UTF-8.
  std::set<std::string> files() const {
    std::set<std::string> out;
    const std::wstring drive_part = L"drive\\";
    walk(outer_, [&](const std::wstring& path, bool is_folder) {
      if (is_folder) return;
      std::wstring relative = path.substr(outer_.size() + 1);
      relative = relative.starts_with(drive_part) ? relative.substr(drive_part.size())
                                                  : L"../" + relative;
      for (wchar_t& c : relative) {
        if (c == L'\\') c = L'/';
      }
      out.insert(utf8_of(relative));
    });
    return out;
  }

 private:
  // A file holding its own name as the table gives it, made new, with the folders on its way:
  // an entry whose name another one already has without regard to case is not made.
  void make(std::string_view relative) {
    fs::path parts;
    size_t start = 0;
    for (;;) {
      const size_t slash = relative.find('/', start);
      parts /= entry_name(relative.substr(start, slash - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    // "../x" leads beside the drive's folder; lexically, since "\\?\" names keep "..".
    const fs::path normal = (fs::path(L"drive") / parts).lexically_normal();
    std::wstring path = outer_;
    for (auto part = normal.begin(); part != normal.end(); ++part) {
      path += L"\\" + part->wstring();
      if (std::next(part) != normal.end()) CreateDirectoryW(path.c_str(), nullptr);
    }
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD done = 0;
    WriteFile(h, relative.data(), static_cast<DWORD>(relative.size()), &done, nullptr);
    CloseHandle(h);
  }

  std::wstring outer_;  // "\\?\" and the folder the drive's folder sits in
  std::wstring drive_;  // the folder the drive names
  HANDLE held_ = INVALID_HANDLE_VALUE;
};

// ---- One row: an open, and what it gave.

// What an open gave: an error number (kOpened, or 183 for a reopened file with write access)
// and the file it reached (read: the content, which names it; write: the file that appeared).
struct outcome {
  uint32_t error = 0;
  std::string file;
  bool operator==(const outcome&) const = default;
};

outcome expected_read(const name_case& row) {
  return {row.read_error, row.read_error == kOpened && row.reads ? row.reads : ""};
}
outcome expected_write(const name_case& row) {
  return {row.write_error, row.write_error == kOpened && row.creates ? row.creates : ""};
}

// The row's name on this run's drive: a leading "T:" (either case) names the given letter.
std::string on_drive(const char* name, char letter) {
  std::string out = name;
  if (out.size() >= 2 && (out[0] == 'T' || out[0] == 't') && out[1] == ':') {
    out[0] = static_cast<char>(out[0] == 'T' ? letter : letter - 'A' + 'a');
  }
  return out;
}

constexpr uint32_t kShareBoth = platform::kFileShareRead | platform::kFileShareWrite;

outcome open_for_read(const std::string& name, const std::wstring& outer) {
  name_tree tree(outer);
  platform::services& os = platform::native_services();
  const platform::file_handle h =
      os.create_file(name.c_str(), platform::kGenericRead, kShareBoth, platform::kOpenExisting);
  if (h == platform::kInvalidHandle) return {os.last_error(), ""};
  const uint32_t error = os.last_error();
  char buffer[512] = {};
  uint32_t done = 0;
  os.read_file(h, buffer, sizeof buffer, &done);
  os.close_handle(h);
  return {error, std::string(buffer, done)};
}

outcome open_for_write(const std::string& name, const std::wstring& outer) {
  name_tree tree(outer);
  const std::set<std::string> before = tree.files();
  platform::services& os = platform::native_services();
  const platform::file_handle h =
      os.create_file(name.c_str(), platform::kGenericWrite, kShareBoth, platform::kOpenAlways);
  outcome got{os.last_error(), ""};
  if (h != platform::kInvalidHandle) os.close_handle(h);
  for (const std::string& file : tree.files()) {
    if (before.count(file) == 0) got.file += (got.file.empty() ? "" : " + ") + file;
  }
  return got;
}

// ---- The printed table.

// A name as it reads: UTF-8 as it stands, any other byte above ASCII, and control characters,
// as \xNN.
std::string printable(std::string_view bytes) {
  std::string out;
  const std::wstring utf8 = widen(bytes, CP_UTF8, MB_ERR_INVALID_CHARS);
  const bool is_utf8 = bytes.empty() || !utf8.empty();
  for (unsigned char c : bytes) {
    if (c < 0x20 || (c >= 0x80 && !is_utf8)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// "R / W": for reading the file reached or the error, for writing the file made, 183 for a
// file reopened, or the error.
std::string shown(const outcome& read, const outcome& write) {
  const std::string r = read.error == kOpened ? "<" + printable(read.file)
                                              : std::to_string(read.error);
  std::string w = std::to_string(write.error);
  if (!write.file.empty()) w += " >" + printable(write.file);
  return r + " / " + w;
}

// Width of a cell in characters, as a terminal shows UTF-8.
size_t width(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string padded(const std::string& s, size_t to) {
  return s + std::string(to > width(s) ? to - width(s) : 1, ' ');
}

const row_difference* difference_of(const name_case& row) {
  for (const row_difference& d : kDifferences) {
    if (std::string_view(d.name) == row.name) return &d;
  }
  return nullptr;
}

TEST(windows_names_here, every_row_of_the_name_table) {
  const drive_given drive = the_drive();
  ASSERT_NE(drive.letter, 0) << "run through tests/win32/with_drive.sh (no XY_DRIVE_LETTER)";
  ASSERT_FALSE(drive.outer.empty());
  // The table's missing drive must be missing here too.
  ASSERT_EQ(GetLogicalDrives() & (1u << ('Q' - 'A')), 0u) << "this machine has a drive Q:";
  // Name parts that are not UTF-8 are read in the ANSI code page; the table reads them as 1252.
  ASSERT_EQ(GetACP(), 1252u);
  std::printf("Drive T: is %c: here, the ANSI code page %u. R: read, open existing "
              "(<file reached, or the error); W: write, open always (183 reopened, 0 >file made, "
              "or the error).\n\n",
              drive.letter, GetACP());
  std::printf("%s%s%s%s\n", padded("name", 40).c_str(), padded("ours", 34).c_str(),
              padded("here", 34).c_str(), "Windows, where they differ");
  for (const name_case& row : kNameCases) {
    SCOPED_TRACE(row.name);
    const row_difference* d = difference_of(row);
    const std::string ours = shown(expected_read(row), expected_write(row));
    if (d && d->kind == difference::left_out) {
      std::printf("%s%s%s%s\n", padded(printable(row.name), 40).c_str(), padded(ours, 34).c_str(),
                  padded("left out", 34).c_str(), d->why);
      continue;
    }
    const std::string name = on_drive(row.name, drive.letter);
    const outcome read = open_for_read(name, drive.outer);
    const outcome write = open_for_write(name, drive.outer);
    const bool differs = d && (d->kind != difference::wine_as_root || as_unix_root());
    const name_case& expected = differs ? d->here : row;
    EXPECT_EQ(read, expected_read(expected)) << shown(read, write);
    EXPECT_EQ(write, expected_write(expected)) << shown(read, write);
    std::string note;
    if (differs && d->kind == difference::by_design) {
      note = std::string("as here: ") + d->why;
    } else if (differs) {
      note = std::string(d->windows) +
             " (" + d->why + ")";
    }
    std::printf("%s%s%s%s\n", padded(printable(row.name), 40).c_str(), padded(ours, 34).c_str(),
                padded(shown(read, write), 34).c_str(), note.c_str());
    std::fflush(stdout);
  }
  // A difference for a row the table no longer has is out of date.
  for (const row_difference& d : kDifferences) {
    bool found = false;
    for (const name_case& row : kNameCases) found = found || std::string_view(d.name) == row.name;
    EXPECT_TRUE(found) << "kDifferences names no row: " << d.name;
  }
}

}  // namespace
