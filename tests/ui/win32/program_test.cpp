// The program Tarvos.exe itself, started as a process of its own: its screenshot run writes a
// valid PNG of the window, or says it could not and ends with a failure, and leaves the working
// directory as it was.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "files/wide_text.h"
#include "support/png_decoding.h"
#include "support/test_support.h"
#include "support/window_run_support.h"

namespace tarvos::win32::test {
namespace {

using tarvos::test::Bytes;
using tarvos::test::DecodedPng;
using tarvos::test::decodeRgbPng;
using tarvos::test::readFile;
using tarvos::test::readTextFile;
using tarvos::test::rememberedListText;
using tarvos::test::TempDir;
using tarvos::test::writeFile;
using tarvos::test::writeTextFile;

#ifdef TARVOS_PROGRAM
// The program's path as the build names it; a path of the build machine's file system is
// reached through Wine's drive Z:.
std::wstring programPath() {
  std::string path = TARVOS_PROGRAM;
  if (!path.empty() && path.front() == '/') {
    std::replace(path.begin(), path.end(), '/', '\\');
    path = "Z:" + path;
  }
  return toWide(path);
}

// A working directory whose tarvos.ini remembers one game.
struct ProgramDirectory {
  TempDir temp;
  std::string ini;

  ProgramDirectory() {
    std::filesystem::create_directory(temp.path() / "roms");
    const std::string game = temp.file("roms\\Space_Race.smc");
    writeFile(game, Bytes(65536, 0x5A));
    ini = rememberedListText({game}, true);
    writeTextFile(temp.file("tarvos.ini"), ini);
  }

  // The settings and the games stay as they were: nothing was closed through the rules.
  void expectUntouched() const {
    EXPECT_EQ(readTextFile(temp.file("tarvos.ini")), ini) << "ended without closing through the rules";
    EXPECT_FALSE(std::filesystem::exists(temp.file("tarvos.dat")));
    EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
  }
};

// Runs the program in the directory with TARVOS_SCREENSHOT naming shot; gives its exit code, or
// nothing when it did not start or did not end by itself.
// The arguments are put on the command line in quotes.
std::optional<DWORD> runScreenshot(const std::string& workingDirectoryPath, const std::string& shot,
                                   const std::vector<std::string>& arguments = {}) {
  EXPECT_TRUE(SetEnvironmentVariableW(L"TARVOS_SCREENSHOT", toWide(shot).c_str()));
  std::wstring commandLine = L"\"" + programPath() + L"\"";
  for (const std::string& argument : arguments) commandLine += L" \"" + toWide(argument) + L"\"";
  const std::wstring workingDirectory = toWide(workingDirectoryPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      workingDirectory.c_str(), &startup, &process);
  SetEnvironmentVariableW(L"TARVOS_SCREENSHOT", nullptr);
  if (!started) {
    ADD_FAILURE() << "cannot start " << TARVOS_PROGRAM;
    return std::nullopt;
  }
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (waited != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the program did not end by itself";
    return std::nullopt;
  }
  return exitCode;
}

TEST(TarvosProgram, TheScreenshotRunWritesAPictureOfTheWindowAndNothingElse) {
  const ProgramDirectory directory;
  const std::string shot = directory.temp.file("shot.png");
  const std::optional<DWORD> exitCode = runScreenshot(directory.temp.path().string(), shot);
  ASSERT_TRUE(exitCode);
  EXPECT_EQ(*exitCode, 0u);

  const DecodedPng png = decodeRgbPng(readFile(shot));
  EXPECT_GT(png.width, png.height) << "the window is wider than high";
  EXPECT_GT(png.height, 185u);
  // The list shows the game: the picture is not of one colour.
  EXPECT_TRUE(
      std::any_of(png.rgb.begin(), png.rgb.end(), [&](std::uint8_t v) { return v != png.rgb.front(); }));
  directory.expectUntouched();
}

// Tarvos.exe FILE...: the window with a remembered game and two files started with it looks
// exactly as the window that remembers all three. A relative name is taken from the current
// directory.
TEST(TarvosProgram, FilesOnTheCommandLineFollowTheRememberedList) {
  TempDir temp;
  for (const char* folder : {"with-files", "remembering"})
    std::filesystem::create_directory(temp.path() / folder);
  const std::string first = temp.file("first.smc");
  const std::string cafe = temp.file("Pok\xC3\xA9mon Caf\xC3\xA9.sfc");
  const std::string third = temp.file("third.smc");
  writeFile(first, Bytes(32768, 0x11));
  writeFile(cafe, Bytes(32768, 0x22));
  writeFile(third, Bytes(32768, 0x33));
  writeTextFile(temp.file("with-files\\tarvos.ini"), rememberedListText({first}, true));
  writeTextFile(temp.file("remembering\\tarvos.ini"), rememberedListText({first, cafe, third}, true));

  const std::optional<DWORD> withFiles = runScreenshot(temp.file("with-files"), temp.file("with-files.png"),
                                                       {"..\\Pok\xC3\xA9mon Caf\xC3\xA9.sfc", third});
  const std::optional<DWORD> remembering =
      runScreenshot(temp.file("remembering"), temp.file("remembering.png"));
  ASSERT_TRUE(withFiles && remembering);
  EXPECT_EQ(*withFiles, 0u);
  EXPECT_EQ(*remembering, 0u);
  EXPECT_EQ(decodeRgbPng(readFile(temp.file("with-files.png"))).rgb,
            decodeRgbPng(readFile(temp.file("remembering.png"))).rgb);
}

TEST(TarvosProgram, AScreenshotThatCannotBeWrittenEndsTheRunWithAFailure) {
  const ProgramDirectory directory;
  const std::string shot = directory.temp.file("missing\\shot.png");
  const std::optional<DWORD> exitCode = runScreenshot(directory.temp.path().string(), shot);
  ASSERT_TRUE(exitCode);
  EXPECT_EQ(*exitCode, 1u);
  EXPECT_FALSE(std::filesystem::exists(directory.temp.path() / "missing"));
  directory.expectUntouched();
}

// The message box a process shows: its text, once it is up.
struct ShownBox {
  DWORD processId = 0;
  HWND box = nullptr;
};

BOOL CALLBACK findBoxOfProcess(HWND window, LPARAM found) {
  auto* shown = reinterpret_cast<ShownBox*>(found);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (owner != shown->processId || std::wstring(className) != L"#32770" || !IsWindowVisible(window))
    return TRUE;
  shown->box = window;
  return FALSE;
}

struct BoxRun {
  std::string text;    // the box's message, UTF-8; empty when no box came up
  DWORD exitCode = 0;  // after the box was answered with OK
};

// Starts Tarvos.exe with the arguments in the directory, reads the message box it shows, answers
// it with OK and waits for the program to end.
std::optional<BoxRun> runUntilMessageBox(const std::string& workingDirectoryPath,
                                         const std::vector<std::string>& arguments) {
  std::wstring commandLine = L"\"" + programPath() + L"\"";
  for (const std::string& argument : arguments) commandLine += L" " + toWide(argument);
  const std::wstring workingDirectory = toWide(workingDirectoryPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workingDirectory.c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start " << TARVOS_PROGRAM;
    return std::nullopt;
  }
  BoxRun run;
  ShownBox shown{process.dwProcessId, nullptr};
  for (int i = 0; i < 600 && shown.box == nullptr; ++i) {
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
    EnumWindows(findBoxOfProcess, reinterpret_cast<LPARAM>(&shown));
  }
  if (shown.box != nullptr) {
    // The message is the box's static control 0xFFFF.
    wchar_t text[4096] = {};
    GetDlgItemTextW(shown.box, 0xFFFF, text, 4096);
    run.text = toUtf8(text);
    PostMessageW(shown.box, WM_COMMAND, IDOK, 0);
  }
  const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (waited != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the program did not end after its box was answered";
    return std::nullopt;
  }
  return run;
}

// A program without a console answers --help and --version in a message box, and refuses an
// option it does not know as the Linux program does, before any window or file is touched.
TEST(TarvosProgram, AnswersItsOptionsInAMessageBox) {
  struct OptionCase {
    std::vector<std::string> arguments;
    std::string shows;
    DWORD exitCode;
  };
  const std::string version =
      "Tarvos " + std::to_string(TARVOS_VERSION_MAJOR) + "." + std::to_string(TARVOS_VERSION_MINOR);
  const OptionCase cases[] = {
      {{"--help"}, "Usage: Tarvos.exe [--from-menu] [ROM...]", 0},
      {{"-h"}, "--from-menu", 0},
      {{"--version"}, version, 0},
      {{"game.sfc", "--version"}, version, 0},
      {{"--bogus"}, "Unknown option '--bogus'.", 2},
      {{"-x", "game.sfc"}, "Unknown option '-x'.", 2},
  };
  for (const OptionCase& c : cases) {
    const ProgramDirectory directory;
    const std::optional<BoxRun> run = runUntilMessageBox(directory.temp.path().string(), c.arguments);
    ASSERT_TRUE(run) << c.arguments.front();
    EXPECT_THAT(run->text, ::testing::HasSubstr(c.shows)) << c.arguments.front();
    EXPECT_EQ(run->exitCode, c.exitCode) << c.arguments.front();
    directory.expectUntouched();
  }
}

TEST(TarvosProgram, CarriesTheProjectsVersionAndItsManifest) {
  const std::wstring program = programPath();
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &unused);
  ASSERT_GT(size, 0u) << "no version record";
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), TARVOS_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), TARVOS_VERSION_MINOR);
  wchar_t* name = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                             reinterpret_cast<void**>(&name), &length));
  EXPECT_EQ(std::wstring(name), L"Tarvos");

  HMODULE module =
      LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  ASSERT_NE(found, nullptr) << "no manifest";
  const auto* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
  const std::string manifest(text, SizeofResource(module, found));
  FreeLibrary(module);
  EXPECT_THAT(manifest, ::testing::HasSubstr("Microsoft.Windows.Common-Controls"));
  EXPECT_THAT(manifest, ::testing::HasSubstr("version=\"6.0.0.0\""));
  EXPECT_THAT(manifest, ::testing::HasSubstr(">PerMonitorV2<"));
  EXPECT_THAT(manifest, ::testing::HasSubstr("<longPathAware"));
  EXPECT_THAT(manifest, ::testing::Not(::testing::HasSubstr("activeCodePage")))
      << "the program calls W functions";
}

#endif

}  // namespace
}  // namespace tarvos::win32::test
