// The program Tarvos.exe: the builder's window on Win32, working in the current directory, or in
// Documents\Tarvos when started with --from-menu (the Start menu entry and "Open with").
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_set.h"
#include "files/wide_text.h"
#include "picture/png_writer.h"
#include "ui/builder_app.h"
#include "ui/win32/start_options.h"
#include "ui/win32/win32_window.h"

namespace {

// Has the window and its controls paint themselves, then copies the window's pixels, frame
// included, from its device context.
bool drawWindowAndControls(HWND window, HDC dc, int width, int height) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC source = GetWindowDC(window);
  if (source == nullptr) return false;
  const bool copied = BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
  ReleaseDC(window, source);
  return copied;
}

// The window's pixels, rows from the top, copied into a DIB once it has repainted.
bool pictureOf(HWND window, int& width, int& height, std::vector<tarvos::Rgb>& pixels) {
  RECT frame{};
  if (!GetWindowRect(window, &frame)) return false;
  width = frame.right - frame.left;
  height = frame.bottom - frame.top;
  if (width <= 0 || height <= 0) return false;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (memory == nullptr || bitmap == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    return false;
  }
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool drawn = drawWindowAndControls(window, memory, width, height);
  GdiFlush();
  if (drawn) {
    const auto* bgrx = static_cast<const std::uint8_t*>(bits);
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = tarvos::Rgb{bgrx[i * 4 + 2], bgrx[i * 4 + 1], bgrx[i * 4]};
    }
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return drawn;
}

// Saves the window's picture as a PNG file (replaced as a whole, never left half-written). Gives
// "" or what went wrong, naming the file.
std::string saveScreenshot(HWND window, const std::string& path) {
  int width = 0;
  int height = 0;
  std::vector<tarvos::Rgb> pixels;
  std::vector<std::uint8_t> png;
  if (pictureOf(window, width, height, pixels)) {
    png = tarvos::encodeRgbPng(static_cast<std::size_t>(width), static_cast<std::size_t>(height), pixels);
  }
  if (png.empty()) return "Can't take the screenshot " + path + ": the window's pixels could not be copied.";
  const std::string_view contents(reinterpret_cast<const char*>(png.data()), png.size());
  const tarvos::Status written = tarvos::writeFileAtomically(path, contents);
  return written.ok() ? std::string() : written.message();
}

// TARVOS_SCREENSHOT=file.png: once the window runs, save a picture of it to that file and end
// the window without closing through the rules (nothing is written). Used for the documentation.
// When the picture cannot be saved, says why (to the debugger and stderr) and sets failed.
void takeScreenshotWhenRunning(tarvos::win32::Win32Window& window, bool& failed) {
  const wchar_t* variable = _wgetenv(L"TARVOS_SCREENSHOT");
  if (variable == nullptr || *variable == L'\0') return;
  const std::string path = tarvos::toUtf8(variable);
  window.whenRunning([&window, &failed, path] {
    UpdateWindow(window.dialog());
    const std::string problem = saveScreenshot(window.dialog(), path);
    if (!problem.empty()) {
      failed = true;
      const std::wstring message = L"Tarvos: " + tarvos::toWide(problem) + L"\n";
      OutputDebugStringW(message.c_str());
      std::fputws(message.c_str(), stderr);
    }
    window.endDialog();
  });
}

// The arguments after the program's name, from the wide command line.
std::vector<std::wstring> commandLineArguments() {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* given = CommandLineToArgvW(GetCommandLineW(), &count);
  if (given == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(given[i]);
  LocalFree(given);
  return arguments;
}

// The files as full UTF-8 paths, taken from the current directory (a start from the menu
// changes it afterwards).
std::vector<std::string> fullPaths(const std::vector<std::wstring>& files) {
  std::vector<std::string> paths;
  for (const std::wstring& given : files) {
    const DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = length == 0 ? 0 : GetFullPathNameW(given.c_str(), length, full.data(), nullptr);
    full.resize(written < length ? written : 0);
    paths.push_back(tarvos::toUtf8(full.empty() ? given : full));
  }
  return paths;
}

void showMessage(const std::wstring& text, UINT icon) {
  MessageBoxW(nullptr, text.c_str(), L"Tarvos", MB_OK | icon);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS;
  InitCommonControlsEx(&controls);

  // A program without a console answers --help and --version in a message box.
  const tarvos::win32::StartOptions options = tarvos::win32::parseStartOptions(commandLineArguments());
  if (options.help || options.version) {
    showMessage(options.help ? tarvos::win32::helpText() : tarvos::win32::versionText(), MB_ICONINFORMATION);
    return 0;
  }
  if (!options.unknownOption.empty()) {
    showMessage(tarvos::win32::unknownOptionText(options.unknownOption), MB_ICONERROR);
    return 2;
  }
  const std::vector<std::string> files = fullPaths(options.files);
  if (options.fromMenu) {
    const std::string problem = tarvos::win32::enterMenuWorkingDirectory();
    if (!problem.empty()) {
      showMessage(tarvos::toWide(problem), MB_ICONERROR);
      return 1;
    }
  }

  // The remembered list is read on threads of its own while the window is made.
  auto listAhead = std::make_unique<tarvos::RememberedListAhead>();
  tarvos::win32::Win32Window window;
  bool screenshotFailed = false;
  takeScreenshotWhenRunning(window, screenshotFailed);
  tarvos::CBuilderApp builder;
  const int exitCode = builder.run(window, files, std::move(listAhead));
  return window.failedToStart() || screenshotFailed ? 1 : exitCode;
}
