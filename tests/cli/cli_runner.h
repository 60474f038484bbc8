#pragma once
// Runs the built tarvos-cli program in a working directory and captures what it says, and makes
// the ROM files and images the tests feed it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "support/test_support.h"

namespace tarvos::test {

struct ToolRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs tarvos-cli with args in workingDirectory, standard input empty.
ToolRun runTool(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args);

#ifndef _WIN32
// Starts tarvos-cli with args in workingDirectory without waiting for it, standard input empty
// and its output into the two files (or "/dev/null"); -1 when it cannot be started.
pid_t startTool(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args,
                const std::string& outPath, const std::string& errPath);
#endif

// CRC-32 computed by an independent implementation.
std::uint32_t referenceCrc32(const std::uint8_t* data, std::size_t size);

// A LoROM game of dataSize bytes (at least 32768) with pseudo-random contents from seed and an
// internal header that passes the LoROM test with the given SRAM size and country bytes,
// behind a copier header of 512 bytes when copierHeader is set.
Bytes makeLoRomFile(std::size_t dataSize, std::uint8_t sramSize, std::uint8_t country,
                    std::uint32_t seed, bool copierHeader);

// A file of the given length that holds no data blocks on disk.
void makeSparseFile(const std::filesystem::path& path, std::uintmax_t length);

// Every file in a directory tree with its contents, to show that nothing changed.
std::vector<std::pair<std::string, Bytes>> snapshotDirectory(const std::filesystem::path& directory);

}  // namespace tarvos::test
