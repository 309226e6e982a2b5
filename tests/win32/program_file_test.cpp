// xyraster.exe as a file, read with Windows' own calls and never run: the version information
// Explorer shows among its properties, the manifest the loader reads when it starts (one the
// system accepts, which brings the current common controls), its icons, and headers without a
// symbol table in the release build.
// XY_PROGRAM names the .exe (a path from '/', which Wine resolves on drive Z:, the drive of
// the test's folder), XY_VERSION_TEXT the project's version, XY_STRIPPED whether the build
// strips the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// XY_PROGRAM and XY_VERSION_TEXT are ASCII.
std::wstring wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

const std::wstring kProgram = wide(XY_PROGRAM);

// The program's version block (GetFileVersionInfoW), empty when it has none.
std::vector<char> version_block() {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(kProgram.c_str(), &ignored);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoW(kProgram.c_str(), 0, size, block.data())) block.clear();
  return block;
}

TEST(ProgramVersion, FixedNumbersAreTheProjectVersion) {
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(XY_VERSION_TEXT, "%u.%u.%u", &major, &minor, &patch), 3);
  std::vector<char> block = version_block();
  ASSERT_FALSE(block.empty()) << "no version information (error " << GetLastError() << ")";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  const DWORD high = MAKELONG(minor, major), low = MAKELONG(0, patch);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
}

TEST(ProgramVersion, StringsShownAmongTheFilesProperties) {
  std::vector<char> block = version_block();
  ASSERT_FALSE(block.empty()) << "no version information (error " << GetLastError() << ")";
  struct translation {
    WORD language;
    WORD code_page;
  }* translations = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translations), &length));
  ASSERT_GE(length, sizeof(translation));
  wchar_t table[32];
  std::swprintf(table, 32, L"%04x%04x", translations->language, translations->code_page);

  struct row {
    const wchar_t* name;
    std::wstring value;
  };
  const row rows[] = {
      {L"FileDescription", L"xyraster"}, {L"FileVersion", wide(XY_VERSION_TEXT)},
      {L"InternalName", L"xyraster"},    {L"OriginalFilename", L"xyraster.exe"},
      {L"ProductName", L"xyraster"},     {L"ProductVersion", wide(XY_VERSION_TEXT)},
  };
  for (const row& r : rows) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + r.name;
    wchar_t* value = nullptr;
    UINT characters = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value),
                        &characters)) {
      ADD_FAILURE() << "no " << path;
      continue;
    }
    EXPECT_EQ(std::wstring(value), r.value) << path;
  }
}

// The program's file loaded as data: its resources, with nothing of it run.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(kProgram.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << "cannot load " << XY_PROGRAM << " (error " << GetLastError()
                                << ")";
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // The bytes of a resource, empty when the program has none of that type and name.
  std::string resource(LPCSTR type, LPCSTR name) const {
    HRSRC found = FindResourceA(module_, name, type);
    if (found == nullptr) return {};
    const void* bytes = LockResource(LoadResource(module_, found));
    return std::string(static_cast<const char*>(bytes), SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, ManifestDeclaresTheProgramsNeeds) {
  const std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEA(1));
  ASSERT_FALSE(manifest.empty()) << "no manifest (resource 1 of type RT_MANIFEST)";
  struct row {
    const char* need;
    const char* text;  // what declares it
  };
  const row rows[] = {
      {"the current common controls", "name=\"Microsoft.Windows.Common-Controls\""},
      {"... their version 6", "version=\"6.0.0.0\""},
      {"... by their publisher's key", "publicKeyToken=\"6595b64144ccf1df\""},
      {"per-monitor DPI (Windows 8.1 to 10 1511)", ">true/pm</dpiAware>"},
      {"per-monitor DPI, version 2 first", ">PerMonitorV2, PerMonitor</dpiAwareness>"},
      {"long file names", ">true</longPathAware>"},
      {"the caller's rights", "level=\"asInvoker\""},
      {"Windows 7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
      {"Windows 8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
      {"Windows 8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
      {"Windows 10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
  };
  for (const row& r : rows) {
    EXPECT_NE(manifest.find(r.text), std::string::npos) << r.need << ": no " << r.text;
  }
}

// The loader makes an activation context from the manifest when the program starts: a
// manifest it refuses, or a dependency it cannot find, stops the program before main. In the
// context, comctl32.dll is the side-by-side store's version 6, not the system folder's
// version 5 (its file's folder says which: Wine's version 6 reports 5.81 from DllGetVersion).
TEST_F(ProgramResources, ManifestGivesAContextWithCommonControls6) {
  ACTCTXW request{};
  request.cbSize = sizeof(request);
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = kProgram.c_str();
  request.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE context = CreateActCtxW(&request);
  ASSERT_NE(context, INVALID_HANDLE_VALUE) << "refused (error " << GetLastError() << ")";
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(ActivateActCtx(context, &cookie));
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  char path[MAX_PATH] = "";
  if (controls != nullptr) GetModuleFileNameA(controls, path, MAX_PATH);
  std::string folder = path;
  for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(folder.find("\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::string::npos)
      << "comctl32.dll in the context: " << path;
  if (controls != nullptr) FreeLibrary(controls);
  DeactivateActCtx(0, cookie);
  ReleaseActCtx(context);
}

// Explorer shows the first icon group, resource 1; the window library gives its window the one
// named GLUT_ICON. Each holds a 32-bit image (with alpha) at 16, 32 and 48 pixels, which the
// system can make an icon of.
TEST_F(ProgramResources, IconsAt16And32And48Pixels) {
#pragma pack(push, 2)
  struct group_entry {  // an image of an icon group, as the resource stores it
    BYTE width, height, colours, reserved;
    WORD planes, bits_per_pixel;
    DWORD bytes;
    WORD id;  // its RT_ICON resource
  };
#pragma pack(pop)
  const LPCSTR groups[] = {MAKEINTRESOURCEA(1), "GLUT_ICON"};
  for (LPCSTR group_name : groups) {
    const std::string name = IS_INTRESOURCE(group_name) ? "1" : "GLUT_ICON";
    const std::string group = resource(RT_GROUP_ICON, group_name);
    ASSERT_GE(group.size(), 6u) << "no icon group " << name;
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, sizeof(count));
    ASSERT_EQ(group.size(), 6 + count * sizeof(group_entry)) << name;
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
      group_entry entry;
      std::memcpy(&entry, group.data() + 6 + i * sizeof(group_entry), sizeof(entry));
      sizes.push_back(entry.width);
      EXPECT_EQ(entry.bits_per_pixel, 32) << name << ", " << int(entry.width) << " px";
      std::string image = resource(RT_ICON, MAKEINTRESOURCEA(entry.id));
      ASSERT_EQ(image.size(), entry.bytes) << name << ", " << int(entry.width) << " px";
      HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()),
                                            static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                            entry.width, entry.height, LR_DEFAULTCOLOR);
      EXPECT_NE(icon, nullptr) << name << ", " << int(entry.width) << " px";
      if (icon != nullptr) DestroyIcon(icon);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48})) << name;
  }
}

// The release program carries no COFF symbol table and no debug sections (whose long names,
// such as .debug_info, stand in that table's strings: the section headers show "/4" and the
// like).
TEST(ProgramHeaders, ReleaseBuildHasNoSymbolTable) {
  if (!XY_STRIPPED) GTEST_SKIP() << "only the Release build is stripped";
  std::ifstream file(XY_PROGRAM, std::ios::binary);
  std::vector<char> head(4096);
  ASSERT_TRUE(file.read(head.data(), static_cast<std::streamsize>(head.size())))
      << "cannot read " << XY_PROGRAM;
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, head.data(), sizeof(dos));
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  ASSERT_LT(dos.e_lfanew + sizeof(IMAGE_NT_HEADERS64), head.size());
  IMAGE_NT_HEADERS64 nt;
  std::memcpy(&nt, head.data() + dos.e_lfanew, sizeof(nt));
  ASSERT_EQ(nt.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
  EXPECT_EQ(nt.FileHeader.NumberOfSymbols, 0u);
  EXPECT_EQ(nt.FileHeader.PointerToSymbolTable, 0u);

  const size_t sections = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                          nt.FileHeader.SizeOfOptionalHeader;
  ASSERT_LE(sections + nt.FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER), head.size());
  for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER section;
    std::memcpy(&section, head.data() + sections + i * sizeof(section), sizeof(section));
    const std::string name(reinterpret_cast<const char*>(section.Name),
                           strnlen(reinterpret_cast<const char*>(section.Name), 8));
    EXPECT_FALSE(name.starts_with(".debug") || name.starts_with("/")) << "section " << name;
  }
}

}  // namespace
