#include "cartridge/stand_in_engine.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "files/file.h"
#include "files/path.h"
#include "cartridge/assets.h"

namespace tarvos {

const char* engineFileName() { return assetTable()[0].fileName; }

namespace {

// Whether the open file holds the stand-in's own bytes.
bool holdsStandIn(std::FILE* file) {
  // "tarvos-cli assets export" writes the stand-in itself as tarvos.bin; that file is no engine
  // of the user's either. Only a file of the stand-in's very size is read to tell.
  const std::span<const std::uint8_t> standIn = assetTable()[0].builtIn;
  if (fileLength(file) != standIn.size() || !seekTo(file, 0)) return false;
  std::vector<std::uint8_t> bytes(standIn.size());
  return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), standIn.begin());
}

}  // namespace

bool usesStandInEngine(const std::string& workingDirectory) {
  const FilePtr file = openRegularFileForReading(joinPath(workingDirectory, engineFileName()));
  return !file || holdsStandIn(file.get());
}

bool engineFileIsStandIn(const std::string& workingDirectory) {
  const FilePtr file = openRegularFileForReading(joinPath(workingDirectory, engineFileName()));
  return file && holdsStandIn(file.get());
}

std::vector<std::uint64_t> knownEngineSizes(const std::string& workingDirectory) {
  std::vector<std::uint64_t> sizes{assetTable()[0].builtIn.size()};
  if (const FilePtr file = openRegularFileForReading(joinPath(workingDirectory, engineFileName()))) {
    const std::uint64_t rounded = (fileLength(file.get()).value_or(0) + 3) & ~std::uint64_t{3};
    if (rounded != sizes.front()) sizes.push_back(rounded);
  }
  return sizes;
}

}  // namespace tarvos
