// The program Tarvos.exe itself, started as a process of its own: its screenshot run writes a
// valid PNG of the window and leaves the working directory as it was; and the PNG writer it uses.
#include <windows.h>

#include <zlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/wide_text.h"
#include "support/test_support.h"
#include "ui/win32/png_file.h"

namespace tarvos::win32::test {
namespace {

using tarvos::test::Bytes;
using tarvos::test::readFile;
using tarvos::test::readTextFile;
using tarvos::test::TempDir;
using tarvos::test::writeFile;
using tarvos::test::writeTextFile;

std::uint32_t be32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at)) << 24 | static_cast<std::uint32_t>(bytes.at(at + 1)) << 16 |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 8 | static_cast<std::uint32_t>(bytes.at(at + 3));
}

struct DecodedPng {
  int width = 0;
  int height = 0;
  Bytes rgb;  // rows top to bottom
};

// Reads back what writePng writes: checks the signature, every chunk's CRC and the header, and
// inflates the pixels (filter type 0 on every row).
DecodedPng decodePng(const Bytes& file) {
  DecodedPng png;
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin())) << "PNG signature";
  Bytes packed;
  bool ended = false;
  for (std::size_t at = 8; at + 12 <= file.size() && !ended;) {
    const std::uint32_t length = be32(file, at);
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, file.data() + at + 4, length + 4));
    EXPECT_EQ(be32(file, at + 8 + length), crc) << type;
    const auto data = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
    if (type == "IHDR") {
      png.width = static_cast<int>(be32(file, at + 8));
      png.height = static_cast<int>(be32(file, at + 12));
      EXPECT_EQ(file.at(at + 16), 8) << "bit depth";
      EXPECT_EQ(file.at(at + 17), 2) << "RGB";
    } else if (type == "IDAT") {
      packed.insert(packed.end(), data, data + length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended) << "IEND";
  const std::size_t rowSize = static_cast<std::size_t>(png.width) * 3;
  Bytes raw((rowSize + 1) * static_cast<std::size_t>(png.height));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  EXPECT_EQ(rawSize, raw.size());
  for (int y = 0; y < png.height; ++y) {
    const auto row = raw.begin() + static_cast<std::ptrdiff_t>((rowSize + 1) * static_cast<std::size_t>(y));
    EXPECT_EQ(*row, 0) << "filter of row " << y;
    png.rgb.insert(png.rgb.end(), row + 1, row + 1 + static_cast<std::ptrdiff_t>(rowSize));
  }
  return png;
}

TEST(PngFile, PixelsComeBackAsWritten) {
  TempDir temp;
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 250, 251, 252, 9, 8, 7};
  ASSERT_TRUE(writePng(temp.file("p.png"), 3, 2, rgb));
  const DecodedPng png = decodePng(readFile(temp.file("p.png")));
  EXPECT_EQ(png.width, 3);
  EXPECT_EQ(png.height, 2);
  EXPECT_EQ(png.rgb, rgb);
}

TEST(PngFile, AWrongPixelCountOrAnUnwritablePathWritesNothing) {
  TempDir temp;
  EXPECT_FALSE(writePng(temp.file("short.png"), 2, 2, Bytes(11)));
  EXPECT_FALSE(writePng(temp.file("empty.png"), 0, 2, Bytes()));
  EXPECT_FALSE(std::filesystem::exists(temp.file("short.png")));
  EXPECT_FALSE(std::filesystem::exists(temp.file("empty.png")));
  EXPECT_FALSE(writePng(temp.file("missing\\p.png"), 1, 1, Bytes(3)));
}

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

TEST(TarvosProgram, TheScreenshotRunWritesAPictureOfTheWindowAndNothingElse) {
  TempDir temp;
  std::filesystem::create_directory(temp.path() / "roms");
  const std::string game = temp.file("roms\\Space_Race.smc");
  writeFile(game, Bytes(65536, 0x5A));
  const std::string ini = "[config]\r\nsavelist=1\r\n[romlist]\r\ncount=1\r\n0=" + game + "\r\n";
  writeTextFile(temp.file("tarvos.ini"), ini);
  const std::string shot = temp.file("shot.png");

  ASSERT_TRUE(SetEnvironmentVariableW(L"TARVOS_SCREENSHOT", toWide(shot).c_str()));
  std::wstring commandLine = L"\"" + programPath() + L"\"";
  const std::wstring directory = toWide(temp.path().string());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      directory.c_str(), &startup, &process);
  SetEnvironmentVariableW(L"TARVOS_SCREENSHOT", nullptr);
  ASSERT_TRUE(started) << "cannot start " << TARVOS_PROGRAM;
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the program did not end by itself";
  EXPECT_EQ(exitCode, 0u);

  const DecodedPng png = decodePng(readFile(shot));
  EXPECT_GT(png.width, png.height) << "the window is wider than high";
  EXPECT_GT(png.height, 185);
  // The list shows the game: the picture is not of one colour.
  EXPECT_TRUE(std::any_of(png.rgb.begin(), png.rgb.end(), [&](std::uint8_t v) { return v != png.rgb.front(); }));

  EXPECT_EQ(readTextFile(temp.file("tarvos.ini")), ini) << "ended without closing through the rules";
  EXPECT_FALSE(std::filesystem::exists(temp.file("tarvos.dat")));
  EXPECT_FALSE(std::filesystem::exists(temp.file("Tarvos.GBA")));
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
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductName", reinterpret_cast<void**>(&name), &length));
  EXPECT_EQ(std::wstring(name), L"Tarvos");

  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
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
  EXPECT_THAT(manifest, ::testing::Not(::testing::HasSubstr("activeCodePage"))) << "the program calls W functions";
}

#endif

}  // namespace
}  // namespace tarvos::win32::test
