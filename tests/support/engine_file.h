#pragma once
// An engine image of the user's own for the working directory of a test: the built-in's size,
// so images keep the layout the tests count on, but not the built-in stand-in's bytes, so no
// build notes the stand-in engine.
#include <string>

#include "cartridge/assets.h"
#include "support/test_support.h"

namespace tarvos::test {

// Writes it at path, the working directory's "tarvos.bin".
inline void writeOwnEngineFile(const std::string& path) {
  const auto standIn = assetTable()[0].builtIn;
  Bytes engine(standIn.begin(), standIn.end());
  engine.back() ^= 0xFF;
  writeFile(path, engine);
}

}  // namespace tarvos::test
