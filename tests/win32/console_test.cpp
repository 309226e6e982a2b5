// xyraster.exe started from a console as cmd.exe starts a program of the window subsystem:
// with no standard handles of its own. It must attach to the console it was started from,
// so that --help, --version and a batch run's rows appear there and Ctrl+C reaches it;
// handles the parent did give (a pipe) stay its own. This program plays the console's
// parent: it runs in a console (ctest starts it in a pseudo-terminal, where Wine gives it
// one) and reads what the child left in the console's screen buffer.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 60000;

// XY_PROGRAM and XY_EXAMPLES are ASCII paths from '/', which name the same files on the
// current drive (under Wine Z:, the drive of the test's folder).
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

HANDLE console_output() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The console's screen buffer as text, one line per row, trailing blanks dropped.
std::string console_text() {
  const HANDLE out = console_output();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::string text;
  if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info)) return text;
  std::vector<wchar_t> row(static_cast<size_t>(info.dwSize.X));
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD n = 0;
    ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &n);
    std::string line(row.begin(), row.begin() + n);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  CloseHandle(out);
  return text;
}

// Empties the screen buffer, so that each case reads only its own child's text.
void clear_console() {
  const HANDLE out = console_output();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
    DWORD n = 0;
    FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y,
                                COORD{0, 0}, &n);
    SetConsoleCursorPosition(out, COORD{0, 0});
  }
  CloseHandle(out);
}

// A child started as cmd.exe starts a window program: its standard handles are none.
struct child {
  PROCESS_INFORMATION process{};
  bool started = false;

  child(const std::string& arguments, HANDLE input, HANDLE output) {
    std::wstring command = L"\"" + widen(XY_PROGRAM) + L"\" " + widen(arguments);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input;
    start.hStdOutput = output;
    start.hStdError = nullptr;
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &start, &process) != FALSE;
  }
  ~child() {
    if (!started) return;
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  // The exit status once it ended; STILL_ACTIVE when it did not within the wait.
  DWORD status() {
    WaitForSingleObject(process.hProcess, kWaitMs);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
  }
};

// An inheritable pipe: read end, write end.
struct pipe_pair {
  HANDLE read = nullptr, write = nullptr;
  pipe_pair() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    CreatePipe(&read, &write, &inherit, 0);
  }
  ~pipe_pair() {
    if (read) CloseHandle(read);
    if (write) CloseHandle(write);
  }
  void close_write() {
    CloseHandle(write);
    write = nullptr;
  }
  std::string drain() {
    std::string got;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) got.append(buffer, n);
    return got;
  }
};

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE out = console_output();
    ASSERT_TRUE(out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info))
        << "this test needs a console to read (under Wine: run it in a pseudo-terminal)";
    CloseHandle(out);
    clear_console();
  }
};

TEST_F(Console, HelpAndVersionAppearInTheConsoleItWasStartedFrom) {
  const struct {
    const char* arguments;
    const char* shows;
  } rows[] = {
      {"--version", "xyraster " XY_VERSION_TEXT},
      {"--help", "Usage: xyraster"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments);
    clear_console();
    child program(row.arguments, nullptr, nullptr);
    ASSERT_TRUE(program.started) << GetLastError();
    EXPECT_EQ(program.status(), 0u);
    EXPECT_NE(console_text().find(row.shows), std::string::npos) << console_text();
  }
}

TEST_F(Console, AStandardOutputTheParentGaveStaysTheProgramsOwn) {
  pipe_pair output;
  child program("--version", nullptr, output.write);
  ASSERT_TRUE(program.started) << GetLastError();
  output.close_write();
  EXPECT_NE(output.drain().find("xyraster " XY_VERSION_TEXT), std::string::npos);
  EXPECT_EQ(program.status(), 0u);
  EXPECT_EQ(console_text().find("xyraster"), std::string::npos) << console_text();
}

// A batch run of the worked example, its answers from a pipe: its rows appear on the console.
TEST_F(Console, ABatchRunShowsItsRowsInTheConsole) {
  // The example's folder, copied to a temporary one, named by drive and folder.
  wchar_t temp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"xy_console_" +
                              std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  const std::wstring examples = widen(XY_EXAMPLES) + L"\\wells\\";
  for (const wchar_t* file : {L"List.CSV", L"Raster.csv", L"SiteA.csv", L"WellNo7.csv"}) {
    ASSERT_TRUE(CopyFileW((examples + file).c_str(), (folder + L"\\" + file).c_str(), FALSE))
        << GetLastError();
  }
  const std::string answers = std::string(1, static_cast<char>(folder[0])) + "\n" +
                              std::string(folder.begin() + 3, folder.end()) + "\nList\n";
  pipe_pair input;
  child program("--batch", input.read, nullptr);
  ASSERT_TRUE(program.started) << GetLastError();
  DWORD put = 0;
  WriteFile(input.write, answers.data(), static_cast<DWORD>(answers.size()), &put, nullptr);
  input.close_write();
  EXPECT_EQ(program.status(), 0u) << console_text();
  const std::string shown = console_text();
  for (const char* row : {"SiteA.csv,1,-1.9", "WellNo7.csv,10,-10.9"}) {
    EXPECT_NE(shown.find(row), std::string::npos) << row << " not in:\n" << shown;
  }
  for (const wchar_t* file :
       {L"List.CSV", L"Raster.csv", L"SiteA.csv", L"WellNo7.csv", L"SiteB.CSV", L"WellNoB.CSV"}) {
    DeleteFileW((folder + L"\\" + file).c_str());
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
