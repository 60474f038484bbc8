#include "image/stand_in_engine.h"

#include "core/file.h"
#include "core/path.h"
#include "image/assets.h"

namespace tarvos {

const char* engineFileName() { return assetTable()[0].fileName; }

bool usesStandInEngine(const std::string& workingDirectory) {
  return !openRegularFileForReading(joinPath(workingDirectory, engineFileName()));
}

}  // namespace tarvos
