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

bool usesStandInEngine(const std::string& workingDirectory) {
  const FilePtr file = openRegularFileForReading(joinPath(workingDirectory, engineFileName()));
  if (!file) return true;
  // "tarvos-cli assets export" writes the stand-in itself as tarvos.bin; that file is no engine
  // of the user's either. Only a file of the stand-in's very size is read to tell.
  const std::span<const std::uint8_t> standIn = assetTable()[0].builtIn;
  if (fileLength(file.get()) != standIn.size() || !seekTo(file.get(), 0)) return false;
  std::vector<std::uint8_t> bytes(standIn.size());
  return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), standIn.begin());
}

}  // namespace tarvos
