#pragma once
// An image must never replace a file the build reads or keeps: a ROM of the list, the settings
// database and its safety copy, the settings file, the lock file or an asset file of the
// working directory. Files are compared by identity, so another spelling of the path, a link
// or a different case of letters is caught as well.
#include <string>
#include <vector>

#include "core/game.h"
#include "core/status.h"

namespace tarvos {

// Fails with "Can't write to <output>: it is <which file>." when the output is one of them;
// succeeds when the output does not exist yet.
Status checkOutputIsNoInput(const std::string& outputPath, const std::vector<GameEntry*>& entries,
                            const std::string& workingDirectory);

}  // namespace tarvos
