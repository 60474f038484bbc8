#include "cli_runner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <libdeflate.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <system_error>

#include "cli/cli.h"
#include "cli/text_encoding.h"
#include "files/file_layer_timing.h"
#include "files/native_path.h"

#ifdef _WIN32
#include <windows.h>

#include "files/wide_text.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace tarvos::test {

#ifndef _WIN32
pid_t startTool(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args,
                const std::string& outPath, const std::string& errPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

  std::vector<std::string> argv = {TARVOS_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TARVOS_CLI_PATH, &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}
#endif
namespace {

#ifdef _WIN32
// One argument quoted so that the program's command-line parser gives it back unchanged:
// backslashes are literal except before a quote.
std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

HANDLE openForChild(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a file for tarvos-cli");
  return handle;
}

// Standard output and error are in text mode on Windows, where each line ends with CR LF; the
// tests compare the lines as the program wrote them.
std::string withoutCarriageReturns(std::string text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines.push_back(text[i]);
  }
  return lines;
}

int runProgram(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args,
               const std::string& outPath, const std::string& errPath) {
  std::wstring commandLine = quoteArgument(toWide(TARVOS_CLI_PATH));
  for (const std::string& arg : args) commandLine += L" " + quoteArgument(toWide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = openForChild(L"NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = openForChild(toWide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = openForChild(toWide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  // Wine under heavy load now and then fails to start a process that starts on the next try;
  // a program that cannot start at all still fails the test, with the system's reason.
  DWORD startError = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) Sleep(500);
    if (CreateProcessW(toWide(TARVOS_CLI_PATH).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, workingDirectory.wstring().c_str(), &startup, &process)) {
      startError = 0;
      break;
    }
    startError = GetLastError();
  }
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (startError != 0) {
    std::string message = "cannot start " TARVOS_CLI_PATH ": error ";
    message += std::to_string(startError);
    throw std::runtime_error(message);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}
#else
int runProgram(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args,
               const std::string& outPath, const std::string& errPath) {
  const pid_t pid = startTool(workingDirectory, args, outPath, errPath);
  if (pid < 0) throw std::runtime_error("cannot start " TARVOS_CLI_PATH);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string withoutCarriageReturns(std::string text) { return text; }
#endif

}  // namespace

ToolRun runTool(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args) {
  // The file layer's timing is the process's: short waits, so that a lock the test holds is
  // refused at once, and no syncs, which only matter when the machine stops. Set once, before
  // the first run, so that runs in several threads only read it.
  static std::once_flag timingSet;
  std::call_once(timingSet, [] {
    FileLayerTiming& timing = fileLayerTiming();
    timing.lockWait = std::chrono::milliseconds(300);
    timing.heldFileWait = std::chrono::milliseconds(300);
    timing.syncs = false;
  });
  // The terminal's encoding is looked up in the environment as it is now (a test may set
  // LC_ALL); the lookup changes the C library's locale for a moment, one thread at a time.
  static std::mutex localeLookup;
  bool utf8Terminal = false;
  {
    const std::lock_guard<std::mutex> hold(localeLookup);
    utf8Terminal = cli::localeIsUtf8();
  }
  // The directory as the program started in it sees it (its current directory): on POSIX the
  // path with its links followed.
  std::error_code error;
#ifdef _WIN32
  std::filesystem::path current = std::filesystem::absolute(workingDirectory, error);
#else
  std::filesystem::path current = std::filesystem::canonical(workingDirectory, error);
#endif
  if (error) current = workingDirectory;
  std::ostringstream out;
  std::ostringstream err;
  const cli::CommandContext context{out, err, pathText(current), utf8Terminal};
  ToolRun run;
  run.exitStatus = cli::runCli(args, context);
  run.out = out.str();
  run.err = err.str();
  return run;
}

ToolRun runToolProgram(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args) {
  // Output goes to files outside the working directory, so it never blocks and never shows up
  // among the files the tool may have written.
  TempDir capture;
  const std::string outPath = capture.file("stdout");
  const std::string errPath = capture.file("stderr");
  ToolRun run;
  run.exitStatus = runProgram(workingDirectory, args, outPath, errPath);
  run.out = withoutCarriageReturns(readTextFile(outPath));
  run.err = withoutCarriageReturns(readTextFile(errPath));
  return run;
}

std::uint32_t referenceCrc32(const std::uint8_t* data, std::size_t size) {
  return libdeflate_crc32(0, data, size);
}

Bytes makeLoRomFile(std::size_t dataSize, std::uint8_t sramSize, std::uint8_t country, std::uint32_t seed,
                    bool copierHeader) {
  Bytes data(dataSize);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : data) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  data.at(0x7FD5) = 0x20;  // map mode: LoROM
  data.at(0x7FD8) = sramSize;
  data.at(0x7FD9) = country;
  data.at(0x7FFD) = 0x80;  // reset vector in ROM
  if (copierHeader) data.insert(data.begin(), 512, 0);
  return data;
}

void makeSparseFile(const std::filesystem::path& path, std::uintmax_t length) {
  std::ofstream(path).close();
  std::filesystem::resize_file(path, length);
}

std::vector<std::pair<std::string, Bytes>> snapshotDirectory(const std::filesystem::path& directory) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string relative = std::filesystem::relative(item.path(), directory).string();
    if (item.is_regular_file()) {
      files.emplace_back(relative, readFile(item.path().string()));
    } else {
      files.emplace_back(relative + "/", Bytes());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tarvos::test
