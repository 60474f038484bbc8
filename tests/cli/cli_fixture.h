#pragma once
// A working directory and a ROM directory for one test of the program, and the common steps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cartridge/assets.h"
#include "cli_runner.h"

namespace tarvos::test {

// With the built-in assets, the game count stands here and the first record follows it.
inline constexpr std::uint64_t kCountOffset = 359212;
inline constexpr std::uint64_t kFirstRecordOffset = 359216;

class CliTest : public ::testing::Test {
protected:
  // Writes a ROM file into the ROM directory and gives its full path.
  std::string addRom(const std::string& name, const Bytes& bytes) {
    const std::string path = roms.file(name);
    writeFile(path, bytes);
    return path;
  }

  // Runs a command line in the working directory, in this process.
  ToolRun run(const std::vector<std::string>& args) { return runTool(work.path(), args); }
  // Runs it as the built program.
  ToolRun runProgram(const std::vector<std::string>& args) { return runToolProgram(work.path(), args); }

  // Runs a command that must succeed with JSON output and gives the parsed output.
  nlohmann::json runJson(const std::vector<std::string>& args) {
    const ToolRun result = run(args);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return nlohmann::json::parse(result.out);
  }

  TempDir work;
  TempDir roms;
};

// An earlier image of no games, as a build lays it out behind the built-in engine: what a
// build replaces at its output without --force.
inline Bytes earlierImage() { return Bytes(assetTable()[0].builtIn.size() + 5 * 4, 0); }

// The data of a ROM file behind its copier header, padded with zero bytes to a multiple of 4:
// what the image carries for it when no patch applies.
inline Bytes romData(const Bytes& file, std::size_t headerSkip) {
  Bytes data(file.begin() + static_cast<std::ptrdiff_t>(headerSkip), file.end());
  data.resize((data.size() + 3) & ~std::size_t{3}, 0);
  return data;
}

inline std::uint32_t crcOf(const Bytes& bytes, std::size_t from = 0) {
  return referenceCrc32(bytes.data() + from, bytes.size() - from);
}

}  // namespace tarvos::test
