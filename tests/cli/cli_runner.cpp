#include "cli_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <libdeflate.h>

extern char** environ;

namespace tarvos::test {

ToolRun runTool(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args) {
  // Output goes to files outside the working directory, so it never blocks and never shows up
  // among the files the tool may have written.
  TempDir capture;
  const std::string outPath = capture.file("stdout");
  const std::string errPath = capture.file("stderr");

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
  if (spawned != 0) throw std::runtime_error("cannot start " TARVOS_CLI_PATH);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  ToolRun run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readTextFile(outPath);
  run.err = readTextFile(errPath);
  return run;
}

std::uint32_t referenceCrc32(const std::uint8_t* data, std::size_t size) {
  return libdeflate_crc32(0, data, size);
}

std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

Bytes makeLoRomFile(std::size_t dataSize, std::uint8_t sramSize, std::uint8_t country,
                    std::uint32_t seed, bool copierHeader) {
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
