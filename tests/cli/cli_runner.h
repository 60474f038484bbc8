#pragma once
// Runs tarvos-cli's commands in a working directory and captures what they say (in this process,
// through the command library, or as the built program), and makes the ROM files and images the
// tests feed them.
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

// Runs the command line args in this process, with workingDirectory as the working directory,
// as the program would run them there. The file layer's waits for a lock or a held file are
// shortened and its syncs left out for these runs, so that a refusal comes at once. Runs in
// several threads at once are as independent as programs, except that a lock is waited for only
// briefly: runs that must wait for each other's lock are programs (runToolProgram).
ToolRun runTool(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args);

// Runs the built tarvos-cli program with args in workingDirectory, standard input empty: for what
// only the program does (its exit status and output streams, the wildcards it expands on
// Windows) and for runs that must be programs of their own (at the same time as another).
ToolRun runToolProgram(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args);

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
Bytes makeLoRomFile(std::size_t dataSize, std::uint8_t sramSize, std::uint8_t country, std::uint32_t seed,
                    bool copierHeader);

// A file of the given length that holds no data blocks on disk.
void makeSparseFile(const std::filesystem::path& path, std::uintmax_t length);

// Every file in a directory tree with its contents, to show that nothing changed.
std::vector<std::pair<std::string, Bytes>> snapshotDirectory(const std::filesystem::path& directory);

}  // namespace tarvos::test
